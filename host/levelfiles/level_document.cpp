/*
 * Turns the text of a level file into a checked document, a layout that records where things stand
 * in the text, and warnings, or into one error with its position. toml++ parses first; a Checker
 * then walks the tree in file order, filling document and layout side by side, and stops at the
 * first fault. Names match without regard to letter case throughout, so two TOML keys that differ
 * only in case meet in one section or entry. Lookups and the comparison of two documents follow
 * the same rule.
 */
#include "level_document.h"

#include "level_toml.h"
#include "store/text.h"
#include "toml_text.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <toml++/toml.h>
#include <unordered_map>
#include <utility>

namespace levelfiles {

// Builds the prefix from what is known: "a.toml:12:3: what" with a full position, "a.toml:12:
// what" when the column is 0, "a.toml: what" when the line is 0 too, and the bare reason without a
// path. A column is left out whenever the line is 0.
std::string LevelFileError::Message() const {
    if (path.empty())
        return what;
    std::string text = path;
    if (line != 0) {
        text += ':' + std::to_string(line);
        if (column != 0)
            text += ':' + std::to_string(column);
    }
    return text + ": " + what;
}

// A linear search. The pointer refers into `sections`, so it lasts only as long as the document
// does and that vector is not changed.
const LevelSection* LevelDocument::FindSection(std::string_view name) const {
    for (const LevelSection& section : sections) {
        if (EqualsNoCase(section.name, name))
            return &section;
    }
    return nullptr;
}

// Null means either that the section is absent or that it has no such entry. An entry found here
// may hold control words only, so `definesValues` has to be read before its values mean anything.
const LevelEntry* LevelDocument::Find(std::string_view section, std::string_view directive) const {
    const LevelSection* found = FindSection(section);
    if (!found)
        return nullptr;
    for (const LevelEntry& entry : found->entries) {
        if (EqualsNoCase(entry.name, directive))
            return &entry;
    }
    return nullptr;
}

namespace {

using Members = std::vector<std::pair<const toml::key*, const toml::node*>>;

// toml++ keeps a table's members sorted by key; the store wants the order of the file.
Members InFileOrder(const toml::table& table) {
    Members members;
    for (auto&& [key, node] : table)
        members.emplace_back(&key, &node);
    // Order follows the position of the key, not that of its value. The pairs point into `table`,
    // which must outlive the result.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.first->source().begin < b.first->source().begin;
    });
    return members;
}

// The names carry their article because they are put straight after "is" in the messages.
std::string_view TypeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return node.is_array_of_tables() ? "an array of tables" : "an array";
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a floating-point number";
    case toml::node_type::boolean:
        return "a boolean";
    case toml::node_type::date:
        return "a date";
    case toml::node_type::time:
        return "a time";
    case toml::node_type::date_time:
        return "a date-time";
    default:
        return "no value";
    }
}

// Good for one run of Check(): it keeps references to the level it fills and to the tree, map and
// path it reads, so all four must outlive it. After a failure the level is left half filled, and
// the caller clears it.
class Checker {
public:
    Checker(detail::CheckedLevel& level, const toml::table& root, const detail::TextMap& map,
            const std::string& path)
        : level_(level), root_(root), map_(map), path_(path) {}

