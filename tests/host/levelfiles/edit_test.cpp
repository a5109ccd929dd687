/*
 * Checks that editing a TOML level file changes just the bytes of the directives written and
 * leaves comments, quoting, order and line breaks as they were. A test hands text and
 * DirectiveWrite rows to EditLevelText, mostly through Edit, and compares the whole resulting text
 * with one made by hand or by Replaced. The kinds in the result tell, write by write, whether a
 * value was rewritten, added, or added with a new section. Some results are read back with
 * ReadLevelText to show that the values survive. The helpers underneath, for formatting, UTF-8
 * checks and mapping positions to offsets, are tested directly.
 */
#include "host/levelfiles/level_edit.h"
#include "host/levelfiles/toml_text.h"

#include <gtest/gtest.h>

using namespace levelfiles;

namespace {

using Values = std::vector<std::string>;

// A project file as a person writes it: comments everywhere, a multi-line list, odd strings.
const std::string projectFile = R"(# Board project settings
# (kept by hand)

[GLOBAL]
# the part tables in use
ppt = [
  "lib/a.ptf",   # main
  'lib/b]#.ptf',
]
merge_ppt = "OFF"   # decided in review
exclude_ppt = ['x', "y\"]"] # tricky quoting

# options for the other tool
[TESSELLARIUM]
mode = """
fast"""

[GLOBAL.control]
ppt = "lock"
)";

// `from` must occur exactly once, or the expected text would be built from the wrong place. A
// missing `from` is reported first, and then replace throws std::out_of_range because its position
// is npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "ambiguous: " << from;
    return text.replace(at, from.size(), to);
}

// For edits meant to succeed: the error is dereferenced only when the check fails. The check does
// not stop the test, so a caller goes on with the failed result; tests of refusals call
// EditLevelText themselves.
EditResult Edit(const std::string& text, std::vector<DirectiveWrite> writes) {
    EditResult result = EditLevelText(text, "board.cpm", writes);
    EXPECT_TRUE(result.ok()) << result.error->Message();
    return result;
}

struct Rewrite {
    const char* name;
    DirectiveWrite write;
    const char* from; // the old value's text in projectFile
    const char* to;   // what stands there afterwards
};

// Each `from` must be unique in projectFile, quotes included, as Replaced demands. One value is
// written as a string, none or several as a list; a value that was a list stays one even with a
// single value, as exclude_ppt becomes ["z"]. The names become test names, so they may hold only
// letters, digits and underscores.
const Rewrite rewrites[] = {
    {"string_keeps_its_comment", {"GLOBAL", "merge_ppt", {"ON"}}, R"("OFF")", R"("ON")"},
    {"string_becomes_list", {"GLOBAL", "merge_ppt", {"ON", "OFF"}}, R"("OFF")", R"(["ON", "OFF"])"},
    {"list_with_tricky_strings", {"GLOBAL", "exclude_ppt", {"z"}}, R"(['x', "y\"]"])", R"(["z"])"},
    {"list_emptied", {"GLOBAL", "exclude_ppt", {}}, R"(['x', "y\"]"])", "[]"},
    {"multi_line_list_stays_multi_line",
     {"GLOBAL", "ppt", {"lib/c.ptf", "d.ptf"}},
     "[\n  \"lib/a.ptf\",   # main\n  'lib/b]#.ptf',\n]",
     "[\n    \"lib/c.ptf\",\n    \"d.ptf\",\n]"},
    {"multi_line_string", {"TESSELLARIUM", "mode", {"slow"}}, "\"\"\"\nfast\"\"\"", R"("slow")"},
    {"names_ignore_case", {"global", "MERGE_PPT", {"ON"}}, R"("OFF")", R"("ON")"},
};

class RewriteInPlace : public ::testing::TestWithParam<Rewrite> {};

