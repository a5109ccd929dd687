// A list written one entry a line keeps where its entries stand in the layout a save leaves, so
// that the next save neither finds them again nor reads again the lines it keeps whole. Chains of
// edits made with those layouts must give exactly what edits of a fresh parse give.
#include "host/levelfiles/level_toml.h"
#include "host/levelfiles/toml_text.h"
#include "layout_access.h"

#include <gtest/gtest.h>
#include <random>

using namespace levelfiles;

namespace {

using Values = std::vector<std::string>;
using Writes = std::vector<DirectiveWrite>;

const Values pool = {"lib/a.ptf", "lib/b.ptf",   "C:\\parts\\c.ptf", "q\"uote.ptf", "日本.ptf",
                     "tab\there", "$HOME/p.ptf", "lib/B.PTF",        "it's.ptf",    "a]#b,c"};

// One entry's string in one of the forms TOML has, when `value` allows it.
std::string Literal(const std::string& value, std::mt19937& random) {
    const bool controls = value.find('\t') != std::string::npos;
    switch (random() % 5) {
    case 1:
        if (value.find('\'') == std::string::npos && !controls)
            return "'" + value + "'";
        break;
    case 2:
        if (value.find_first_of("\"\\") == std::string::npos && !controls)
            return "\"\"\"" + value + "\"\"\"";
        break;
    case 3:
        if (value.find('\'') == std::string::npos && !controls)
            return "'''" + value + "'''";
        break;
    case 4:
        // An escape where a plain byte would do: the bytes are not the value's.
        if (!value.empty() && value[0] == 'l')
            return "\"\\u006C" + detail::FormatTomlString(value).substr(2);
        break;
    default:
        break;
    }
    return detail::FormatTomlString(value);
}

std::string NewValue(std::mt19937& random, int& counter) {
    switch (random() % 6) {
    case 0:
        return pool[random() % pool.size()];
    case 1:
        return "bad\xff" + std::to_string(counter++); // not UTF-8: refused
    case 2:
        return "new \"" + std::to_string(counter++) + "\\";
    default:
        return "lib/new_" + std::to_string(counter++) + ".ptf";
    }
}

// A level file with two lists one entry a line, comments above and after entries, every string
// form, a last entry with or without its comma, in LF, CRLF or, for some entries, both (so that
// removing entries can remove the last CRLF).
std::string RandomFile(std::mt19937& random) {
    const auto breaks = random() % 4;
    const std::string eol = breaks == 0 ? "\r\n" : "\n";
    const bool mixed = breaks == 1;
    std::string text = "# generated" + eol + "[GLOBAL]" + eol + "merge_ppt = \"OFF\"" + eol;
    for (const char* name : {"ppt", "exclude_ppt"}) {
        text += std::string(name) + " = [" + (random() % 3 == 0 ? "  # in order" : "") + eol;
        const std::size_t count = 1 + random() % 6;
        const std::string indent = random() % 2 ? "    " : "\t";
        for (std::size_t i = 0; i < count; ++i) {
            if (random() % 4 == 0)
                text += indent + "# about the next one" + eol;
            text += indent + Literal(pool[random() % pool.size()], random);
            if (i + 1 < count || random() % 2)
                text += random() % 3 == 0 ? " ," : ",";
            if (random() % 3 == 0)
                text += "   # why";
            text += mixed && random() % 3 == 0 ? "\r\n" : eol;
        }
        if (random() % 4 == 0)
            text += indent + "# more to come" + eol;
        text += "]" + eol;
    }
    text += eol + "[TESSELLARIUM]" + eol + "mode = 'fast'" + eol;
    return text;
}

Values Changed(Values values, std::mt19937& random, int& counter) {
    const std::size_t at = values.empty() ? 0 : random() % values.size();
    switch (random() % 9) {
    case 0:
    case 1:
    case 2: // the common case
        values.push_back(NewValue(random, counter));
        break;
    case 3:
        if (!values.empty())
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    case 4:
        if (!values.empty()) {
            std::string moved = values[at];
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
            values.insert(values.begin() +
                              static_cast<std::ptrdiff_t>(random() % (values.size() + 1)),
                          moved);
        }
        break;
    case 5:
        if (!values.empty())
            values[at] = NewValue(random, counter);
        break;
    case 6:
        if (!values.empty())
            values.insert(values.begin(), values[at]);
        break;
    case 7:
        values = {NewValue(random, counter)};
        break;
    default:
        break; // written as it is
    }
    return values;
}

TEST(LevelEntrySpans, ChainsOfEditsWithTheKeptLayoutGiveWhatAFreshParseGives) {
    std::mt19937 random(20261219);
    int counter = 0;
    std::size_t kept = 0; // edits checked in place with every list's spans known
    for (int file = 0; file < 400; ++file) {
        std::string text = RandomFile(random);
        std::unique_ptr<detail::CheckedLevel> layout = detail::ParseAndCheck(text, "board.cpm");
        ASSERT_FALSE(layout->error) << layout->error->Message() << "\n" << text;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(text);
            Writes writes;
            const auto* ppt = layout->document.Find("GLOBAL", "ppt");
            const auto* exclude = layout->document.Find("GLOBAL", "exclude_ppt");
            ASSERT_TRUE(ppt && exclude);
            const auto what = random() % 10;
            if (what < 6 || what == 9)
                writes.push_back({"GLOBAL", "ppt", Changed(ppt->values, random, counter)});
            if (what >= 6)
                writes.push_back(
                    {"GLOBAL", "exclude_ppt", Changed(exclude->values, random, counter)});
            if (what == 8)
                writes.push_back({"GLOBAL", "merge_ppt", {random() % 2 ? "ON" : "OFF"}});
            if (what == 9 && random() % 4 == 0)
                writes.push_back({"TESSELLARIUM", "extra", {"x"}}); // parsed whole

            bool spansKnown = true;
            for (const detail::NodeEntry& entry : layout->layout.Entries())
                if (entry.name != "merge_ppt" && entry.name != "mode")
                    spansKnown = spansKnown && !entry.entrySpans.empty();
            std::unique_ptr<detail::CheckedLevel> next;
            const EditResult withKept =
                detail::EditCheckedText(text, "board.cpm", *layout, writes, &next);
            const EditResult fresh = EditLevelText(text, "board.cpm", writes);
            ASSERT_EQ(withKept.ok(), fresh.ok());
            if (!fresh.ok()) {
                EXPECT_EQ(withKept.error->Message(), fresh.error->Message());
                continue; // the layout stays, as a failed save leaves it
            }
            ASSERT_EQ(withKept.text, fresh.text);
            ASSERT_EQ(withKept.kinds, fresh.kinds);
            ASSERT_TRUE(next);
            const auto parsed = detail::ParseAndCheck(withKept.text, "board.cpm");
            ASSERT_FALSE(parsed->error);
            ASSERT_TRUE(SameContent(next->document, parsed->document));
            kept += spansKnown ? 1 : 0;
            text = withKept.text;
            layout = std::move(next);
        }
    }
    // The chains went through layouts that knew where every list's entries stand.
    EXPECT_GT(kept, 1000u);
}

