#pragma once

#include "host/levelfiles/level_files.h"
#include "store/project.h"

#include <cstdint>
#include <string>
#include <vector>

// What keeps a level from taking writes of a directive, by the store's lock rules.
struct LevelClosure {
    bool writable = true;
    // Closed by "lock" in the file of `levels`' one level; otherwise (a user-level write) for
    // want of "allow_user_cpm" at the installation or site level, and `levels` are those two.
    bool lock = false;
    std::vector<int32_t> levels;
};

// The closure of LevelProject or LevelUser for `directive`, as CSpiDirective::QueryLock judges
// a write that lands there.
LevelClosure ClosureAt(const CSpiDirective& directive, int32_t target);

// One line that says why a write of `name` at `target` is refused, naming the level files as
// the store names them; empty when the level is open:
//   user-level writes of ppt need allow_user_cpm in zel.cpm or site.cpm
//   project-level writes of merge_ppt are locked by "lock" in site.cpm
std::string RefusalReason(const CSpiProject& project, const CSpiDirective& directive,
                          const std::string& name, int32_t target);

// For `--json`: `, "writable": {"project": true, "user": false}, "closed_by": {"project": null,
// "user": {"reason": "no allow_user_cpm", "files": ["zel.cpm", "site.cpm"], "paths": [...]}}`,
// the reason being "lock" or "no allow_user_cpm" and the files those of the levels that close it
// (for want of "allow_user_cpm", the installation and site levels that have a file).
std::string ClosureJson(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                        const std::string& program, const std::string& directive);