TEST_P(RewriteInPlace, ChangesOnlyTheValue) {
    const Rewrite& row = GetParam();
    const EditResult edit = Edit(projectFile, {row.write});
    // Comparing the whole text, not just the new value, is what catches a lost comment or a
    // shifted blank elsewhere in the file.
    EXPECT_EQ(edit.text, Replaced(projectFile, row.from, row.to));
    EXPECT_EQ(edit.kinds, std::vector<WriteKind>{WriteKind::Rewritten});
}

INSTANTIATE_TEST_SUITE_P(Table, RewriteInPlace, ::testing::ValuesIn(rewrites),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LevelEdit, SeveralWritesInOneFileEachTouchOnlyTheirValue) {
    // The writes are deliberately not in file order: mode stands last in the file but is written
    // first. Values of different lengths would land in the wrong place if offsets were not kept
    // apart from earlier changes.
    const EditResult edit = Edit(projectFile, {{"TESSELLARIUM", "mode", {"m"}},
                                               {"GLOBAL", "merge_ppt", {"ON"}},
                                               {"GLOBAL", "exclude_ppt", {}}});
    std::string expected = Replaced(projectFile, "\"\"\"\nfast\"\"\"", R"("m")");
    expected = Replaced(expected, R"("OFF")", R"("ON")");
    expected = Replaced(expected, R"(['x', "y\"]"])", "[]");
    EXPECT_EQ(edit.text, expected);
}

TEST(LevelEdit, AddsToTheEndOfAnExistingSectionBeforeTheNextSectionsComment) {
    const EditResult edit = Edit(projectFile, {{"GLOBAL", "use_library_ppt", {"ON"}},
                                               {"GLOBAL", "include_ppt", {"p", "q"}}});
    // The new keys go right after the last key of the section, in the order of the writes. The
    // blank line and "# options for the other tool" stay below them, next to the section they
    // describe.
    EXPECT_EQ(edit.text, Replaced(projectFile, "# tricky quoting\n",
                                  "# tricky quoting\nuse_library_ppt = \"ON\"\n"
                                  "include_ppt = [\"p\", \"q\"]\n"));
    EXPECT_EQ(edit.kinds, (std::vector<WriteKind>{WriteKind::Added, WriteKind::Added}));
}