// What a layout's spans must look like: one per value, from the line after the opening one, the
// kept ones moved with their lines, a new one on a line of its own.
TEST(LevelEntrySpans, TheSpansOfARewrittenListAreWhereItsEntriesStand) {
    const std::string text = "[GLOBAL]\n"
                             "ppt = [  # order\n"
                             "    # shipped\n"
                             "    \"lib/a.ptf\",  # main\n"
                             "    'lib/b.ptf'\n"
                             "]\n"
                             "merge_ppt = \"OFF\"\n";
    const auto loaded = detail::ParseAndCheck(text, "board.cpm");
    ASSERT_FALSE(loaded->error);
    std::unique_ptr<detail::CheckedLevel> layout;
    const EditResult edit = detail::EditCheckedText(
        text, "board.cpm", *loaded, {{"GLOBAL", "ppt", {"lib/b.ptf", "lib/new.ptf", "lib/a.ptf"}}},
        &layout);
    ASSERT_TRUE(edit.ok()) << edit.error->Message();
    ASSERT_EQ(edit.text, "[GLOBAL]\n"
                         "ppt = [  # order\n"
                         "    'lib/b.ptf',\n"
                         "    \"lib/new.ptf\",\n"
                         "    # shipped\n"
                         "    \"lib/a.ptf\",  # main\n"
                         "]\n"
                         "merge_ppt = \"OFF\"\n");
    ASSERT_TRUE(layout);
    const detail::NodeEntry* ppt = nullptr;
    for (const detail::NodeEntry& entry : layout->layout.Entries())
        if (entry.name == "ppt")
            ppt = &entry;
    ASSERT_TRUE(ppt);
    const std::string_view list = std::string_view(edit.text).substr(ppt->valuesBegin);
    struct Expected {
        const char* lines;
        const char* string;
        bool comma;
    };
    const Expected expected[] = {
        {"    'lib/b.ptf',\n", "'lib/b.ptf'", true},
        {"    \"lib/new.ptf\",\n", "\"lib/new.ptf\"", true},
        {"    # shipped\n    \"lib/a.ptf\",  # main\n", "\"lib/a.ptf\"", true}};
    ASSERT_EQ(ppt->entrySpans.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const detail::EntrySpan& span = ppt->entrySpans[i];
        EXPECT_EQ(list.substr(span.from, span.to - span.from), expected[i].lines) << i;
        const std::string_view string = expected[i].string;
        EXPECT_EQ(list.substr(span.valueEnd - string.size(), string.size()), string) << i;
        EXPECT_EQ(span.comma, expected[i].comma) << i;
    }
    // A list written anew, not entry by entry, has none.
    std::unique_ptr<detail::CheckedLevel> anew;
    ASSERT_TRUE(detail::EditCheckedText(edit.text, "board.cpm", *layout,
                                        {{"GLOBAL", "ppt", {"other"}}}, &anew)
                    .ok());
    for (const detail::NodeEntry& entry : anew->layout.Entries()) {
        if (entry.name == "ppt") {
            EXPECT_TRUE(entry.entrySpans.empty());
        }
    }
}

