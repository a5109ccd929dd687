/*
 * Answers where the installation lives: the root set by the host or, when that is empty, a prefix
 * derived from the running program's path. The setting is one process-wide string guarded by a
 * mutex and copied out under the lock, so the path lookup and the allocation run without holding
 * it.
 */
#include "zel_common.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {
std::mutex rootMutex;
std::string rootSetting;

// The program lives in <prefix>/bin (build tree and installation alike), so the prefix is the
// parent of its directory.
std::string ProgramPrefix() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    // Two steps up: /opt/x/bin/prog gives /opt/x.
    return program.parent_path().parent_path().string();
}

// Uses malloc to match the caller's free(); the extra byte holds the terminating null.
char* Duplicate(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
} // namespace

extern "C" {

char* zelGetInstallRoot(void) {
    std::string root;
    {
        const std::lock_guard lock(rootMutex);
        root = rootSetting;
    }
    if (root.empty())
        root = ProgramPrefix();
    if (root.empty())
        return nullptr;
    return Duplicate(root);
}

void zelSetInstallRoot(const char* root) {
    const std::lock_guard lock(rootMutex);
    rootSetting = root != nullptr ? root : "";
}
}