TEST(LevelEdit, AddsAMissingSectionAtTheEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A blank line separates the new section from what precedes it, except in an empty file. A
    // missing final line break is supplied first, and a file with CRLF breaks gets CRLF in the
    // added lines too.
    const Case cases[] = {
        {"after_a_file", projectFile, projectFile + "\n[NEWTOOL]\nopt = \"1\"\n"},
        {"after_a_file_without_final_newline", "[A]\nx = 'y'",
         "[A]\nx = 'y'\n\n[NEWTOOL]\nopt = \"1\"\n"},
        {"into_an_empty_file", "", "[NEWTOOL]\nopt = \"1\"\n"},
        {"keeps_crlf", "[A]\r\nx = 'y'\r\n", "[A]\r\nx = 'y'\r\n\r\n[NEWTOOL]\r\nopt = \"1\"\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const EditResult edit = Edit(row.text, {{"NEWTOOL", "opt", {"1"}}});
        EXPECT_EQ(edit.text, row.expected);
        EXPECT_EQ(edit.kinds, std::vector<WriteKind>{WriteKind::AddedWithSection});
    }
}

TEST(LevelEdit, AddsToASectionInItsOtherPlaces) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A header with nothing below it takes the key on the next line, even if that header is the
    // unended last line. [GLOBAL.control] alone is not a place for GLOBAL's own keys: put there,
    // ppt would become a control, so a separate [GLOBAL] header is added. Dotted control keys
    // under [GLOBAL] do count as its content, and the key follows them.
    const Case cases[] = {
        {"empty_section_last_line_without_newline", "[GLOBAL]", "[GLOBAL]\nppt = \"a\"\n"},
        {"empty_section_before_another", "[GLOBAL] # g\n[B]\n", "[GLOBAL] # g\nppt = \"a\"\n[B]\n"},
        {"only_controls_so_far", "[GLOBAL.control]\nppt = \"lock\"\n",
         "[GLOBAL.control]\nppt = \"lock\"\n\n[GLOBAL]\nppt = \"a\"\n"},
        {"after_dotted_controls", "[GLOBAL]\ncontrol.ppt = 'lock'\n\n[B]\n",
         "[GLOBAL]\ncontrol.ppt = 'lock'\nppt = \"a\"\n\n[B]\n"},
        {"crlf", "[GLOBAL]\r\nx = \"1\"\r\n", "[GLOBAL]\r\nx = \"1\"\r\nppt = \"a\"\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Edit(row.text, {{"GLOBAL", "ppt", {"a"}}}).text, row.expected);
    }
}

TEST(LevelEdit, RewritesInlineAndDottedValuesWhereTheyStand) {
    // Existing keys can be rewritten in these forms because just the value's bytes are replaced;
    // the braces, the neighbouring key and the comment are not touched. Adding a key to such a
    // section is refused, as the next test shows.
    EXPECT_EQ(Edit("GLOBAL = { ppt = [\"a\"], merge_ppt = 'OFF' } # inline\n",
                   {{"GLOBAL", "ppt", {"b", "c"}}})
                  .text,
              "GLOBAL = { ppt = [\"b\", \"c\"], merge_ppt = 'OFF' } # inline\n");
    EXPECT_EQ(Edit("GLOBAL.ppt = 'a' # dotted\n", {{"GLOBAL", "ppt", {"b"}}}).text,
              "GLOBAL.ppt = \"b\" # dotted\n");
}

TEST(LevelEdit, RefusesWhatItCannotWriteSafely) {
    struct Case {
        const char* name;
        std::string text;
        DirectiveWrite write;
        uint32_t line;
        const char* says;
    };
    const Case cases[] = {
        {"inline_section_needs_a_new_key",
         "GLOBAL = { ppt = 'a' }\n",
         {"GLOBAL", "merge_ppt", {"ON"}},
         1,
         "written inline or with dotted keys"},
        {"dotted_section_needs_a_new_key",
         "GLOBAL.ppt = 'a'\n",
         {"global", "merge_ppt", {"ON"}},
         1,
         "give it its own [GLOBAL] header"},
        {"value_not_utf8", "", {"GLOBAL", "ppt", {"a\xff"}}, 0, "not valid UTF-8"},
        {"name_not_utf8", "", {"GLOBAL", "p\xc3", {"a"}}, 0, "not valid UTF-8"},
        {"reserved_name", "", {"GLOBAL", "Control", {"a"}}, 0, "kept for control words"},
        {"malformed_file", "[GLOBAL]\nppt = 3\n", {"GLOBAL", "ppt", {"a"}}, 2, "integer"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const EditResult edit = EditLevelText(row.text, "board.cpm", {row.write});
        ASSERT_FALSE(edit.ok());
        EXPECT_EQ(edit.error->line, row.line);
        EXPECT_NE(edit.error->what.find(row.says), std::string::npos) << edit.error->what;
        // A refused edit gives no text at all, so a caller cannot store a half-edited file by
        // mistake.
        EXPECT_TRUE(edit.text.empty());
    }
}

TEST(LevelEdit, ValuesAndNamesSurviveRaw) {
    // Picked to break naive quoting: quotes, backslashes, control characters, a line break, an
    // empty value, triple quotes, and text that looks like a comment or a list end. Dollar forms
    // must come back unexpanded.
    const Values values = {
        "say \"hi\"",      "C:\\parts\\x.ptf", "$HOME/x",       "${ZEL_INST_DIR}/p",
        "日本語/ä.ptf",    "tab\there",        "two\nlines",    "",
        "del\x7f nul\x01", "'single'",         "\"\"\" triple", "# not a comment ]"};
    // The third write needs both its section and its key quoted: one has a blank, the other a dot
    // that would otherwise split it into two keys.
    const std::vector<DirectiveWrite> writes = {{"GLOBAL", "ppt", values},
                                                {"GLOBAL", "one", {values[0]}},
                                                {"part tables", "a.b \"c\"", {"x"}}};
    // The empty start makes each write an addition; projectFile makes the first one a rewrite of a
    // multi-line list while the others add.
    for (const std::string& start : {std::string(), projectFile}) {
        SCOPED_TRACE(start.empty() ? "new file" : "existing file");
        const EditResult edit = Edit(start, writes);
        const LevelReadResult read = ReadLevelText(edit.text, "board.cpm");
        ASSERT_TRUE(read.ok()) << read.error->Message() << "\n" << edit.text;
        EXPECT_EQ(read.document.Find("GLOBAL", "ppt")->values, values);
        EXPECT_EQ(read.document.Find("GLOBAL", "one")->values, Values{values[0]});
        ASSERT_NE(read.document.Find("part tables", "a.b \"c\""), nullptr) << edit.text;
        EXPECT_EQ(read.document.Find("part tables", "a.b \"c\"")->values, Values{"x"});
    }
}

// A list written one entry a line is rewritten entry by entry: untouched entries keep their
// lines and comments, wherever they move, and a value in the place of a removed one (that entry
// edited) takes its line and comments.
TEST(LevelEdit, AListOneEntryALineKeepsTheLinesOfItsUntouchedEntries) {
    // The last entry has no trailing comma and a comment line follows it, so an append must add
    // the comma to the old line and still stay above "# more to come".
    const std::string file = "[GLOBAL]\n"
                             "ppt = [  # in search order\n"
                             "    # shipped with the installation\n"
                             "    \"$ZEL_INST_DIR/share/parts/standard.ptf\",  # standard\n"
                             "    \"lib/a.ptf\",   # main\n"
                             "    'lib/b.ptf'\n"
                             "    # more to come\n"
                             "]\n"
                             "merge_ppt = \"OFF\"\n";
    const std::string standard = "$ZEL_INST_DIR/share/parts/standard.ptf";
    const std::string standardLines =
        "    # shipped with the installation\n    \"$ZEL_INST_DIR/share/parts/standard.ptf\",  "
        "# standard\n";
    const std::string head = "[GLOBAL]\nppt = [  # in search order\n";
    const std::string tail = "    # more to come\n]\nmerge_ppt = \"OFF\"\n";
    struct Case {
        const char* name;
        Values values;
        std::string expected;
    };
    // Unchanged values are matched first and carry their lines along. In "one_replaced" lib/a.ptf
    // is gone between two kept entries, so lib/c.ptf takes its line and "# main". In
    // "replaced_past_a_move" lib/c.ptf stands between two moved entries, so it gets a bare line.
    // In "twice" the old entry serves just the first copy; the second takes the line of lib/b.ptf
    // and with it the missing comma.
    const Case cases[] = {
        {"appended",
         {standard, "lib/a.ptf", "lib/b.ptf", "new.ptf"},
         head + standardLines +
             "    \"lib/a.ptf\",   # main\n    'lib/b.ptf',\n    \"new.ptf\",\n" + tail},
        {"removed", {standard, "lib/b.ptf"}, head + standardLines + "    'lib/b.ptf'\n" + tail},
        {"moved",
         {"lib/b.ptf", standard, "lib/a.ptf"},
         head + "    'lib/b.ptf',\n" + standardLines + "    \"lib/a.ptf\",   # main\n" + tail},
        {"one_replaced",
         {standard, "lib/c.ptf", "lib/b.ptf"},
         head + standardLines + "    \"lib/c.ptf\",   # main\n    'lib/b.ptf'\n" + tail},
        {"first_replaced",
         {"$ZEL_INST_DIR/share/parts/standard_v2.ptf", "lib/a.ptf", "lib/b.ptf"},
         head +
             "    # shipped with the installation\n"
             "    \"$ZEL_INST_DIR/share/parts/standard_v2.ptf\",  # standard\n"
             "    \"lib/a.ptf\",   # main\n    'lib/b.ptf'\n" +
             tail},
        {"last_replaced_then_appended",
         {standard, "lib/a.ptf", "lib/c.ptf", "new.ptf"},
         head + standardLines +
             "    \"lib/a.ptf\",   # main\n    \"lib/c.ptf\",\n    \"new.ptf\",\n" + tail},
        {"replaced_past_a_move",
         {"lib/b.ptf", "lib/c.ptf", "lib/a.ptf"},
         head + "    'lib/b.ptf',\n    \"lib/c.ptf\",\n    \"lib/a.ptf\",   # main\n" + tail},
        {"twice",
         {"lib/a.ptf", "lib/a.ptf"},
         head + "    \"lib/a.ptf\",   # main\n    \"lib/a.ptf\"\n" + tail},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const EditResult edit = Edit(file, {{"GLOBAL", "ppt", test.values}});
        EXPECT_EQ(edit.text, test.expected);
    }

    // Two entries on one line: the list is written anew, one entry a line.
    const std::string packed = "[GLOBAL]\nppt = [\n  \"a\", \"b\",  # pair\n]\n";
    // With two entries on a line the comment belongs to neither alone, so "# pair" is dropped
    // along with the old layout.
    EXPECT_EQ(Edit(packed, {{"GLOBAL", "ppt", {"a", "b", "c"}}}).text,
              "[GLOBAL]\nppt = [\n    \"a\",\n    \"b\",\n    \"c\",\n]\n");
}

TEST(LevelEdit, FormatsStringsAndKeys) {
    using detail::FormatTomlKey;
    using detail::FormatTomlString;
    using detail::IsValidUtf8;
    EXPECT_EQ(FormatTomlString("a\"b\\c\x1f"), R"("a\"b\\c\u001F")");
    EXPECT_EQ(FormatTomlKey("exclude_ppt-2"), "exclude_ppt-2");
    EXPECT_EQ(FormatTomlKey("a.b"), R"("a.b")");
    EXPECT_EQ(FormatTomlKey(""), R"("")");
    EXPECT_TRUE(IsValidUtf8("日本"));
    // In order: an overlong form of "/", the surrogate U+D800, U+110000, which is past the last
    // code point, and a three-byte sequence cut after two bytes.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x97"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

// Printable ASCII but the quote and the backslash, at every place of short and long texts (read
// eight bytes at a time and then one by one).
TEST(LevelEdit, PlainAsciiIsPrintableAsciiWithoutQuoteOrBackslash) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool plain = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
        // Sizes 1 and 7 never fill a group of eight, 8 fills one exactly, and 9 and 17 leave a
        // single byte after one or two groups. Moving the odd byte through each position covers
        // both ways of reading and the border between them.
        for (const std::size_t size :
             {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{17}}) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string text(size, 'a');
                text[at] = static_cast<char>(byte);
                EXPECT_EQ(detail::IsPlainAscii(text), plain) << byte << " at " << at;
            }
        }
    }
    EXPECT_TRUE(detail::IsPlainAscii(""));
}

