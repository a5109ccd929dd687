#pragma once

// Internal: where a level file's sections, directives and values stand in its text, kept from a
// parse so that a save can edit the text in place, check the edit without parsing the whole new
// text, and move the offsets to the new text for the next save. Not part of the library's
// interface.

#include "level_document.h"

#include <cstddef>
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

// Where one directive's values, or its control words, stand in the text, as byte offsets.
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

// `node`'s entry in `document` when its value is a list of values that opens with its own `[` in
// `text`, outside any inline table: the lists that a save rewrites, and a load reads, entry by
// entry. nullptr otherwise.
const LevelEntry* ListedEntry(const NodeEntry& node, std::string_view text,
                              const LevelDocument& document);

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

// A list rewritten entry by entry: where each new entry stands (from the list's start in the new
// text), the runs of consecutive old entries kept whole, lines and comments as they were, and how
// many leading values are the old ones.
struct ListRewrite {
    std::vector<EntrySpan> spans;
    struct KeptRun {
        std::size_t first; // the first new entry it holds
        std::size_t count;
        std::size_t oldFrom; // its bytes in the old text
        std::size_t oldTo;
    };
    std::vector<KeptRun> runs;
    std::size_t same = 0;
    // Per new value: the old entry whose value it is (kNoEntry for a new one).
    std::vector<std::size_t> kept;
};

// A directive's value replaced where it stands, as the in-place check reads it.
struct ValueReplacement {
    const NodeEntry* entry; // of the layout that checks it
    std::size_t begin;      // in the old text
    std::size_t end;
    std::size_t size;                       // of the new bytes
    const std::vector<std::string>* values; // what they must read as
    std::size_t write;                      // its write's index, for the moves
    ListRewrite* list;                      // null: written anew; else its spans go to the moves
};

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
        std::size_t entry; // in LevelLayout::Entries()
        std::size_t write; // in the writes
        bool array;        // the new value is an array
        // The new list's entries, when it was rewritten entry by entry, and how many of its
        // leading values the edit found unchanged.
        std::vector<EntrySpan> spans;
        std::size_t same = 0;
        std::vector<std::size_t> kept; // as ListRewrite::kept; empty when written anew
    };
    std::vector<Written> written;
};

// The offsets of one text. A parse builds it; afterwards only Move changes it, so that it says
// where things stand in the text it was built from or moved to, as a fresh parse would.
class LevelLayout {
public:
    // Building, by the parse, in file order.
    std::size_t AddEntry(std::string section, std::string name);
    void SetValues(std::size_t entry, std::size_t begin, bool array, bool inlineTable);
    void SetControls(std::size_t entry);
    void AddTable(SectionTable table);
    void AddHeader(std::size_t at) { headers_.push_back(at); }
    void AddValueStart(std::size_t at) { valueStarts_.push_back(at); }
    void SetCrLf(bool crlf) { crlf_ = crlf; }

    const std::vector<NodeEntry>& Entries() const { return entries_; }
    const std::vector<SectionTable>& Tables() const { return tables_; } // in file order
    // Whether the text holds a "\r\n" (an edit then writes its line breaks so); unknown once an
    // edit in place was made in a text that did.
    std::optional<bool> CrLf() const { return crlf_; }

    // The directive of `section` that gives values, letter case ignored; null for none.
    const NodeEntry* FindValues(std::string_view section, std::string_view name) const;
    std::size_t IndexOf(const NodeEntry& entry) const {
        return static_cast<std::size_t>(&entry - entries_.data());
    }

    // Where a new directive line of `table` (opened by a [header] line in `text`) goes: after the
    // line of its last value, or after its header when it has none; so a comment that stands
    // before the next header stays with that header.
    std::size_t InsertionPoint(std::string_view text, const SectionTable& table) const;
    // Just after the line on which the last header or value that starts before `offset` ends; 0
    // for none. What lies between belongs to what follows.
    std::size_t EndBefore(std::string_view text, std::size_t offset) const;

    // The entries of `entry`'s list (an array whose opening line in `text` ends at `headEnd`), one
    // a line, each string read as `old` value of the same index, relative to the list's start:
    // the kept spans when they fit the text, else found in it (into `scratch`). Null when the
    // list is laid out otherwise.
    const std::vector<EntrySpan>* ListEntries(const NodeEntry& entry, std::string_view text,
                                              std::size_t headEnd,
                                              const std::vector<std::string>& old,
                                              std::vector<EntrySpan>& scratch) const;

    // Finds and keeps the entries of every list of `document` written one entry a line in
    // `text` (the one this layout is of), as ListEntries would find them on the first save: the
    // load pays for them once instead of the first save.
    void KeepListEntries(std::string_view text, const LevelDocument& document);

    // Whether `edited`, which is `text` (the one this layout is of) with `replacements` made,
    // reads as `document` with the replaced values those of the replacements, judged without
    // parsing it; and how this layout moves to it. nullopt when that cannot be told so.
    std::optional<LayoutMoves> ReadInPlace(std::string_view text, std::string_view edited,
                                           const LevelDocument& document,
                                           std::vector<ValueReplacement> replacements) const;

    // This layout made that of the new text of `moves` (ReadInPlace's); the written entries'
    // spans are taken from `moves`.
    void Move(LayoutMoves& moves);

    // Whether this layout says what `fresh` (a parse of the same text) says: the same places for
    // the same things. Entry spans are not compared: a parse does not look for them, and the next
    // edit checks them against the text before it uses them.
    bool SameAs(const LevelLayout& fresh) const;

private:
    friend struct LayoutAccess; // for tests that break a layout on purpose

    std::vector<NodeEntry> entries_;
    std::vector<SectionTable> tables_;
    std::vector<std::size_t> headers_; // where each [header] table starts
    // Where each key's value starts, in every table, but for tables that are not inline.
    std::vector<std::size_t> valueStarts_;
    std::optional<bool> crlf_;
};

} // namespace levelfiles::detail