    bool Check() {
        for (const auto& [tomlKey, node] : InFileOrder(root_)) {
            const std::string key(tomlKey->str());
            // Tested before the general case below, which would also refuse it but with advice
            // that does not fit.
            if (node->is_array_of_tables())
                return Fail(*node, "[[" + key + "]] is an array of tables; a section is one [" +
                                       key + "] table");
            const toml::table* table = node->as_table();
            if (!table)
                return Fail(*node, "'" + key + "' is " + std::string(TypeName(*node)) +
                                       " outside any section; directives belong in a section "
                                       "such as [GLOBAL]");
            if (!CheckSection(*tomlKey, key, *table))
                return false;
        }
        // Runs last, so the layout gets these positions only for a tree that passed every check.
        CollectStarts(root_);
        return true;
    }

private:
    bool CheckSection(const toml::key& tomlKey, const std::string& key, const toml::table& table) {
        if (!CheckName(tomlKey, "a section's name"))
            return false;
        // [GLOBAL] and [Global] are two tables to TOML but one section here: the second finds the
        // first's index and adds its entries there, under the spelling seen first.
        const std::size_t sectionIndex = SectionNamed(key);
        // The reference stays valid through this method because only SectionNamed grows
        // `sections`, and it is not called again before the return.
        LevelSection& section = level_.document.sections[sectionIndex];
        // A file may hold [A.B] without [A]; toml++ then makes A with the position of that same
        // header. Equal starts therefore show that the table has no header line of its own. Inline
        // sub-tables are values, so they do not count.
        bool startsWithSubTable = false;
        for (auto&& [subKey, child] : table) {
            const toml::table* sub = child.as_table();
            if (sub && !sub->is_inline() && sub->source().begin == table.source().begin)
                startsWithSubTable = true;
        }
        const bool isInline = table.is_inline();
        level_.layout.AddTable(
            {section.name, key, Offset(table), isInline, !isInline && startsWithSubTable});
        for (const auto& [memberKey, node] : InFileOrder(table)) {
            const std::string name(memberKey->str());
            // The control table must be picked out before the directive checks, which would refuse
            // it for being a table.
            if (EqualsNoCase(name, ControlTableName)) {
                if (!CheckControls(sectionIndex, name, *node))
                    return false;
                continue;
            }
            if (!CheckName(*memberKey, "a directive's name"))
                return false;
            std::vector<std::string> values;
            if (!ReadStrings(*node, values, "directive '" + name + "' in [" + section.name + "]",
                             "a directive's values are a string or an array of strings"))
                return false;
            auto [entry, place] = EntryNamed(sectionIndex, name);
            // Finding an existing entry is not yet a repeat: its control words may have come first
            // and created it. Only a second set of values is refused, as with `maps` and `Maps` in
            // one section.
            if (entry->definesValues)
                return Fail(*node, "directive '" + name + "' repeats '" + entry->name + "' in [" +
                                       section.name + "] (names ignore letter case)");
            entry->definesValues = true;
            entry->values = std::move(values);
            // The position kept is that of the key; the layout below gets the offset of the value
            // instead.
            entry->valuesLine = memberKey->source().begin.line;
            entry->valuesColumn = memberKey->source().begin.column;
            level_.layout.SetValues(place, Offset(*node), node->is_array(), isInline);
        }
        return true;
    }

    // Control words go into the same entries as the values, whichever comes first in the file. A
    // word for a directive without values creates an entry with `definesValues` still false.
    bool CheckControls(std::size_t sectionIndex, const std::string& key, const toml::node& node) {
        const LevelSection& section = level_.document.sections[sectionIndex];
        const toml::table* table = node.as_table();
        if (!table)
            return Fail(node, "'" + key + "' in [" + section.name + "] is " +
                                  std::string(TypeName(node)) +
                                  "; it must be a table of control words, e.g. [" + section.name +
                                  "." + key + "]");
        for (const auto& [memberKey, member] : InFileOrder(*table)) {
            const std::string name(memberKey->str());
            if (!CheckName(*memberKey, "a directive's name"))
                return false;
            std::vector<std::string> words;
            if (!ReadStrings(*member, words,
                             "control entry '" + name + "' in [" + section.name + "]",
                             "control words are a string or an array of strings"))
                return false;
            WarnUnknownWords(section, name, *member);
            auto [entry, place] = EntryNamed(sectionIndex, name);
            // The counterpart of the test on `definesValues`: each half of an entry may be set
            // once.
            if (entry->hasControls)
                return Fail(*member, "control words of '" + name + "' repeat those of '" +
                                         entry->name + "' in [" + section.name +
                                         "] (names ignore letter case)");
            entry->hasControls = true;
            entry->controls = std::move(words);
            level_.layout.SetControls(place);
        }
        return true;
    }