// Every code point's line and column, as toml++ counts them, maps back to its byte offset,
// whatever the line breaks, a byte order mark or a last line without a break.
TEST(LevelEdit, TextMapGivesTheOffsetOfEveryLineAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        bool crlf;
    };
    // A single CRLF anywhere makes HasCrLf true, even when other lines end in a bare line feed.
    for (const Case& test : {
             Case{"empty", "", false},
             Case{"one_line_unended", "a = 'b'", false},
             Case{"line_feeds", "[A]\nx = 'y'\n\n", false},
             Case{"crlf", "[A]\r\nx = 'y'\r\n", true},
             Case{"crlf_on_a_later_line_only", "[A]\nx = 1\r\ny = 2", true},
             Case{"carriage_return_at_the_start", "\r\n\n", true},
             Case{"byte_order_mark", "\xEF\xBB\xBF[A]\nx = 'y'\n", false},
             Case{"beyond_ascii", "[A]\nx = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82'\n\xC3\xA9",
                  false},
             Case{"long_lines", std::string(300, 'a') + "\n" + std::string(70, 'b') + "\r\n", true},
         }) {
        SCOPED_TRACE(test.name);
        const detail::TextMap map(test.text);
        EXPECT_EQ(map.HasCrLf(), test.crlf);
        const std::size_t bom = test.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        for (std::size_t offset = bom; offset <= test.text.size(); ++offset) {
            if (offset < test.text.size() &&
                (static_cast<unsigned char>(test.text[offset]) & 0xC0) == 0x80)
                continue;
            const auto [line, column] = detail::LineAndColumn(test.text, offset);
            EXPECT_EQ(map.Offset(line, column), offset) << line << ':' << column;
        }
        EXPECT_EQ(map.Offset(0, 1), test.text.size());
    }
}