// Spans that no longer fit the text (as a broken layout would hold them) are not used: the
// entries are found again, and the edit is what it is with a fresh parse.
TEST(LevelEntrySpans, SpansThatDoNotFitTheTextAreFoundAgain) {
    const std::string text = "[GLOBAL]\nppt = [\n    \"lib/a.ptf\",\n    \"lib/b.ptf\",\n]\n";
    const auto loaded = detail::ParseAndCheck(text, "board.cpm");
    ASSERT_FALSE(loaded->error);
    std::unique_ptr<detail::CheckedLevel> layout;
    const Writes first = {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/b.ptf", "lib/c.ptf"}}};
    const EditResult edit = detail::EditCheckedText(text, "board.cpm", *loaded, first, &layout);
    ASSERT_TRUE(edit.ok());
    const detail::NodeEntry* ppt = &layout->layout.Entries().front();
    ASSERT_EQ(ppt->name, "ppt");
    ASSERT_EQ(ppt->entrySpans.size(), 3u);
    const Writes then = {{"GLOBAL", "ppt", {"lib/c.ptf", "lib/a.ptf", "lib/b.ptf", "lib/d.ptf"}}};
    const EditResult expected = EditLevelText(edit.text, "board.cpm", then);
    ASSERT_TRUE(expected.ok());
    for (int fault = 0; fault < 3; ++fault) {
        SCOPED_TRACE(fault);
        detail::CheckedLevel broken = *layout;
        std::vector<detail::EntrySpan>& spans =
            detail::LayoutAccess::Entries(broken.layout).front().entrySpans;
        if (fault == 0) {
            spans[1].valueEnd -= 2; // inside the string
        } else if (fault == 1) {
            spans[1].to -= 1; // before the line break
            spans[2].from -= 1;
        } else {
            for (detail::EntrySpan& span : spans) { // the list as it was one entry shorter
                span.from += 1;
                span.valueEnd += 1;
                span.to += 1;
            }
        }
        const EditResult edited = detail::EditCheckedText(edit.text, "board.cpm", broken, then);
        ASSERT_TRUE(edited.ok()) << edited.error->Message();
        EXPECT_EQ(edited.text, expected.text);
    }
}

// Kept content that does not fit its text (as a broken layout would hold it): an entry whose
// bytes are a kept value with a quote in it is not taken for that value, so the lines kept whole
// still read as what was written.
TEST(LevelEntrySpans, AKeptValueWithAQuoteIsNotMatchedByItsBytes) {
    const std::string text = "[GLOBAL]\nppt = [\n    \"a\" , \"b\",\n    \"c\",\n]\n";
    auto level = detail::ParseAndCheck(text, "board.cpm");
    ASSERT_FALSE(level->error);
    const Values tampered = {"a\" , \"b", "c"};
    for (LevelSection& section : level->document.sections)
        for (LevelEntry& entry : section.entries)
            if (entry.name == "ppt")
                entry.values = tampered;
    const Values written = {"a\" , \"b", "c", "d"};
    const EditResult edit =
        detail::EditCheckedText(text, "board.cpm", *level, {{"GLOBAL", "ppt", written}});
    ASSERT_TRUE(edit.ok()) << edit.error->Message();
    const LevelReadResult read = ReadLevelText(edit.text, "board.cpm");
    ASSERT_TRUE(read.ok()) << read.error->Message();
    EXPECT_EQ(read.document.Find("GLOBAL", "ppt")->values, written) << edit.text;
}

} // namespace

