#pragma once

// Internal: a checked level file together with its TOML tree, for reading and for editing in
// place. Not part of the library's interface.

#include "level_document.h"
#include "level_edit.h"
#include "level_layout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace levelfiles::detail {

struct CheckedLevel {
    LevelDocument document;
    LevelLayout layout;
    std::optional<LevelFileError> error;
    std::vector<LevelFileError> warnings; // what loading continues after, e.g. unknown words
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

// `level`, the parse of the old text (the one the edit was made with, or a copy), made that of the
// new one: its layout moved by `moves`, the written directives' values those of `writes`.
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
