#pragma once

#include "level_document.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace levelfiles {

// The values one directive gets in a level file: its own `values`, or, with `borrowed`, values
// that someone else holds (the store's, during a save), which must stay unchanged while the
// write is used.
struct DirectiveWrite {
    std::string section;
    std::string directive;
    std::vector<std::string> values;
    const std::vector<std::string>* borrowed = nullptr;
    // The file stops giving the directive's values: its lines go, with the comment lines
    // directly above them, and `values` is not used. Its control words stay.
    bool remove = false;

    const std::vector<std::string>& Values() const { return borrowed ? *borrowed : values; }
};

enum class WriteKind {
    Rewritten,        // its values in the file were replaced where they stand
    Added,            // a new line at the end of its section
    AddedWithSection, // a new [section] header at the end of the file, with the line
    Removed,          // its lines were taken out (nothing when the file did not give it)
};

// How a write was made, in words for the host's reports: "rewritten", "added", "added with its
// section", "removed".
const char* WriteKindName(WriteKind kind);

struct EditResult {
    std::string text;
    std::vector<WriteKind> kinds; // one per write, in order
    std::optional<LevelFileError> error;

    bool ok() const { return !error; }
};

// `text` (a level file, possibly empty) with `writes` made in it. Only the values of the
// written directives change, or their lines are added; every other byte stays, comments
// included. The result must read as the old content plus the writes, else it is an error:
// values replaced where they stand are read back in place (the rest of the text is the old one
// byte for byte), anything else by parsing the whole result. Refused: a malformed `text`, names or
// values that are not valid UTF-8, a directive named "control", a section written inline or with
// dotted keys that would need a new line, a removal from an inline table. Removals are made
// first and checked by parsing.
EditResult EditLevelText(std::string_view text, const std::string& path,
                         const std::vector<DirectiveWrite>& writes);

} // namespace levelfiles