    // An unknown word never fails the check. The warning points at the word itself, so an array
    // with two unknown words gives two warnings with their own positions.
    void WarnUnknownWords(const LevelSection& section, const std::string& name,
                          const toml::node& node) {
        auto check = [&](const toml::node& word) {
            const auto* text = word.as_string();
            if (!text)
                return;
            for (const std::string_view known : KnownControlWords) {
                if (EqualsNoCase(text->get(), known))
                    return;
            }
            const toml::source_position at = word.source().begin;
            level_.warnings.push_back(
                {path_, at.line, at.column,
                 "unknown control word '" + text->get() + "' for '" + name + "' in [" +
                     section.name +
                     "]; it is kept but has no effect (known: lock, allow_user_cpm)"});
        };
        if (const toml::array* array = node.as_array()) {
            for (const toml::node& element : *array)
                check(element);
        } else {
            check(node);
        }
    }

    // Accepts "a" as the same thing as ["a"], and an empty array as no values. Elements are
    // numbered from 1: in ["a", 3] the error names value 2 as an integer. `out` may hold the
    // earlier elements on failure, so callers pass a local vector and store it only on success.
    bool ReadStrings(const toml::node& node, std::vector<std::string>& out,
                     const std::string& subject, std::string_view rule) {
        if (const auto* text = node.as_string()) {
            if (text->get().find('\0') != std::string::npos)
                return Fail(node, subject + " holds U+0000 (NUL); values cannot hold it");
            out.push_back(text->get());
            return true;
        }
        const toml::array* array = node.as_array();
        if (!array || node.is_array_of_tables())
            return Fail(node,
                        subject + " is " + std::string(TypeName(node)) + "; " + std::string(rule));
        std::size_t number = 0;
        for (const toml::node& element : *array) {
            ++number;
            const auto* text = element.as_string();
            if (!text)
                return Fail(element, "value " + std::to_string(number) + " of " + subject + " is " +
                                         std::string(TypeName(element)) + "; values are strings");
            if (text->get().find('\0') != std::string::npos)
                return Fail(element, "value " + std::to_string(number) + " of " + subject +
                                         " holds U+0000 (NUL); values cannot hold it");
            out.push_back(text->get());
        }
        return true;
    }

    // Sections and entries are found by their folded names in one step each, so that a file
    // of many of them is checked in one pass.
    std::size_t SectionNamed(const std::string& name) {
        // The size before the push is the index the new section will get. `entryIndex_` grows in
        // the same step, so one index serves both vectors.
        auto [at, added] = sectionIndex_.try_emplace(name, level_.document.sections.size());
        if (added) {
            level_.document.sections.push_back(LevelSection{name, {}});
            entryIndex_.emplace_back();
        }
        return at->second;
    }

    // The entry of the document and the index of its place in the layout.
    std::pair<LevelEntry*, std::size_t> EntryNamed(std::size_t sectionIndex,
                                                   const std::string& name) {
        LevelSection& section = level_.document.sections[sectionIndex];
        // Two indices, since entries are counted per section in the document but across all
        // sections in the layout: after a section of three entries, the first entry of the next
        // gets 0 and 3.
        auto [at, added] = entryIndex_[sectionIndex].try_emplace(
            name, std::pair{section.entries.size(), level_.layout.Entries().size()});
        if (added) {
            section.entries.push_back(LevelEntry{name, false, {}, false, {}});
            level_.layout.AddEntry(section.name, name);
        }
        // The pointer is good only until the next entry is added to this section, which may move
        // the vector's elements.
        return {&section.entries[at->second.first], at->second.second};
    }

    bool CheckName(const toml::key& key, std::string_view what) {
        if (key.str().find('\0') == std::string_view::npos)
            return true;
        const toml::source_position begin = key.source().begin;
        level_.error =
            LevelFileError{path_, begin.line, begin.column,
                           std::string(what) + " holds U+0000 (NUL); names cannot hold it"};
        return false;
    }

    std::size_t Offset(const toml::node& node) const {
        return map_.Offset(node.source().begin.line, node.source().begin.column);
    }

