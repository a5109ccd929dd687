// The parse-back switch: every edit the in-place check accepts is also parsed whole by toml++
// and compared with the intended content and layout; a disagreement refuses the save.
#include "host/levelfiles/level_toml.h"
#include "layout_access.h"
#include "level_fixture.h"

#include <gtest/gtest.h>

using namespace levelfiles;

namespace {

using Writes = std::vector<DirectiveWrite>;

// Sets the switch for one test and puts back what it was (the sanitizer suite runs with it on).
class ParseBackSwitch {
public:
    explicit ParseBackSwitch(bool on) : was_(detail::SaveParseBack()) {
        detail::SetSaveParseBack(on);
    }
    ~ParseBackSwitch() {
        detail::SetSaveParseBack(was_);
        detail::SetParseBackHook(nullptr);
    }
    ParseBackSwitch(const ParseBackSwitch&) = delete;
    ParseBackSwitch& operator=(const ParseBackSwitch&) = delete;

private:
    bool was_;
};

const std::string file = R"(# board
INLINE = { a = "b" }
[GLOBAL]
ppt = [
  "lib/a.ptf",   # main
  "lib/b.ptf",
]
merge_ppt = "OFF"   # decided in review
)";

// Makes the written "ON" read as "NO": still valid TOML of the same shape, which only a parse of
// the new text can tell from what was intended.
void Swap(std::string& edited) {
    const std::size_t at = edited.find("\"ON\"");
    if (at != std::string::npos)
        edited.replace(at + 1, 2, "NO");
}

// Edits that the in-place check takes, each made twice in a row with the layout the first gave.
TEST(LevelParseBack, EachEditCheckedInPlaceIsParsedWholeWhenSwitchedOn) {
    struct Case {
        const char* name;
        Writes first;
        Writes then;
    };
    const Case cases[] = {
        {"one_value", {{"GLOBAL", "merge_ppt", {"ON"}}}, {{"GLOBAL", "merge_ppt", {"a", "b"}}}},
        {"list_entry_by_entry",
         {{"GLOBAL", "ppt", {"lib/a.ptf", "lib/new.ptf", "lib/b.ptf"}}},
         {{"GLOBAL", "ppt", {"lib/b.ptf", "lib/a.ptf"}}, {"GLOBAL", "merge_ppt", {}}}},
        {"inline_table", {{"INLINE", "a", {"c", "d"}}}, {{"INLINE", "a", {}}}},
    };
    const ParseBackSwitch on(true);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto loaded = detail::ParseAndCheck(file, "board.cpm");
        ASSERT_FALSE(loaded->error);
        std::string text = file;
        std::unique_ptr<detail::CheckedLevel> kept;
        for (const Writes* writes : {&test.first, &test.then}) {
            const std::size_t parses = detail::ParseCount();
            const std::size_t checks = detail::ParseBackCount();
            const detail::CheckedLevel& layout = kept ? *kept : *loaded;
            std::unique_ptr<detail::CheckedLevel> next;
            const EditResult edit =
                detail::EditCheckedText(text, "board.cpm", layout, *writes, &next);
            ASSERT_TRUE(edit.ok()) << edit.error->Message();
            EXPECT_EQ(detail::ParseCount(), parses) << "still checked in place";
            EXPECT_EQ(detail::ParseBackCount() - checks, 1u);
            text = edit.text;
            kept = std::move(next);
        }
    }
}

TEST(LevelParseBack, ADisagreementTheInPlaceCheckMissedRefusesTheEdit) {
    const auto loaded = detail::ParseAndCheck(file, "board.cpm");
    ASSERT_FALSE(loaded->error);
    const Writes writes = {{"GLOBAL", "merge_ppt", {"ON"}}};
    {
        // Off, the planted change goes unseen: the hook is not even called.
        const ParseBackSwitch off(false);
        detail::SetParseBackHook(Swap);
        const std::size_t checks = detail::ParseBackCount();
        const EditResult edit = detail::EditCheckedText(file, "board.cpm", *loaded, writes);
        ASSERT_TRUE(edit.ok());
        EXPECT_NE(edit.text.find("\"ON\""), std::string::npos);
        EXPECT_EQ(detail::ParseBackCount(), checks);
    }
    const ParseBackSwitch on(true);
    detail::SetParseBackHook(Swap);
    const EditResult edit = detail::EditCheckedText(file, "board.cpm", *loaded, writes);
    ASSERT_FALSE(edit.ok());
    EXPECT_EQ(edit.error->Message(),
              "board.cpm: the edited file would not read back as intended; nothing was written");
    EXPECT_TRUE(edit.text.empty());
    EXPECT_TRUE(edit.kinds.empty());
}

// A layout that no longer says where the text's places are is caught too, though the content
// reads as intended.
TEST(LevelParseBack, ALayoutThatWouldMoveUnsoundlyRefusesTheEdit) {
    const ParseBackSwitch on(true);
    auto loaded = detail::ParseAndCheck(file, "board.cpm");
    ASSERT_FALSE(loaded->error);
    // A header one byte off: the in-place check never reads it, the next edit would.
    std::vector<std::size_t>& headers = detail::LayoutAccess::Headers(loaded->layout);
    ASSERT_FALSE(headers.empty());
    ++headers.front();
    const EditResult edit =
        detail::EditCheckedText(file, "board.cpm", *loaded, {{"GLOBAL", "merge_ppt", {"ON"}}});
    ASSERT_FALSE(edit.ok());
    EXPECT_EQ(edit.error->Message(),
              "board.cpm: the edited file would not read back as intended (its layout moved "
              "unsoundly); nothing was written");
}

class LevelParseBackSave : public LevelFilesTest {};

// Through the save: the file keeps its old text, the marks stay, and saving again (without the
// planted change) writes it.
TEST_F(LevelParseBackSave, ARefusedParseBackLeavesTheFileAndTheMarks) {
    Write(LevelProject, file);
    SetupContext context;
    LoadResult load = LoadLevelFiles(context, paths);
    ASSERT_TRUE(load.ok()) << Describe(load.errors);
    ASSERT_EQ(context.project.SelectProgram("GLOBAL"), SpiResult::Found);
    ASSERT_EQ(context.project.SetDirective("merge_ppt", "ON"), 0);

    const ParseBackSwitch on(true);
    detail::SetParseBackHook(Swap);
    const SaveResult refused = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].Message(),
              PathOf(LevelProject) +
                  ": the edited file would not read back as intended; nothing was written");
    EXPECT_EQ(Read(LevelProject), file);

    detail::SetParseBackHook(nullptr);
    const std::size_t checks = detail::ParseBackCount();
    const SaveResult saved = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(saved.ok()) << Describe(saved.errors);
    EXPECT_EQ(detail::ParseBackCount() - checks, 1u);
    std::string expected = file;
    expected.replace(expected.find("\"OFF\""), 5, "\"ON\"");
    EXPECT_EQ(Read(LevelProject), expected);
}

} // namespace
