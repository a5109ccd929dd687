#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace levelfiles {

// The steps of an atomic file write, as POSIX calls, so that tests can make each one fail.
// Each returns what its POSIX call returns and leaves the reason in errno.
struct FileOps {
    // Creates a new file of mode `mode` in `directory` whose name starts with `prefix`;
    // the file descriptor, with its path in `tempPath`, or -1.
    std::function<int(const std::string& directory, const std::string& prefix, mode_t mode,
                      std::string& tempPath)>
        openTemp;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
};

// The real calls; `openTemp` uses O_CREAT | O_EXCL with a fresh name and applies the umask.
FileOps PosixFileOps();

// Replaces the file at `path` by one holding `content`: a temporary file in the same directory,
// written, flushed to disk and renamed over the old one, so the path names the old file or the
// new one and never a mix. A symbolic link is followed: its target is replaced. An existing
// file's permission bits are kept. On failure the old file is untouched, the temporary file is
// removed, and the result says what failed; nullopt on success.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view content,
                                               const FileOps& ops = PosixFileOps());

// The whole file. nullopt and `error` set when it cannot be read; `missing` tells a file that
// does not exist apart from other failures.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error,
                                         bool& missing);

} // namespace levelfiles
