#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Exit codes of `project-setup config`.
namespace ConfigExit {
inline constexpr int Done = 0;
inline constexpr int Refused = 1; // a lock refused the write; the refusal text is on stderr
inline constexpr int Failed = 2;  // a usage error, or a level file that cannot be read or saved
inline constexpr int NotSet = 3;  // `get` of a directive that no level gives
// 4 is kept for a wait for the level files' lock that timed out.
inline constexpr int NotGiven = 5;     // `reset` of a directive the level's file does not give
inline constexpr int OutputFailed = 6; // standard output closed, or a write to it failed
} // namespace ConfigExit

// `project-setup config [LEVEL OPTIONS] COMMAND [ARGUMENTS]`: reads and changes the level
// files' settings without a window or a display. `args` are the words after "config"; results
// go to `out`, diagnostics and refusal texts to `err`. Writes go through the store's writing
// operations (its lock rules, refusal reports and log) and are saved as the window saves them.
int RunConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The text of `project-setup config --help`.
std::string ConfigUsage(const std::string& program);