// Kept entries are read against the kept content in every string form, and keep their form.
TEST(LevelEdit, AListOneEntryALineReadsEveryStringForm) {
    const std::string file = R"([GLOBAL]
ppt = [
    "lib/\u0041.ptf",
    'C:\raw\b.ptf',
    """multi""",
    '''lit''',
    "plain",
]
)";
    const EditResult edit =
        Edit(file,
             {{"GLOBAL", "ppt", {"lib/A.ptf", R"(C:\raw\b.ptf)", "multi", "lit", "plain", "new"}}});
    ASSERT_TRUE(edit.ok()) << edit.error->Message();
    // Cutting the last two bytes removes the closing bracket and its line break, which puts the
    // appended entry just before them.
    EXPECT_EQ(edit.text, file.substr(0, file.size() - 2) + "    \"new\",\n]\n");
    // An entry whose bytes are the value's but that reads otherwise is not kept.
    const EditResult other = Edit(file, {{"GLOBAL", "ppt", {R"(lib/\u0041.ptf)", "plain"}}});
    ASSERT_TRUE(other.ok()) << other.error->Message();
    // The value has a real backslash, while the old entry reads as lib/A.ptf. Keeping that line
    // would silently change the value, so it is written anew with the backslash doubled, and the
    // read below confirms it.
    EXPECT_NE(other.text.find(R"("lib/\\u0041.ptf")"), std::string::npos) << other.text;
    const LevelReadResult read = ReadLevelText(other.text, "board.cpm");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.document.Find("GLOBAL", "ppt")->values, (Values{R"(lib/\u0041.ptf)", "plain"}));
}

