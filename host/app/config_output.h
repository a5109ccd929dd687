#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// For a command whose output a script reads: what is wrong with standard output before the
// command starts ("standard output is closed"), or nullopt. A closed standard stream (0, 1 or
// 2) is given /dev/null, so that no file the command opens takes its number and receives what
// is meant for the stream.
std::optional<std::string> GuardStandardStreams();

// After the command wrote `out` (standard output): flushes it and closes its descriptor. A failed
// write or close (a full disk, a device error) is reported on `err` with the system's reason; the
// exit code is then `failed` in place of a 0, and `code` otherwise. A broken pipe never gets here:
// SIGPIPE ends the process first.
int FinishStandardOutput(int code, int failed, std::ostream& out, std::ostream& err,
                         const std::string& program);
