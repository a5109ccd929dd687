#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace levelfiles {

// How long a save waits for another program's save of the same directory: 5 s, or the
// milliseconds in PROJECT_SETUP_LOCK_WAIT_MS when that holds a number (0: one try, no wait).
std::chrono::milliseconds LockWait();

// The exclusive lock a save of one file holds, from before it reads the file again until after
// the rename. It is a flock() on the directory the file is replaced in (the end of its chain of
// symbolic links), so the kernel drops it when its holder ends, however it ends, and no lock
// file is ever created or left behind. It excludes other processes; in one process, locks of
// the same directory share one hold, which ends with the last of them.
class FileLock {
public:
    enum class State {
        None,        // default-constructed, or moved from
        Held,        // held until destruction
        Busy,        // another process held it for the whole wait
        NoDirectory, // the directory does not exist: nothing to lock, and a save fails anyway
        Failed,      // the directory could not be opened; a save goes on unlocked
        Unsupported, // its file system cannot lock a directory; a save goes on unlocked
    };

    FileLock() = default;
    // Waits up to `wait` for the lock on saving `path`, trying again every few milliseconds.
    explicit FileLock(const std::string& path, std::chrono::milliseconds wait = LockWait());
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    // Busy: the process that held the lock when the wait ran out; 0 when unknown.
    pid_t holder() const { return holder_; }
    // Why the lock is not held, for a message after the file's path; empty when held.
    const std::string& error() const { return error_; }
    // The directory locked, and the name in it that a save replaces.
    const std::string& directory() const { return directory_; }
    const std::string& name() const { return name_; }

    // Removes the temporary files that saves killed before their rename left beside the file
    // (".NAME." and eight letters or digits, regular files only); nothing else. Only while the
    // lock is held, so no live save's file is taken. The reasons of removals that failed.
    std::vector<std::string> RemoveLeftTemporaryFiles() const;

private:
    void Release();

    State state_ = State::None;
    pid_t holder_ = 0;
    std::string error_;
    std::string directory_;
    std::string name_;
    dev_t device_ = 0; // the directory's identity: the key of the process's shared hold
    ino_t inode_ = 0;
};

} // namespace levelfiles
