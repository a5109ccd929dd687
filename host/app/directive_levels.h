#pragma once

#include "host/levelfiles/level_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What the four levels give of one directive, as the store holds it now: values a level file
// gives, values committed into the store but not yet saved, and each level's control words.
struct LevelCell {
    bool given = false; // the level gives the directive's values (possibly none)
    std::vector<std::string> values;
    std::vector<std::string> controls;
    // The level's file gives values that the lock rules leave out of force (the store does not
    // hold them; `values` are the file's): `lockLevel` is the level whose "lock" does it, -1
    // when the user level is not opened by "allow_user_cpm".
    bool ignored = false;
    int32_t lockLevel = -1;
};

struct DirectiveLevels {
    std::string program;   // as the store spells it
    std::string directive; // as the store spells it
    bool inStore = false;  // false: no level names the directive at all
    int32_t winningLevel = LevelProject;
    std::array<LevelCell, LevelCount> levels;

    // Some level gives the directive's values and is not ignored, so the winning level's values
    // are in force.
    bool IsSet() const;
};

// The four level files as they are on disk now. A missing file (or a level without a
// directory) is an empty document; a file that cannot be read or parsed is in `errors`.
struct LevelDocuments {
    std::array<levelfiles::LevelDocument, LevelCount> documents;
    std::vector<levelfiles::LevelFileError> errors;

    // The entry a level's file gives for `directive` in `section` (names compared without regard
    // to case), found in one step, so that describing every directive of a large file is one
    // pass; null when the file does not name it.
    const levelfiles::LevelEntry* Find(int32_t level, std::string_view section,
                                       std::string_view directive) const;
    // Indexes `documents`; ReadLevelDocuments does it, and it is needed again after a change.
    void Index();

private:
    // By level: the folded "section\0directive" to the section's and the entry's place.
    std::array<std::unordered_map<std::string, std::pair<std::size_t, std::size_t>>, LevelCount>
        index_;
};
LevelDocuments ReadLevelDocuments(const levelfiles::LevelPaths& paths);

// The store only holds values, so an empty list cannot tell "ppt = []" from a file that does
// not name the directive; `documents` tells them apart. A level also gives the directive when
// the store holds values there, when it is the winning level read from a file below or above
// the project, or when a write marked that level changed.
DirectiveLevels DescribeDirective(const CSpiProgram& program, const CSpiDirective& directive,
                                  const LevelDocuments& documents);
// The same for a directive that the store may not hold: `inStore` false and nothing given then.
DirectiveLevels DescribeDirective(const CSpiProject& project, const std::string& program,
                                  const std::string& directive, const LevelDocuments& documents);
