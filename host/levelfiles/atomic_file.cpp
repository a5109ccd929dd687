#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace levelfiles {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

constexpr char TempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempLetterCount = 8;

int PosixOpenTemp(const std::string& directory, const std::string& prefix, mode_t mode,
                  std::string& tempPath) {
    // mkstemp would fix the mode at 0600; open with O_EXCL under our own fresh names instead,
    // so a new file gets the usual mode under the umask.
    static std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < TempLetterCount; ++i)
            name += TempLetters[generator() % (sizeof TempLetters - 1)];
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

FileIdentity IdentityOf(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_nlink};
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a chain of symbolic links to the name at its end, which may not exist.
// `dangling` tells whether the chain ends where no file is.
bool FollowLinks(const std::string& path, std::string& end, bool& dangling, std::string& error) {
    end = path;
    dangling = false;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(end.c_str(), &info) != 0) {
            if (errno == ENOENT && hops > 0) {
                dangling = true;
                return true;
            }
            if (errno == ENOENT)
                return true;
            error = "cannot examine " + end + ": " + ErrnoText(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode))
            return true;
        if (hops == 40) {
            error = "cannot follow the link " + path + ": " + ErrnoText(ELOOP);
            return false;
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(end.c_str(), next.data(), next.size());
        if (length < 0) {
            error = "cannot follow the link " + path + ": " + ErrnoText(errno);
            return false;
        }
        next.resize(static_cast<std::size_t>(length));
        end = !next.empty() && next.front() == '/' ? next : DirectoryOf(end) + "/" + next;
    }
}

// Resolves a symbolic link so that the link stays and its target is replaced (or created, when
// the link is dangling): the temporary file must lie in the target's directory for the rename.
bool ResolveTarget(const std::string& path, std::string& target, std::string& error) {
    std::string end;
    bool dangling = false;
    if (!FollowLinks(path, end, dangling, error))
        return false;
    if (end == path) {
        target = path;
        return true;
    }
    const std::string directory = DirectoryOf(end);
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (!resolved) {
        error = "cannot follow the link " + path + " to " + end + ": " + directory + ": " +
                ErrnoText(errno);
        return false;
    }
    const std::string base = end.substr(end.rfind('/') + 1);
    target = std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/") + base;
    std::free(resolved);
    return true;
}

// "name (1000)", or the number alone when the system has no name for it.
std::string UserText(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return (entry ? std::string(entry->pw_name) + " " : "") + "(" + std::to_string(uid) + ")";
}

std::string GroupText(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return (entry ? std::string(entry->gr_name) + " " : "") + "(" + std::to_string(gid) + ")";
}

// An error when the saver may not write the file. Root may write anything, so a file that no
// one may write counts as read-only for root too, as editors treat it. `name` is the file as
// the message calls it.
std::optional<std::string> RefuseReadOnly(const std::string& target, const std::string& name,
                                          const struct stat& info) {
    const bool noWriteBit = (info.st_mode & 0222) == 0;
    if (!noWriteBit && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0)
        return std::nullopt;
    const int error = noWriteBit ? EACCES : errno;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return name + " is read-only for this user (mode " + mode + ", owner " + UserText(info.st_uid) +
           (error == EACCES ? "" : "; " + ErrnoText(error)) +
           "): it was not replaced. Make it writable to save";
}

