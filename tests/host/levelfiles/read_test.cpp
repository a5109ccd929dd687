/*
 * Checks how ReadLevelText turns TOML text into a level document or a refusal. A table of
 * malformed texts runs through one parameterized test, which compares path, line, column and a
 * part of the message. The other tests read valid texts and look entries up with Find, covering
 * the spellings of values and controls, control words without values, and texts without any
 * section. The texts are handed over in memory, and the path given with them is checked only as
 * part of errors.
 */
#include "host/levelfiles/level_document.h"

#include <gtest/gtest.h>

using namespace levelfiles;

namespace {

struct Malformed {
    const char* name;
    // A C string, so the rows about NUL spell it as a TOML escape; a real NUL byte would end the
    // text early.
    const char* text;
    uint32_t line;
    uint32_t column; // 0: not checked (the parser's own choice)
    const char* says;
};

// Lines and columns count from 1. For a wrong value the position is that of the value, not of its
// key: in "ppt = 5" the 5 stands in column 7. In a list it is the offending element, so 1.5 on the
// third line gives 3:3. A repeated directive is placed at its second occurrence, and a bad name at
// the name itself.
const Malformed malformedFiles[] = {
    {"unterminated_string", "[GLOBAL]\nppt = \"a.ptf\n", 2, 0, ""},
    {"missing_equals", "[GLOBAL]\n\nppt \"a\"\n", 3, 0, ""},
    {"same_key_twice", "[GLOBAL]\nppt = \"a\"\nppt = \"b\"\n", 3, 0, ""},
    {"invalid_utf8", "[GLOBAL]\nppt = \"\xff\"\n", 2, 0, ""},
    {"integer", "[GLOBAL]\nppt = 5\n", 2, 7, "directive 'ppt' in [GLOBAL] is an integer"},
    {"boolean", "[GLOBAL]\nmerge_ppt = true\n", 2, 13, "is a boolean"},
    {"date", "[GLOBAL]\nppt = 1979-05-27\n", 2, 7, "is a date"},
    {"number_in_array", "[GLOBAL]\nppt = [\"a\",\n  1.5]\n", 3, 3,
     "value 2 of directive 'ppt' in [GLOBAL] is a floating-point number"},
    {"array_in_array", "[GLOBAL]\nppt = [[\"a\"]]\n", 2, 8, "value 1 of directive 'ppt'"},
    {"inline_table_as_directive", "[GLOBAL]\nppt = { a = \"b\" }\n", 2, 7, "is a table"},
    {"table_as_directive", "[GLOBAL]\n[GLOBAL.ppt]\nx = \"a\"\n", 2, 1,
     "directive 'ppt' in [GLOBAL] is a table"},
    {"directive_outside_section", "# top\nppt = \"a\"\n", 2, 7,
     "'ppt' is a string outside any section"},
    {"array_of_tables", "[[GLOBAL]]\nppt = \"a\"\n", 1, 1, "[[GLOBAL]] is an array of tables"},
    {"control_not_a_table", "[GLOBAL]\ncontrol = \"lock\"\n", 2, 11,
     "'control' in [GLOBAL] is a string; it must be a table of control words"},
    {"control_word_number", "[GLOBAL.control]\nppt = 7\n", 2, 7,
     "control entry 'ppt' in [GLOBAL] is an integer"},
    {"directive_repeated_in_other_case", "[GLOBAL]\nppt = \"a\"\nPPT = \"b\"\n", 3, 7,
     "directive 'PPT' repeats 'ppt' in [GLOBAL]"},
    {"directive_repeated_across_sections", "[GLOBAL]\nppt = \"a\"\n[global]\nPpt = \"b\"\n", 4, 7,
     "repeats 'ppt'"},
    {"controls_repeated", "[GLOBAL.control]\nppt = \"lock\"\n[GLOBAL.Control]\nppt = \"lock\"\n", 4,
     7, "control words of 'ppt' repeat"},
    // The store's texts are C strings: a NUL would cut what the page and the host pass on.
    {"nul_in_a_value", "[GLOBAL]\nppt = \"a\\u0000b.ptf\"\n", 2, 7,
     "directive 'ppt' in [GLOBAL] holds U+0000 (NUL); values cannot hold it"},
    {"nul_in_a_list", "[GLOBAL]\nppt = [\"a.ptf\",\n  'b', \"\\u0000\"]\n", 3, 8,
     "value 3 of directive 'ppt' in [GLOBAL] holds U+0000 (NUL)"},
    {"nul_in_a_control_word", "[GLOBAL.control]\nppt = \"lock\\u0000\"\n", 2, 7,
     "control entry 'ppt' in [GLOBAL] holds U+0000 (NUL)"},
    {"nul_in_a_directive_name", "[GLOBAL]\n\"pp\\u0000t\" = \"a\"\n", 2, 1,
     "a directive's name holds U+0000 (NUL)"},
    {"nul_in_a_section_name", "[\"GLO\\u0000BAL\"]\nppt = \"a\"\n", 1, 2,
     "a section's name holds U+0000 (NUL)"},
};

class MalformedFile : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFile, IsRefusedWithItsPositionAndWhatIsWrong) {
    const Malformed& row = GetParam();
    const LevelReadResult read = ReadLevelText(row.text, "/p/board.cpm");
    ASSERT_FALSE(read.ok());
    // A refusal hands out nothing of the file, even when the sections before the error were in
    // order.
    EXPECT_TRUE(read.document.sections.empty());
    EXPECT_EQ(read.error->path, "/p/board.cpm");
    EXPECT_EQ(read.error->line, row.line);
    if (row.column != 0) {
        EXPECT_EQ(read.error->column, row.column);
    }
    EXPECT_NE(read.error->what.find(row.says), std::string::npos) << read.error->what;
    EXPECT_FALSE(read.error->what.empty());
    EXPECT_EQ(read.error->Message().rfind("/p/board.cpm:" + std::to_string(row.line) + ":", 0), 0u)
        << read.error->Message();
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, MalformedFile, ::testing::ValuesIn(malformedFiles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LevelRead, AcceptsEveryTomlSpellingOfSectionsValuesAndControls) {
    const char* text = R"(# installation defaults
[GLOBAL]
ppt = "one.ptf"                       # a single value
exclude_ppt = ['lit\eral', "b"]
include_ppt = []
merge_ppt = """
multi"""

[GLOBAL.control]
ppt = ["lock", "allow_user_cpm"]

[global]
use_library_ppt = "ON"
control.use_library_ppt = "lock"

[INLINE]
mode = 'x'
control = { mode = 'lock' }
)";
    const LevelReadResult read = ReadLevelText(text, "zel.cpm");
    ASSERT_TRUE(read.ok()) << read.error->Message();
    // The text has the headers [GLOBAL], [GLOBAL.control], [global] and [INLINE]. The control
    // table is no section of its own, and [global] joins GLOBAL, which keeps its first spelling.
    ASSERT_EQ(read.document.sections.size(), 2u);
    EXPECT_EQ(read.document.sections[0].name, "GLOBAL");
    EXPECT_EQ(read.document.sections[1].name, "INLINE");

