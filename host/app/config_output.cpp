#include "host/app/config_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

std::optional<std::string> GuardStandardStreams() {
    std::optional<std::string> problem;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            problem = "standard output is closed";
        // open() takes the lowest free number: this one.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return problem;
}

int FinishStandardOutput(int code, int failed, std::ostream& out, std::ostream& err,
                         const std::string& program) {
    errno = 0;
    out.flush();
    bool bad = !out;
    int reason = errno;
    // The stream may buffer in stdio; the last bytes reach the file only now.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        bad = true;
        reason = errno;
    }
    // Some file systems report a failed write only when the file is closed. The stream stays
    // open with nothing left in it, so the flush at exit has nothing to write.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && !bad) {
        bad = true;
        reason = errno;
    }
    if (!bad)
        return code;
    err << program << ": cannot write standard output"
        << (reason ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
    err.flush();
    return code == 0 ? failed : code;
}