    // Where every [header] table and every other value starts, for placing new lines.
    void CollectStarts(const toml::table& table) {
        // This walk follows toml++'s key order, so offsets do not arrive in file order. A parent
        // made by its sub-table's header shares that header's start, so one offset can be added
        // twice.
        for (auto&& [key, child] : table) {
            if (const toml::table* sub = child.as_table(); sub && !sub->is_inline()) {
                const std::size_t at = Offset(*sub);
                // A table can also come from a dotted key, where no header stands; only a '[' at
                // the start counts as one.
                if (at < map_.Size() && map_.At(at) == '[')
                    level_.layout.AddHeader(at);
                CollectStarts(*sub);
            } else {
                level_.layout.AddValueStart(Offset(child));
            }
        }
    }

    // Returns false so that a check can record its error and leave in one statement.
    bool Fail(const toml::node& node, std::string what) {
        const toml::source_position begin = node.source().begin;
        level_.error = LevelFileError{path_, begin.line, begin.column, std::move(what)};
        return false;
    }

    detail::CheckedLevel& level_;
    const toml::table& root_;
    const detail::TextMap& map_;
    const std::string& path_;
    // Indices are stored rather than pointers because the vectors they refer to grow during the
    // check.
    std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual> sectionIndex_;
    // Per section: an entry's place in the section and in the layout.
    std::vector<std::unordered_map<std::string, std::pair<std::size_t, std::size_t>, NoCaseHash,
                                   NoCaseEqual>>
        entryIndex_;
};

} // namespace

namespace detail {

namespace {
// Atomic so that parses on several threads are all counted; texts that fail to parse count too.
std::atomic<std::size_t> parses{0};
}

std::size_t ParseCount() {
    return parses.load();
}

std::unique_ptr<CheckedLevel> ParseAndCheck(std::string_view text, const std::string& path) {
    ++parses;
    return ParseUncounted(text, path);
}

// The result is a level even on failure; `error` tells the two cases apart.
std::unique_ptr<CheckedLevel> ParseUncounted(std::string_view text, const std::string& path) {
    auto level = std::make_unique<CheckedLevel>();
    toml::table root;
    try {
        // Without a source path: every node would share a copy of it (one atomic count each
        // way), and the errors name the file themselves.
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const toml::source_position begin = error.source().begin;
        level->error =
            LevelFileError{path, begin.line, begin.column, std::string(error.description())};
        return level;
    }
    // Built from the very text that was parsed, since the checker uses it to turn toml++'s lines
    // and columns into offsets.
    const TextMap map(text);
    if (!Checker(*level, root, map, path).Check()) {
        // Drops what was gathered before the failure, so only `error` is left to use.
        level->document = {};
        level->layout = {};
        level->warnings.clear();
    }
    // Has to follow the reset above, which would otherwise wipe the line-ending flag.
    level->layout.SetCrLf(map.HasCrLf());
    return level;
}

} // namespace detail

LevelReadResult ReadLevelText(std::string_view text, const std::string& path) {
    auto level = detail::ParseAndCheck(text, path);
    LevelReadResult result;
    result.error = std::move(level->error);
    if (!result.error) {
        result.document = std::move(level->document);
        result.warnings = std::move(level->warnings);
    }
    return result;
}

namespace {

// What counts when documents are compared: values and control words with their order and exact
// spelling, and whether each was given at all. An empty list thus differs from none. Positions are
// left out.
struct Content {
    bool definesValues = false;
    std::vector<std::string> values;
    bool hasControls = false;
    std::vector<std::string> controls;
    bool operator==(const Content&) const = default;
};

std::map<std::string, std::map<std::string, Content>> Flatten(const LevelDocument& document) {
    std::map<std::string, std::map<std::string, Content>> flat;
    for (const LevelSection& section : document.sections) {
        // The lookup creates the section even if it has no entries, so a document with an empty
        // section differs from one without it.
        auto& entries = flat[ToLowerAscii(section.name)];
        for (const LevelEntry& entry : section.entries)
            entries[ToLowerAscii(entry.name)] = {entry.definesValues, entry.values,
                                                 entry.hasControls, entry.controls};
    }
    return flat;
}

} // namespace

// Sorted maps under lower-case names make the order of sections and entries, and the letter case
// of their names, irrelevant.
bool SameContent(const LevelDocument& a, const LevelDocument& b) {
    return Flatten(a) == Flatten(b);
}

} // namespace levelfiles
