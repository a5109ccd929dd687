#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace levelfiles {

// A refused level file or a failed read or write: the file, the position in it (0 when the
// error is not about one) and what is wrong.
struct LevelFileError {
    std::string path;
    uint32_t line = 0;
    uint32_t column = 0;
    std::string what;
    // A save refused this directive because another program changed it in the file since it
    // was loaded; reloading shows the other change.
    bool conflict = false;
    // A save did not write this file because another program held its lock for the whole wait;
    // trying again later may succeed.
    bool busy = false;

    // "path:line:column: what", "path: what" without a position, `what` without a path.
    std::string Message() const;
};

// The control words the host knows; any other word is kept but does nothing.
inline constexpr std::string_view KnownControlWords[] = {"lock", "allow_user_cpm"};

// The key of a section that holds the section's control words ([GLOBAL.control]).
inline constexpr std::string_view ControlTableName = "control";

// One directive as one level file gives it.
struct LevelEntry {
    std::string name;
    bool definesValues = false; // the file gives its values, possibly none (`ppt = []`)
    std::vector<std::string> values;
    bool hasControls = false;
    std::vector<std::string> controls;
    // Where the directive's name stands before its values, for messages about them; 0 when
    // the file gives no values.
    uint32_t valuesLine = 0;
    uint32_t valuesColumn = 0;
};

struct LevelSection {
    std::string name;
    std::vector<LevelEntry> entries; // in the order the file first names them
};

// The content of one level file. Sections whose names differ only in letter case are one
// section; the first spelling is kept.
struct LevelDocument {
    std::vector<LevelSection> sections; // in file order

    // Case ignored; null when absent.
    const LevelSection* FindSection(std::string_view name) const;
    const LevelEntry* Find(std::string_view section, std::string_view directive) const;
};

struct LevelReadResult {
    LevelDocument document;
    std::optional<LevelFileError> error;  // set: the file is refused and `document` is empty
    std::vector<LevelFileError> warnings; // read anyway: e.g. a control word nobody knows

    bool ok() const { return !error; }
};

// Parses and checks the text of one level file; `path` names it in the error. Refused: TOML
// syntax errors, anything but a table at the top level, a directive or control entry that is
// not a string or an array of strings, a directive named twice (letter case ignored), a value,
// control word or name holding U+0000 (the store's texts are C strings). A control
// word other than "lock" and "allow_user_cpm" (letter case ignored) is kept, with a warning.
LevelReadResult ReadLevelText(std::string_view text, const std::string& path);

// The same content: same sections, directives, values and control words, names compared
// without regard to case, values and words byte for byte; order is not compared.
bool SameContent(const LevelDocument& a, const LevelDocument& b);

} // namespace levelfiles
