#pragma once

#include <cstdint>
#include <string_view>

class CSpiProject;

// Which level's values are in force for `directive` in `program` (names compared without regard
// to case, the first match from the head): its winning level, or -1 when it is not set at any
// level. Not set: the program or the directive is missing, or no level holds a value for it and
// it is in force at the program's default level, where a directive that no level gives stands. An
// empty winning list elsewhere is set there: it is what overrides the other levels. Changes
// nothing in the store: no current program, current directive, list position or cursor moves.
int32_t QueryValueOrigin(const CSpiProject& project, std::string_view program,
                         std::string_view directive);
