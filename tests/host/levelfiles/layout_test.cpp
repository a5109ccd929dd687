// The layout kept from a parse, at its own interface: how its offsets move after an edit made in
// place (values that grow, shrink, lists with entries inserted and removed), each compared with
// a fresh parse of the edited text, and which replacements its in-place reading refuses.
#include "host/levelfiles/level_toml.h"
#include "host/levelfiles/toml_text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace levelfiles;
using detail::CheckedLevel;
using detail::EntrySpan;
using detail::LevelLayout;
using detail::NodeEntry;

namespace {

using Values = std::vector<std::string>;

const std::string file = R"(# Board project settings
INLINE = { a = "b", c = ["d"] }
[GLOBAL]
# the part tables in use
ppt = [
    "lib/a.ptf",  # main
    # the second one
    'lib/b.ptf',
    "lib/c.ptf"
]
merge_ppt = "OFF"
exclude_ppt = ["x.ptf"]

[GLOBAL.control]
ppt = "lock"

[TESSELLARIUM]
mode = "fast"   # or "slow"
tiles = ["p", "q"]
)";

std::unique_ptr<CheckedLevel> Parse(std::string_view text) {
    auto level = detail::ParseAndCheck(text, "board.cpm");
    EXPECT_FALSE(level->error) << level->error->Message() << "\n" << text;
    return level;
}

// Spans as text, so that a difference shows where.
std::string Describe(const std::vector<EntrySpan>& spans) {
    std::string out;
    for (const EntrySpan& span : spans)
        out += std::to_string(span.from) + "-" + std::to_string(span.valueEnd) + "-" +
               std::to_string(span.to) + (span.comma ? "," : "") + " ";
    return out;
}

// Every query the edit asks of `moved` (a layout moved to `text`) answered as by `fresh`, a parse
// of `text`; and the spans it kept are the ones the fresh layout finds in the text.
void ExpectAnswersAsFresh(const LevelLayout& moved, const CheckedLevel& fresh,
                          std::string_view text) {
    EXPECT_TRUE(moved.SameAs(fresh.layout));
    ASSERT_EQ(moved.Entries().size(), fresh.layout.Entries().size());
    ASSERT_EQ(moved.Tables().size(), fresh.layout.Tables().size());
    for (std::size_t i = 0; i < moved.Tables().size(); ++i) {
        const auto& table = fresh.layout.Tables()[i];
        EXPECT_EQ(moved.Tables()[i].begin, table.begin) << table.key;
        if (!table.isInline && text[table.begin] == '[') {
            EXPECT_EQ(moved.InsertionPoint(text, moved.Tables()[i]),
                      fresh.layout.InsertionPoint(text, table))
                << table.key;
        }
    }
    for (std::size_t i = 0; i < moved.Entries().size(); ++i) {
        const NodeEntry& entry = moved.Entries()[i];
        const NodeEntry& parsed = fresh.layout.Entries()[i];
        SCOPED_TRACE(entry.section + "." + entry.name);
        EXPECT_EQ(moved.FindValues(entry.section, entry.name) != nullptr, parsed.hasValues);
        if (!parsed.hasValues)
            continue;
        EXPECT_EQ(entry.valuesBegin, parsed.valuesBegin);
        EXPECT_EQ(entry.valuesArray, parsed.valuesArray);
        EXPECT_EQ(moved.EndBefore(text, entry.valuesBegin),
                  fresh.layout.EndBefore(text, parsed.valuesBegin));
        if (entry.entrySpans.empty())
            continue;
        const Values& values = fresh.document.Find(entry.section, entry.name)->values;
        const std::size_t headEnd = detail::AfterLine(text, entry.valuesBegin);
        std::vector<EntrySpan> unused;
        std::vector<EntrySpan> found;
        EXPECT_EQ(moved.ListEntries(entry, text, headEnd, values, unused), &entry.entrySpans)
            << "the kept spans fit the text";
        const std::vector<EntrySpan>* scanned =
            fresh.layout.ListEntries(parsed, text, headEnd, values, found);
        ASSERT_EQ(scanned, &found) << "a fresh parse knows no spans: they are found";
        EXPECT_EQ(Describe(entry.entrySpans), Describe(found));
    }
}

struct MoveCase {
    const char* name;
    std::vector<DirectiveWrite> writes;
    bool spansKept; // a list rewritten entry by entry keeps where its entries stand
};

