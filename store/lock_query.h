#pragma once

#include "result_codes.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct CSpiDirective;
struct CSpiProgram;
class CSpiProject;

// Whether a write of one directive would be refused by the lock rules, and by which level.
struct DirectiveLock {
    bool locked = false;
    // The lowest level whose "lock" refuses the write; -1 when free, or when a user-level write
    // is refused only for want of "allow_user_cpm" at the installation or site level.
    int32_t level = -1;
    int32_t target = LevelProject; // the level the write would land at
};

// Asks the lock rules of CSpiDirective::CheckLocks about a write of `directive` in `program`
// (names compared without regard to case, the first match from the head) without changing the
// store: no lock level is recorded and no current program, current directive or cursor moves. A
// missing directive is judged as the write would create it (the program's default level wins,
// no control words). nullopt when the program is missing.
std::optional<DirectiveLock> QueryDirectiveLock(const CSpiProject& project,
                                                std::string_view program,
                                                std::string_view directive);

// The program, and the directive in it, that FindByName would find (names compared without
// regard to case, the first match from the head), found without moving any list's `current`;
// null when missing.
const CSpiProgram* PeekProgram(const CSpiProject& project, std::string_view program);
const CSpiDirective* PeekDirective(const CSpiProject& project, std::string_view program,
                                   std::string_view directive);
// The same directive in a program already found.
const CSpiDirective* PeekDirective(const CSpiProgram& program, std::string_view directive);
