#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace levelfiles {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

int PosixOpenTemp(const std::string& directory, const std::string& prefix, mode_t mode,
                  std::string& tempPath) {
    // mkstemp would fix the mode at 0600; open with O_EXCL under our own fresh names instead,
    // so a new file gets the usual mode under the umask.
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i)
            name += letters[generator() % (sizeof letters - 1)];
        std::string candidate = directory + "/" + name;
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            tempPath = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Resolves a symbolic link so that the link stays and its target is replaced.
bool ResolveTarget(const std::string& path, std::string& target, std::string& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        target = path;
        return true;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = "cannot follow the link " + path + ": " + ErrnoText(errno);
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

void SyncDirectory(const std::string& directory) {
    // Makes the rename itself durable; the new file is in place already, so a failure here
    // changes nothing the caller could act on.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

FileOps PosixFileOps() {
    FileOps ops;
    ops.openTemp = PosixOpenTemp;
    ops.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    ops.unlink = [](const char* path) { return ::unlink(path); };
    return ops;
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view content,
                                               const FileOps& ops) {
    std::string target;
    std::string error;
    if (!ResolveTarget(path, target, error))
        return error;

    mode_t mode = 0666;
    bool exists = false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return target + " is not a regular file";
        mode = info.st_mode & 07777;
        exists = true;
    } else if (errno != ENOENT) {
        return "cannot examine " + target + ": " + ErrnoText(errno);
    }

    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string tempPath;
    const int fd =
        ops.openTemp(directory.empty() ? "/" : directory, "." + base + ".", mode, tempPath);
    if (fd < 0)
        return "cannot create a temporary file in " + directory + ": " + ErrnoText(errno);

    // Removes the temporary file after a failed step and names the step.
    auto fail = [&](const std::string& what, int savedErrno, bool open) {
        std::string message = what + ": " + ErrnoText(savedErrno);
        if (open)
            ops.close(fd);
        if (ops.unlink(tempPath.c_str()) != 0 && errno != ENOENT)
            message += "; the temporary file could not be removed: " + ErrnoText(errno);
        return message;
    };

    // The umask limits open(); an existing file's bits come back exactly.
    if (exists && ::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions of " + tempPath, errno, true);

    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ops.write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail("cannot write " + tempPath, written == 0 ? EIO : errno, true);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (ops.fsync(fd) != 0)
        return fail("cannot flush " + tempPath + " to disk", errno, true);
    if (ops.close(fd) != 0)
        return fail("cannot close " + tempPath, errno, false);
    if (ops.rename(tempPath.c_str(), target.c_str()) != 0) {
        const int savedErrno = errno;
        return fail("cannot rename " + tempPath + " to " + target, savedErrno, false);
    }
    SyncDirectory(directory.empty() ? "/" : directory);
    return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error,
                                         bool& missing) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = missing ? "no such file" : "cannot open: " + ErrnoText(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read: " + ErrnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

} // namespace levelfiles
