// A value replaced where it stands is checked and laid out without parsing the whole new text:
// the layout it gives must serve the next edit exactly as a fresh parse of the new text would,
// and a replacement that does not read as intended still fails the check.
#include "host/levelfiles/level_toml.h"
#include "layout_access.h"

#include <gtest/gtest.h>

using namespace levelfiles;

namespace {

using Writes = std::vector<DirectiveWrite>;

const std::string file = R"(# Board project settings
INLINE = { a = "b", c = ["d"] }
[GLOBAL]
# the part tables in use
ppt = [
  "lib/a.ptf",   # main
  'lib/b]#.ptf',
  """lib/c.ptf""",
  "lib/\u0064.ptf",
]
merge_ppt = "OFF"   # decided in review
exclude_ppt = ['x', "y\"]"] # tricky quoting

[TESSELLARIUM]
mode = """
fast"""
[GLOBAL.control]
ppt = "lock"

[OTHER.control]
only = "lock"
)";

struct Case {
    const char* name;
    Writes first; // replaced in place
    Writes then;  // edited with the layout the first edit gave
};

const Case cases[] = {
    {"longer_list_then_later_value",
     {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/new.ptf", "lib/b]#.ptf", "lib/c.ptf", "lib/d.ptf"}}},
     {{"GLOBAL", "exclude_ppt", {"z"}}, {"TESSELLARIUM", "mode", {"slow"}}}},
    {"shorter_list_then_additions",
     {{"GLOBAL", "ppt", {"lib/d.ptf"}}},
     {{"GLOBAL", "new_one", {"n"}}, {"TESSELLARIUM", "extra", {"e"}}, {"OTHER", "only", {"v"}}}},
    {"two_values_then_a_new_section",
     {{"GLOBAL", "merge_ppt", {"ON", "a much longer value"}}, {"TESSELLARIUM", "mode", {}}},
     {{"NEW", "x", {"1"}}, {"GLOBAL", "ppt", {"lib/c.ptf"}}}},
    {"escapes_and_unicode",
     {{"GLOBAL", "exclude_ppt", {"q\"uote", "back\\slash", "日本", "tab\there"}}},
     {{"GLOBAL", "exclude_ppt", {"日本", "plain"}}, {"GLOBAL", "merge_ppt", {"ON"}}}},
    {"inside_an_inline_table",
     {{"INLINE", "a", {"longer", "list"}}, {"INLINE", "c", {}}},
     {{"GLOBAL", "merge_ppt", {"ON"}}, {"INLINE", "a", {"c"}}}},
    {"appended_keeping_every_entry_then_reordered",
     {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/b]#.ptf", "lib/c.ptf", "lib/d.ptf", "lib/e.ptf"}}},
     {{"GLOBAL", "ppt", {"lib/e.ptf", "lib/a.ptf", "lib/d.ptf"}}, {"GLOBAL", "merge_ppt", {"ON"}}}},
    {"empty_list_then_filled",
     {{"GLOBAL", "ppt", {}}},
     {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/b.ptf"}}}},
};

TEST(LevelInPlace, TheLayoutOfAnEditServesTheNextEditAsAFreshParseWould) {
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto loaded = detail::ParseAndCheck(file, "board.cpm");
        ASSERT_FALSE(loaded->error) << loaded->error->Message();
        std::unique_ptr<detail::CheckedLevel> kept;
        const std::size_t parses = detail::ParseCount();
        const EditResult first =
            detail::EditCheckedText(file, "board.cpm", *loaded, test.first, &kept);
        ASSERT_TRUE(first.ok()) << first.error->Message();
        EXPECT_EQ(detail::ParseCount(), parses) << "checked in place";
        ASSERT_TRUE(kept);

        const auto fresh = detail::ParseAndCheck(first.text, "board.cpm");
        ASSERT_FALSE(fresh->error) << fresh->error->Message();
        EXPECT_TRUE(SameContent(kept->document, fresh->document));
        for (const DirectiveWrite& write : test.then) {
            const auto keptSource =
                detail::FindValueSource(*kept, first.text, write.section, write.directive);
            const auto freshSource =
                detail::FindValueSource(*fresh, first.text, write.section, write.directive);
            ASSERT_EQ(keptSource.has_value(), freshSource.has_value()) << write.directive;
            if (keptSource) {
                EXPECT_EQ(keptSource->text, freshSource->text);
                EXPECT_EQ(keptSource->line, freshSource->line);
                EXPECT_EQ(keptSource->column, freshSource->column);
            }
        }
        const EditResult withKept =
            detail::EditCheckedText(first.text, "board.cpm", *kept, test.then);
        const EditResult withFresh =
            detail::EditCheckedText(first.text, "board.cpm", *fresh, test.then);
        ASSERT_TRUE(withFresh.ok()) << withFresh.error->Message();
        ASSERT_TRUE(withKept.ok()) << withKept.error->Message();
        EXPECT_EQ(withKept.text, withFresh.text);
        EXPECT_EQ(withKept.kinds, withFresh.kinds);
    }
}

// The kept layout says where values stand; one that no longer fits its text (as a broken edit
// would leave it) makes the check parse the whole text, which refuses what does not read back.
TEST(LevelInPlace, AValueThatDoesNotReadBackAsWrittenIsRefused) {
    const std::string text = "[GLOBAL]\nppt = \"a\"\nmerge_ppt = \"OFF\"\n";
    auto level = detail::ParseAndCheck(text, "board.cpm");
    ASSERT_FALSE(level->error);
    // Point ppt's values into the middle of its string: the edit would leave "a"" behind.
    for (detail::NodeEntry& entry : detail::LayoutAccess::Entries(level->layout))
        if (entry.name == "ppt")
            entry.valuesBegin += 1;
    const std::size_t parses = detail::ParseCount();
    const EditResult edit =
        detail::EditCheckedText(text, "board.cpm", *level, {{"GLOBAL", "ppt", {"b"}}});
    EXPECT_EQ(detail::ParseCount() - parses, 1u) << "the whole text was parsed";
    ASSERT_FALSE(edit.ok());
    EXPECT_NE(edit.error->what.find("would not read back as intended"), std::string::npos)
        << edit.error->what;
    EXPECT_TRUE(edit.text.empty());
}

} // namespace
