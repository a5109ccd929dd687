#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace levelfiles {

// One version of a file as the file system names it: a save compares it with what loading saw.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    nlink_t links = 0; // not part of the identity: another link changes no content

    bool SameVersion(const FileIdentity& other) const;
};

// What a file's type is, for messages: "a directory", "a FIFO (named pipe)", ...
std::string FileKindName(mode_t mode);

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
// new one and never a mix. A symbolic link is followed: its target is replaced, or created when
// it does not exist yet. An existing file's permission bits, owner and group are kept; where the
// saver may not give the new file that owner or group, `warnings` (when given) says so. A file
// the saver may not write (for root: one without any write permission bit) is not replaced, as
// is anything but a regular file. On failure the old file is untouched, the temporary file is
// removed, and the result says what failed; nullopt on success. `written`, when given, receives
// the new file's identity.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view content,
                                               const FileOps& ops = PosixFileOps(),
                                               FileIdentity* written = nullptr,
                                               std::vector<std::string>* warnings = nullptr);

// The file a save of `path` replaces: `path`, or the name at the end of its chain of symbolic
// links (in a directory given without links). nullopt and `error` set when a link cannot be
// followed.
std::optional<std::string> SaveTarget(const std::string& path, std::string& error);

// Whether `name` is that of a temporary file WriteFileAtomically makes to replace `base`:
// ".base." followed by exactly eight ASCII letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view base);

// The largest level file read: settings never come near it, and a file past it (a stray
// disk image, a sparse file) is refused from its size alone instead of filling the memory.
inline constexpr off_t MaxLevelFileSize = off_t{64} << 20;

// The whole file, opened without blocking (a FIFO or a device never waits for a writer) and
// refused unless it is a regular file of at most MaxLevelFileSize bytes. nullopt and `error` set
// when it cannot be read; `missing` tells a file that does not exist apart from other failures.
// `identity`, when given, receives the identity of the file that was read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error, bool& missing,
                                         FileIdentity* identity = nullptr);

// Whether the file at `path` is still the version `identity` names and holds exactly `content`;
// read in pieces and compared as it is read, so an unchanged file is not copied whole.
bool FileUnchanged(const std::string& path, const FileIdentity& identity, std::string_view content);

// When `path` is a symbolic link (or a chain of them) that ends at a name where no file is: that
// name, which a save creates. nullopt otherwise.
std::optional<std::string> MissingLinkTarget(const std::string& path);

} // namespace levelfiles