// Edits checked in place move the layout; the moved one says what a fresh parse says.
TEST(LevelLayout, OffsetsMovedAfterAnEditAreThoseOfAFreshParse) {
    const std::vector<MoveCase> cases = {
        {"a string grows", {{"GLOBAL", "merge_ppt", {"a much longer value"}}}, false},
        {"a string shrinks", {{"TESSELLARIUM", "mode", {""}}}, false},
        {"a list entry inserted",
         {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/new.ptf", "lib/b.ptf", "lib/c.ptf"}}},
         true},
        {"a list entry removed", {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/c.ptf"}}}, true},
        {"the first entry removed with its comment",
         {{"GLOBAL", "ppt", {"lib/b.ptf", "lib/c.ptf"}}},
         true},
        {"an entry appended after the last, which gets a comma",
         {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/b.ptf", "lib/c.ptf", "lib/d.ptf"}}},
         true},
        {"entries reordered", {{"GLOBAL", "ppt", {"lib/c.ptf", "lib/a.ptf", "lib/b.ptf"}}}, true},
        {"a list on one line grows", {{"TESSELLARIUM", "tiles", {"p", "q", "r", "s"}}}, false},
        {"a list on one line shrinks to empty", {{"GLOBAL", "exclude_ppt", {}}}, false},
        {"a string becomes a list", {{"GLOBAL", "merge_ppt", {"ON", "OFF"}}}, false},
        {"a value of an inline table grows", {{"INLINE", "a", {"bbbbbbbb"}}}, false},
        {"one value grows and a later one shrinks",
         {{"GLOBAL", "merge_ppt", {"a much longer value"}}, {"TESSELLARIUM", "tiles", {"p"}}},
         false},
        {"a list shrinks and an earlier value grows",
         {{"GLOBAL", "ppt", {"lib/c.ptf"}}, {"INLINE", "c", {"d", "e", "f"}}},
         true},
    };
    for (const MoveCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto level = Parse(file);
        detail::LayoutMoves moves;
        std::unique_ptr<CheckedLevel> unused;
        const EditResult edit =
            detail::EditCheckedText(file, "board.cpm", *level, test.writes, &unused, &moves);
        ASSERT_TRUE(edit.ok()) << edit.error->Message();
        ASSERT_TRUE(moves.inPlace) << "checked in place";
        ASSERT_EQ(moves.written.size(), test.writes.size());
        CheckedLevel moved = *level;
        detail::MoveLayout(moved, moves, test.writes);
        const auto fresh = Parse(edit.text);
        SCOPED_TRACE(edit.text);
        EXPECT_TRUE(SameContent(moved.document, fresh->document));
        ExpectAnswersAsFresh(moved.layout, *fresh, edit.text);
        const NodeEntry* first =
            moved.layout.FindValues(test.writes[0].section, test.writes[0].directive);
        ASSERT_TRUE(first);
        EXPECT_EQ(!first->entrySpans.empty(), test.spansKept);
    }
}

// A long list written one entry a line, every tenth entry a case-only repeat of the one before,
// rewritten as a save after a load does (the repeats dropped) and as people edit it. The moved
// document holds exactly the written values, as a fresh parse of the new text reads them, whether
// the kept values moved in place or were assigned.
TEST(LevelLayout, AListsKeptValuesMoveToTheWrittenOnes) {
    Values old;
    for (int i = 0; i < 60; ++i)
        old.push_back(i % 10 == 9 ? "LIB/PARTS/GROUP_" + std::to_string(i - 1) + "/PART_TABLE.PTF"
                                  : "lib/parts/group_" + std::to_string(i) + "/part_table.ptf");
    std::string text = "[GLOBAL]\nppt = [\n";
    for (const std::string& value : old)
        text += "    \"" + value + "\",\n";
    text += "]\n";
    Values deduplicated;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (i % 10 != 9)
            deduplicated.push_back(old[i]);
    auto with = [](Values values, std::size_t at, const std::string& value) {
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), value);
        return values;
    };
    const std::string added = "lib/parts/added/a part table with a longer name.ptf";
    Values swapped = deduplicated;
    std::swap(swapped[3], swapped[40]);
    Values replaced = deduplicated;
    replaced[20] = added;
    const struct {
        const char* name;
        Values values;
    } cases[] = {
        {"the repeats dropped", deduplicated},
        {"the repeats dropped, one appended", with(deduplicated, deduplicated.size(), added)},
        {"the repeats dropped, one put first", with(deduplicated, 0, added)},
        {"the repeats dropped, one put between", with(deduplicated, 25, added)},
        {"the repeats dropped, one edited", replaced},
        {"the repeats dropped, two swapped", swapped},
        {"only the last entries kept", Values(old.end() - 5, old.end())},
        {"one appended, nothing dropped", with(old, old.size(), added)},
    };
    const auto level = Parse(text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DirectiveWrite> writes = {{"GLOBAL", "ppt", c.values}};
        detail::LayoutMoves moves;
        const EditResult edit =
            detail::EditCheckedText(text, "board.cpm", *level, writes, nullptr, &moves);
        ASSERT_TRUE(edit.ok()) << edit.error->Message();
        ASSERT_TRUE(moves.inPlace);
        CheckedLevel moved = *level;
        detail::MoveLayout(moved, moves, writes);
        const auto fresh = Parse(edit.text);
        ASSERT_TRUE(moved.document.Find("GLOBAL", "ppt"));
        EXPECT_EQ(moved.document.Find("GLOBAL", "ppt")->values, c.values);
        EXPECT_EQ(fresh->document.Find("GLOBAL", "ppt")->values, c.values);
        EXPECT_TRUE(SameContent(moved.document, fresh->document));
        ExpectAnswersAsFresh(moved.layout, *fresh, edit.text);
    }
}

// A text with "\r\n" line breaks may lose them all in an edit: the moved layout no longer says;
// one without them cannot gain any.
TEST(LevelLayout, WhetherTheTextHoldsCrLfIsKeptOnlyWhenAnEditCannotHaveChangedIt) {
    struct Case {
        const char* name;
        std::string eol;
        std::optional<bool> moved;
    };
    for (const Case& test : {Case{"line feeds", "\n", false}, Case{"crlf", "\r\n", std::nullopt}}) {
        SCOPED_TRACE(test.name);
        const std::string text = "[GLOBAL]" + test.eol + "merge_ppt = \"OFF\"" + test.eol;
        const auto level = Parse(text);
        EXPECT_EQ(level->layout.CrLf(), test.eol == "\r\n");
        detail::LayoutMoves moves;
        const std::vector<DirectiveWrite> writes = {{"GLOBAL", "merge_ppt", {"ON"}}};
        ASSERT_TRUE(
            detail::EditCheckedText(text, "board.cpm", *level, writes, nullptr, &moves).ok());
        ASSERT_TRUE(moves.inPlace);
        LevelLayout moved = level->layout;
        moved.Move(moves);
        EXPECT_EQ(moved.CrLf(), test.moved);
    }
}

struct Replace {
    std::string section;
    std::string directive;
    std::string bytes; // what replaces the value's text
    Values values;     // what they must read as
};

struct ReadCase {
    const char* name;
    std::vector<Replace> replacements;
    bool reads;
};

// The in-place reading, given values replaced where they stand: what reads as intended moves the
// layout to the fresh parse's; anything else is refused, so that the text is parsed whole.
TEST(LevelLayout, TheInPlaceReadingAcceptsOnlyValuesThatReadAsWritten) {
    const std::vector<ReadCase> cases = {
        {"a string grows", {{"GLOBAL", "merge_ppt", "\"ON and on\"", {"ON and on"}}}, true},
        {"a literal string shrinks", {{"TESSELLARIUM", "mode", "''", {""}}}, true},
        {"a string with escapes", {{"GLOBAL", "merge_ppt", R"("a\"b\u00e9")", {"a\"bé"}}}, true},
        {"a list with an entry inserted, laid over lines",
         {{"TESSELLARIUM", "tiles", "[\n  \"p\",  # one\n  \"x\",\n  'q',\n]", {"p", "x", "q"}}},
         true},
        {"a list with its entries removed", {{"GLOBAL", "ppt", "[ ]", {}}}, true},
        {"a list becomes a string", {{"GLOBAL", "exclude_ppt", "\"x.ptf\"", {"x.ptf"}}}, true},
        {"two values, the later first",
         {{"TESSELLARIUM", "tiles", "[]", {}}, {"GLOBAL", "merge_ppt", "\"ON\"", {"ON"}}},
         true},
        {"bytes that read as another value", {{"GLOBAL", "merge_ppt", "\"ON\"", {"OFF"}}}, false},
        {"bytes that run on past one value",
         {{"GLOBAL", "merge_ppt", "\"ON\", \"OFF\"", {"ON"}}},
         false},
        {"an unclosed list", {{"TESSELLARIUM", "tiles", "[\"p\"", {"p"}}}, false},
        {"bytes that are not a string", {{"TESSELLARIUM", "mode", "1", {"1"}}}, false},
        {"a line break in an inline table", {{"INLINE", "c", "[\n\"d\"]", {"d"}}}, false},
        {"the same value twice",
         {{"GLOBAL", "merge_ppt", "\"ON\"", {"ON"}}, {"GLOBAL", "merge_ppt", "\"ON\"", {"ON"}}},
         false},
    };
    const auto level = Parse(file);
    for (const ReadCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<detail::ValueReplacement> replacements;
        for (std::size_t i = 0; i < test.replacements.size(); ++i) {
            const Replace& replace = test.replacements[i];
            const NodeEntry* entry = level->layout.FindValues(replace.section, replace.directive);
            ASSERT_TRUE(entry);
            const std::size_t begin = entry->valuesBegin;
            replacements.push_back({entry, begin, detail::ValueEnd(file, begin),
                                    replace.bytes.size(), &replace.values, i, nullptr});
        }
        std::vector<detail::ValueReplacement> backwards = replacements;
        std::sort(backwards.begin(), backwards.end(),
                  [](const auto& a, const auto& b) { return a.begin > b.begin; });
        std::string edited = file;
        for (const auto& replacement : backwards)
            edited.replace(replacement.begin, replacement.end - replacement.begin,
                           test.replacements[replacement.write].bytes);
        SCOPED_TRACE(edited);
        std::optional<detail::LayoutMoves> moves =
            level->layout.ReadInPlace(file, edited, level->document, replacements);
        ASSERT_EQ(moves.has_value(), test.reads);
        if (!moves)
            continue;
        // Only a parse of the edited text says the same: the reading did not parse it.
        const auto fresh = Parse(edited);
        LevelLayout moved = level->layout;
        moved.Move(*moves);
        ExpectAnswersAsFresh(moved, *fresh, edited);
        for (const detail::LayoutMoves::Written& written : moves->written)
            EXPECT_EQ(written.array, test.replacements[written.write].bytes.front() == '[');
    }
}

} // namespace