    const LevelEntry* ppt = read.document.Find("global", "PPT");
    ASSERT_NE(ppt, nullptr);
    EXPECT_TRUE(ppt->definesValues);
    EXPECT_EQ(ppt->values, (std::vector<std::string>{"one.ptf"}));
    EXPECT_EQ(ppt->controls, (std::vector<std::string>{"lock", "allow_user_cpm"}));
    // Single quotes make a TOML literal string, so the backslash stays a plain character; the raw
    // C++ string passes it on untouched.
    EXPECT_EQ(read.document.Find("GLOBAL", "exclude_ppt")->values,
              (std::vector<std::string>{"lit\\eral", "b"}));
    // An empty list counts as given, which definesValues tells from a directive that has control
    // words alone.
    const LevelEntry* include = read.document.Find("GLOBAL", "include_ppt");
    EXPECT_TRUE(include->definesValues);
    EXPECT_TRUE(include->values.empty());
    // TOML drops a line break right after the opening triple quotes, so the value starts with the
    // word itself.
    EXPECT_EQ(read.document.Find("GLOBAL", "merge_ppt")->values,
              (std::vector<std::string>{"multi"}));
    EXPECT_FALSE(read.document.Find("GLOBAL", "merge_ppt")->hasControls);
    EXPECT_EQ(read.document.Find("GLOBAL", "use_library_ppt")->values,
              (std::vector<std::string>{"ON"}));
    EXPECT_EQ(read.document.Find("GLOBAL", "use_library_ppt")->controls,
              (std::vector<std::string>{"lock"}));
    const LevelEntry* mode = read.document.Find("INLINE", "mode");
    EXPECT_EQ(mode->values, (std::vector<std::string>{"x"}));
    EXPECT_EQ(mode->controls, (std::vector<std::string>{"lock"}));

    // Directives keep the order of the file, not toml++'s sorted order.
    std::vector<std::string> order;
    for (const LevelEntry& entry : read.document.sections[0].entries)
        order.push_back(entry.name);
    // The control tables add no entry of their own. Sorted by name, exclude_ppt would come first.
    EXPECT_EQ(order, (std::vector<std::string>{"ppt", "exclude_ppt", "include_ppt", "merge_ppt",
                                               "use_library_ppt"}));
}

// Find returns an entry here too, so a non-null result does not mean that the level gives values;
// callers have to look at definesValues.
TEST(LevelRead, ControlWordsAloneDoNotDefineValues) {
    const LevelReadResult read = ReadLevelText("[GLOBAL.control]\nppt = \"lock\"\n", "site.cpm");
    ASSERT_TRUE(read.ok());
    const LevelEntry* ppt = read.document.Find("GLOBAL", "ppt");
    ASSERT_NE(ppt, nullptr);
    EXPECT_FALSE(ppt->definesValues);
    EXPECT_TRUE(ppt->hasControls);
}

TEST(LevelRead, EmptyFileAndCommentsOnlyAreEmptyLevels) {
    // The last text is a UTF-8 byte order mark with nothing after it.
    for (const char* text : {"", "# nothing here\n\n", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(text);
        const LevelReadResult read = ReadLevelText(text, "user.cpm");
        ASSERT_TRUE(read.ok());
        EXPECT_TRUE(read.document.sections.empty());
    }
}

} // namespace
