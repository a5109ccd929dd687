#pragma once

// Internal: a checked level file together with its TOML tree, for reading and for editing in
// place. Not part of the library's interface.

#include "level_document.h"

#include <memory>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

namespace levelfiles::detail {

// Where one directive's values, or its control words, stand in the tree.
struct NodeEntry {
    std::string section; // the section as the store names it (first spelling in the file)
    std::string name;
    const toml::node* values = nullptr; // string or array of strings
    bool valuesInline = false;          // inside an inline table: must stay on one line
    const toml::node* controls = nullptr;
};

// One TOML table that holds directives of a section. A section may be spread over several
// tables whose names differ in letter case.
struct SectionTable {
    std::string section; // as LevelDocument names it
    std::string key;     // the table's own key, spelled as in the file
    const toml::table* table = nullptr;
};

struct CheckedLevel {
    toml::table root;
    LevelDocument document;
    std::vector<NodeEntry> entries;
    std::vector<SectionTable> tables; // in file order
    std::optional<LevelFileError> error;
};

// Parses and checks `text`. Held by pointer: the entries point into `root`.
std::unique_ptr<CheckedLevel> ParseAndCheck(std::string_view text, const std::string& path);

} // namespace levelfiles::detail
