#pragma once

#include "store/project.h"
#include "store/refusal.h"
#include "store/spi_file.h"
#include "store/store_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Records every refusal box instead of showing it; the previous presenter comes back at the end.
class RecordedBoxes {
public:
    RecordedBoxes()
        : previous_(SetRefusalPresenter([this](const RefusalBox& box) { boxes.push_back(box); })) {}
    ~RecordedBoxes() { SetRefusalPresenter(previous_); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    std::vector<RefusalBox> boxes;

private:
    RefusalPresenter previous_;
};

// A fresh directory under the test's TMPDIR, removed at the end. Tests of one executable run in
// parallel and share TMPDIR, so each works in its own.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = TemporaryDirectory() + "/store-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data()))
            path_ = made;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sets (or with null unsets) one environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};
