// Tries the save lock of a file once, from a process of its own (a forked test process would
// share its parent's hold):
//   levelfiles_lock_probe PATH
// Exits 0 when the lock was free, 1 when another process held it, 2 on any other failure.

#include "host/levelfiles/file_lock.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: levelfiles_lock_probe PATH\n";
        return 2;
    }
    const levelfiles::FileLock lock(argv[1], std::chrono::milliseconds(0));
    if (lock.held())
        return 0;
    std::cerr << argv[1] << ": " << lock.error() << '\n';
    return lock.state() == levelfiles::FileLock::State::Busy ? 1 : 2;
}