// The load keeps where the entries of a list written one entry a line stand, so that the first
// save finds them as later ones do; a list laid out otherwise keeps none and is read as before.
TEST(LevelEntrySpans, TheLoadKeepsTheEntriesOfListsWrittenOneALine) {
    struct Case {
        const char* name;
        const char* list; // the value of ppt, values "lib/a.ptf" and "lib/b.ptf"
        bool kept;
    };
    const Case cases[] = {
        {"one a line", "[\n    \"lib/a.ptf\",\n    'lib/b.ptf'\n]", true},
        {"comments and blank lines",
         "[  # order\n\n    # shipped\n    \"lib/a.ptf\",  # main\n"
         "    \"lib/b.ptf\",\n]",
         true},
        {"first entry on the opening line", "[\"lib/a.ptf\",\n    \"lib/b.ptf\"\n]", false},
        {"two on one line", "[\n    \"lib/a.ptf\", \"lib/b.ptf\"\n]", false},
        {"all on one line", "[\"lib/a.ptf\", \"lib/b.ptf\"]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string("[GLOBAL]\nppt = ") + c.list + "\nmerge_ppt = \"OFF\"\n";
        const auto level = detail::ParseAndCheck(text, "board.cpm");
        ASSERT_FALSE(level->error) << level->error->Message();
        level->layout.KeepListEntries(text, level->document);
        const detail::NodeEntry* ppt = level->layout.FindValues("GLOBAL", "ppt");
        ASSERT_TRUE(ppt);
        const Values old = {"lib/a.ptf", "lib/b.ptf"};
        // What a save finds in the text without kept spans, the same way the load looked.
        const auto fresh = detail::ParseAndCheck(text, "board.cpm");
        std::vector<detail::EntrySpan> scratch;
        const std::vector<detail::EntrySpan>* found =
            fresh->layout.ListEntries(*fresh->layout.FindValues("GLOBAL", "ppt"), text,
                                      detail::AfterLine(text, ppt->valuesBegin), old, scratch);
        if (!c.kept) {
            EXPECT_TRUE(ppt->entrySpans.empty());
            continue;
        }
        ASSERT_TRUE(found);
        ASSERT_EQ(ppt->entrySpans.size(), found->size());
        for (std::size_t i = 0; i < found->size(); ++i) {
            EXPECT_EQ(ppt->entrySpans[i].from, (*found)[i].from) << i;
            EXPECT_EQ(ppt->entrySpans[i].valueEnd, (*found)[i].valueEnd) << i;
            EXPECT_EQ(ppt->entrySpans[i].to, (*found)[i].to) << i;
            EXPECT_EQ(ppt->entrySpans[i].comma, (*found)[i].comma) << i;
        }
        // The first save uses them and writes what a save of a fresh parse writes.
        const Writes writes = {{"GLOBAL", "ppt", {"lib/b.ptf", "lib/new.ptf"}}};
        const EditResult kept = detail::EditCheckedText(text, "board.cpm", *level, writes);
        const EditResult plain = detail::EditCheckedText(text, "board.cpm", *fresh, writes);
        ASSERT_TRUE(kept.ok() && plain.ok());
        EXPECT_EQ(kept.text, plain.text);
    }
}
