#include "file_lock.h"

#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace levelfiles {

namespace {

constexpr std::chrono::milliseconds DefaultWait{5000};

// flock() ties a lock to one open file description, so a second open of the same directory in
// this process would wait for its own first one: the process holds each directory once.
struct Hold {
    dev_t device;
    ino_t inode;
    int fd;
    int count;
};

std::mutex holdsMutex;
std::vector<Hold> holds;

Hold* FindHold(dev_t device, ino_t inode) {
    for (Hold& hold : holds)
        if (hold.device == device && hold.inode == inode)
            return &hold;
    return nullptr;
}

std::string WaitText(std::chrono::milliseconds wait) {
    const auto count = wait.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// The process holding a flock() on the inode, from the kernel's table of locks; 0 when it does
// not say (no /proc, or a process outside this one's view).
pid_t FindHolder(dev_t device, ino_t inode) {
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"; a waiter's line has "->".
        std::istringstream fields(line);
        std::string number, kind, advisory, access, where;
        long pid = 0;
        if (!(fields >> number >> kind >> advisory >> access >> pid >> where) || kind != "FLOCK")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3)
            continue;
        if (node == inode && major == ::major(device) && minor == ::minor(device) && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

} // namespace

std::chrono::milliseconds LockWait() {
    const char* text = std::getenv("PROJECT_SETUP_LOCK_WAIT_MS");
    if (!text || !*text)
        return DefaultWait;
    char* end = nullptr;
    errno = 0;
    const long long count = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || count < 0)
        return DefaultWait;
    return std::chrono::milliseconds(count);
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait) {
    // The rename happens in the directory of the link's target, so that is what two savers
    // reaching one file through different names must agree on.
    std::string ignored;
    const std::string target = SaveTarget(path, ignored).value_or(path);
    const std::size_t slash = target.rfind('/');
    directory_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);

    const int fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        state_ = error == ENOENT || error == ENOTDIR ? State::NoDirectory : State::Failed;
        error_ = "cannot open its directory " + directory_ + " to lock it: " + std::strerror(error);
        return;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(holdsMutex);
            if (Hold* hold = FindHold(device_, inode_)) {
                ++hold->count;
                ::close(fd);
                state_ = State::Held;
                return;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                holds.push_back({device_, inode_, fd, 1});
                state_ = State::Held;
                return;
            }
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            // A file system that cannot lock a directory (some network ones) must not stop
            // every save on it.
            ::close(fd);
            state_ = State::Unsupported;
            error_ = "cannot lock its directory " + directory_ + " (" + std::strerror(error) +
                     "): it is saved without waiting for other programs' saves";
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ::close(fd);
            state_ = State::Busy;
            holder_ = FindHolder(device_, inode_);
            error_ = "another program " +
                     (holder_ > 0 ? "(process " + std::to_string(holder_) + ") " : std::string()) +
                     "is saving level files in " + directory_ + " and did not finish within " +
                     WaitText(wait) + "; try again";
            return;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(pause, deadline - now + std::chrono::microseconds(100)));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : state_(other.state_), holder_(other.holder_), error_(std::move(other.error_)),
      directory_(std::move(other.directory_)), name_(std::move(other.name_)),
      device_(other.device_), inode_(other.inode_) {
    other.state_ = State::None;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = other.state_;
        holder_ = other.holder_;
        error_ = std::move(other.error_);
        directory_ = std::move(other.directory_);
        name_ = std::move(other.name_);
        device_ = other.device_;
        inode_ = other.inode_;
        other.state_ = State::None;
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    if (state_ != State::Held)
        return;
    state_ = State::None;
    const std::lock_guard<std::mutex> guard(holdsMutex);
    Hold* hold = FindHold(device_, inode_);
    if (!hold || --hold->count > 0)
        return;
    ::close(hold->fd); // drops the flock
    holds.erase(holds.begin() + (hold - holds.data()));
}

std::vector<std::string> FileLock::RemoveLeftTemporaryFiles() const {
    std::vector<std::string> failures;
    if (!held())
        return failures;
    DIR* listing = ::opendir(directory_.c_str());
    if (!listing)
        return failures; // the save that follows names the directory's trouble
    const int fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryName(entry->d_name, name_))
            continue;
        struct stat info {};
        // Only a regular file of that name is a save's: a link or a directory is someone's.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT)
            failures.push_back("cannot remove " + directory_ + "/" + entry->d_name +
                               ", which an earlier save left: " + std::strerror(errno));
    }
    ::closedir(listing);
    return failures;
}

} // namespace levelfiles
