#include "spi_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CSpiFile::~CSpiFile() {
    Close();
}

bool CSpiFile::Open(const std::string& path) {
    Close();
    // The log usually sits in a directory every user can write to. O_NOFOLLOW keeps a planted
    // link from redirecting the block; O_NONBLOCK keeps a planted FIFO from hanging the UI
    // thread (without a reader the open fails at once). The checks on the opened descriptor
    // leave no window between looking and writing.
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink != 1) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    pending_.clear();
    // A refusal block is some hundred bytes: one allocation instead of one per doubling.
    pending_.reserve(1024);
    return true;
}

void CSpiFile::WriteString(std::string_view text) {
    if (fd_ >= 0)
        pending_.append(text);
}

bool CSpiFile::Close() {
    if (fd_ < 0)
        return true;
    // One write per block: O_APPEND writes to a regular file do not interleave, so blocks from
    // several processes stay whole. The loop only finishes a write that a signal or a nearly
    // full disk cut short.
    bool ok = true;
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd_) != 0)
        ok = false;
    fd_ = -1;
    pending_.clear();
    return ok;
}

std::string TemporaryDirectory() {
    // An empty TMPDIR counts as unset: it would put the log at "/cpm.log".
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0')
        return dir;
    return "/tmp";
}