// One directive written twice in one edit (its name in another letter case, say): the later
// write stands, and every other byte stays.
TEST(LevelEdit, ADirectiveWrittenTwiceTakesTheLaterWrite) {
    const std::string text =
        "[GLOBAL]\nppt = [\n    \"a\",  # first\n    \"b\",\n]\nmerge_ppt = \"OFF\"\n";
    // Both writes are answered with a kind, though only the second one leaves its value in the
    // text.
    const EditResult value =
        Edit(text, {{"GLOBAL", "merge_ppt", {"ON"}}, {"GLOBAL", "merge_ppt", {"OFF", "x"}}});
    EXPECT_EQ(value.text, Replaced(text, "merge_ppt = \"OFF\"", "merge_ppt = [\"OFF\", \"x\"]"));
    EXPECT_EQ(value.kinds, (std::vector<WriteKind>{WriteKind::Rewritten, WriteKind::Rewritten}));

    // PPT and ppt name the same directive, so the second write replaces the first whole: "c"
    // leaves no trace, and "a" keeps its comment when it moves below "b".
    const EditResult list =
        Edit(text, {{"GLOBAL", "ppt", {"a", "b", "c"}}, {"GLOBAL", "PPT", {"b", "a"}}});
    EXPECT_EQ(list.text, Replaced(text, "    \"a\",  # first\n    \"b\",\n",
                                  "    \"b\",\n    \"a\",  # first\n"));
}

} // namespace