// Gives the new file the old one's owner and group; a warning for what could not be kept.
// Before the mode is set, since a change of owner may clear the set-user-ID bits.
std::optional<std::string> KeepOwner(int fd, const std::string& name, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return std::nullopt;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return std::nullopt;
    const int error = errno;
    // The owner may not be given away, but a group the saver belongs to may still be kept.
    const bool groupKept =
        now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    std::string lost = now.st_uid != old.st_uid ? "owner " + UserText(old.st_uid) : "";
    if (!groupKept)
        lost += (lost.empty() ? "group " : " and group ") + GroupText(old.st_gid);
    if (lost.empty())
        return std::nullopt;
    return name + " was saved, but it now belongs to " + UserText(now.st_uid) + ", group " +
           GroupText(groupKept ? old.st_gid : now.st_gid) + ", instead of " + lost +
           ", which this user may not give it: " + ErrnoText(error);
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

bool FileIdentity::SameVersion(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::string FileKindName(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a directory";
    case S_IFIFO:
        return "a FIFO (named pipe)";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "not a regular file";
    }
}

std::optional<std::string> SaveTarget(const std::string& path, std::string& error) {
    std::string target;
    if (!ResolveTarget(path, target, error))
        return std::nullopt;
    return target;
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
    const std::size_t prefix = base.size() + 2;
    if (name.size() != prefix + TempLetterCount || name[0] != '.' ||
        name.substr(1, base.size()) != base || name[prefix - 1] != '.')
        return false;
    for (const char c : name.substr(prefix))
        if (std::string_view(TempLetters).find(c) == std::string_view::npos)
            return false;
    return true;
}

std::optional<std::string> MissingLinkTarget(const std::string& path) {
    std::string end;
    bool dangling = false;
    std::string error;
    if (FollowLinks(path, end, dangling, error) && dangling)
        return end;
    return std::nullopt;
}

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
                                               const FileOps& ops, FileIdentity* written,
                                               std::vector<std::string>* warnings) {
    std::string target;
    std::string error;
    if (!ResolveTarget(path, target, error))
        return error;

    mode_t mode = 0666;
    bool exists = false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return target + " is " + FileKindName(info.st_mode) + ", not a regular file";
        if (auto refused = RefuseReadOnly(target, target == path ? "the file" : target, info))
            return refused;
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

    std::optional<std::string> ownerLost;
    if (exists)
        ownerLost = KeepOwner(fd, target == path ? "the file" : target, info);
    // The umask limits open(); an existing file's bits come back exactly.
    if (exists && ::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions of " + tempPath, errno, true);

    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t count = ops.write(fd, data, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail("cannot write " + tempPath, count == 0 ? EIO : errno, true);
        data += count;
        left -= static_cast<std::size_t>(count);
    }
    if (ops.fsync(fd) != 0)
        return fail("cannot flush " + tempPath + " to disk", errno, true);
    // The file keeps its inode and modification time through the rename.
    if (written) {
        struct stat after {};
        *written = ::fstat(fd, &after) == 0 ? IdentityOf(after) : FileIdentity{};
    }
    if (ops.close(fd) != 0)
        return fail("cannot close " + tempPath, errno, false);
    if (ops.rename(tempPath.c_str(), target.c_str()) != 0) {
        const int savedErrno = errno;
        return fail("cannot rename " + tempPath + " to " + target, savedErrno, false);
    }
    SyncDirectory(directory.empty() ? "/" : directory);
    if (ownerLost && warnings)
        warnings->push_back(std::move(*ownerLost));
    return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error, bool& missing,
                                         FileIdentity* identity) {
    missing = false;
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the type is checked on the
    // descriptor, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        missing = openError == ENOENT;
        // A socket cannot be opened at all (ENXIO); its kind says more than the errno does.
        struct stat info {};
        if (!missing && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            error = "not a regular file: it is " + FileKindName(info.st_mode);
        else
            error = missing ? "no such file" : "cannot open: " + ErrnoText(openError);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "cannot examine: " + ErrnoText(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file: it is " + FileKindName(info.st_mode);
        ::close(fd);
        return std::nullopt;
    }
    auto tooLarge = [&](off_t size) {
        return "too large to be a level file: " + std::to_string(size) + " bytes, more than the " +
               std::to_string(MaxLevelFileSize) + " bytes (" +
               std::to_string(MaxLevelFileSize >> 20) + " MiB) a level file may hold";
    };
    if (info.st_size > MaxLevelFileSize) {
        error = tooLarge(info.st_size);
        ::close(fd);
        return std::nullopt;
    }
    if (identity)
        *identity = IdentityOf(info);
    std::string content;
    if (info.st_size > 0)
        content.reserve(static_cast<std::size_t>(info.st_size));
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
        // A file that grows while it is read is held to the cap as well.
        if (content.size() + static_cast<std::size_t>(got) >
            static_cast<std::size_t>(MaxLevelFileSize)) {
            error = tooLarge(static_cast<off_t>(content.size()) + got) + " (it grew while read)";
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

bool FileUnchanged(const std::string& path, const FileIdentity& identity,
                   std::string_view content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                IdentityOf(info).SameVersion(identity) &&
                static_cast<std::size_t>(info.st_size) == content.size();
    std::size_t at = 0;
    char buffer[65536];
    while (same) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0 && at == content.size();
            break;
        }
        const auto count = static_cast<std::size_t>(got);
        same = at + count <= content.size() && std::memcmp(buffer, content.data() + at, count) == 0;
        at += count;
    }
    ::close(fd);
    return same;
}

} // namespace levelfiles
