#pragma once

// Internal: a checked level file together with its TOML tree, for reading and for editing in
// place. Not part of the library's interface.

#include "level_document.h"
#include "level_edit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace levelfiles::detail {

// One entry of a list written one entry a line, in bytes from where the list's value starts:
// its first line (comment lines above it included), the end of its string, and after its line
// break; `comma` when a comma follows the string.
struct EntrySpan {
    std::size_t from = 0;
    std::size_t valueEnd = 0;
    std::size_t to = 0;
    bool comma = false;
};

// Where one directive's values, or its control words, stand in the text the level was parsed
// from, as byte offsets (so that an edit made in place can move them instead of parsing again).
struct NodeEntry {
    std::string section; // the section as the store names it (first spelling in the file)
    std::string name;
    bool hasValues = false;
    std::size_t valuesBegin = 0; // where the value (a string or an array of strings) starts
    bool valuesArray = false;
    bool valuesInline = false; // inside an inline table: must stay on one line
    bool hasControls = false;
    // Where the entries of its list stand, one per value, when a save rewrote the list entry by
    // entry: each one's string was read as the kept value of the same index. Empty when not
    // known (a parse does not look for them); relative, so they stay when the value moves.
    std::vector<EntrySpan> entrySpans = {};
};

// One TOML table that holds directives of a section. A section may be spread over several
// tables whose names differ in letter case.
struct SectionTable {
    std::string section; // as LevelDocument names it
    std::string key;     // the table's own key, spelled as in the file
    std::size_t begin = 0;
    bool isInline = false;
    // A table that is not inline starts where one of its own sub-tables does: only that
    // sub-table's header ([section.control]) made it.
    bool startsWithSubTable = false;
};

struct CheckedLevel {
    LevelDocument document;
    std::vector<NodeEntry> entries;
    std::vector<SectionTable> tables; // in file order
    std::vector<std::size_t> headers; // where each [header] table starts
    // Where each key's value starts, in every table, but for tables that are not inline.
    std::vector<std::size_t> valueStarts;
    std::optional<LevelFileError> error;
    std::vector<LevelFileError> warnings; // what loading continues after, e.g. unknown words
    // Whether the text holds a "\r\n" (an edit then writes its line breaks so); unknown once
    // an edit in place was made in a text that did.
    std::optional<bool> crlf;
};

// Parses and checks `text`.
std::unique_ptr<CheckedLevel> ParseAndCheck(std::string_view text, const std::string& path);

// How many times ParseAndCheck has run in this process, so that tests can tell a save that
// reused the parse kept from loading.
std::size_t ParseCount();

// ParseAndCheck without counting: the parse-back below is a check beside the save, not one of
// the save's own parses.
std::unique_ptr<CheckedLevel> ParseUncounted(std::string_view text, const std::string& path);

// Whether every edit checked in place is also parsed whole with toml++ and compared with the
// old content with the writes made, and its moved layout with the fresh parse's, refusing the
// edit when they differ. Off unless the environment variable PPTSETUP_SAVE_PARSE_BACK is set to
// anything but "" or "0" (read once) or SetSaveParseBack switched it.
bool SaveParseBack();
void SetSaveParseBack(bool on);
// How many edits the parse-back has checked in this process.
std::size_t ParseBackCount();
// For tests: called with the new text after the in-place check accepted it and before the
// parse-back reads it, so that a test can plant what the in-place check would have missed.
// Null for none.
using ParseBackHook = void (*)(std::string& edited);
void SetParseBackHook(ParseBackHook hook);

// Where a directive's values stand in `text` (which `level` was parsed from): the value's text
// exactly as written, and its line and column. nullopt when the file gives no values for it.
struct ValueSource {
    std::string_view text;
    uint32_t line = 0;
    uint32_t column = 0;
};
std::optional<ValueSource> FindValueSource(const CheckedLevel& level, std::string_view text,
                                           std::string_view section, std::string_view directive);

// How an edit checked in place moves the layout of the old text to that of the new one.
struct LayoutMoves {
    bool inPlace = false;
    struct Replaced {
        std::size_t begin; // in the old text
        std::size_t end;
        std::size_t size; // of what replaced it
    };
    std::vector<Replaced> replaced; // in text order, not overlapping
    struct Written {
        std::size_t entry; // in CheckedLevel::entries
        std::size_t write; // in the writes
        bool array;        // the new value is an array
        // The new list's entries, when it was rewritten entry by entry, and how many of its
        // leading values the edit found unchanged.
        std::vector<EntrySpan> spans;
        std::size_t same = 0;
    };
    std::vector<Written> written;
};

// `level`, the layout of the old text (the one the edit was made with, or a copy), made the layout
// of the new one: places moved, the written directives' values those of `writes`, their entry
// spans taken from `moves`.
void MoveLayout(CheckedLevel& level, LayoutMoves& moves, const std::vector<DirectiveWrite>& writes);

// EditLevelText on a file already parsed into `level`; `checked` receives the layout of the new
// text that the edit was verified with. With `moves`, an edit checked in place fills `moves`
// (its `inPlace` set) instead of `checked`, so that the caller can move a layout it owns rather
// than copy it; an edit checked by parsing still fills `checked`.
EditResult EditCheckedText(std::string_view text, const std::string& path,
                           const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                           std::unique_ptr<CheckedLevel>* checked = nullptr,
                           LayoutMoves* moves = nullptr);

// EditCheckedText of writes some of which are removals: those are made first, read back by
// parsing, and the other writes then made in the text without them.
EditResult EditWithRemovals(std::string_view text, const std::string& path,
                            const CheckedLevel& level, const std::vector<DirectiveWrite>& writes,
                            std::unique_ptr<CheckedLevel>* checked);

} // namespace levelfiles::detail
