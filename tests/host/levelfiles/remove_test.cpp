/*
 * Checks how directives are removed from a level file, first on text alone, then through a save.
 * The table cases run EditLevelText, compare the whole resulting text and the kinds reported, and
 * read the result back. The last two tests mark a directive of a loaded store as removed at the
 * project level and save: one expects the lines gone and the marks cleared, the other a conflict
 * because the file changed in between. Loading has to come before marking and saving, as the save
 * compares the file with what was loaded.
 */
#include "host/levelfiles/level_edit.h"
#include "level_fixture.h"

#include <gtest/gtest.h>

using namespace levelfiles;

namespace {

// The flag asks for the removal, not the empty value list: a write with no values and no flag is
// an ordinary edit that leaves the directive in place with an empty list.
DirectiveWrite Removal(const std::string& section, const std::string& directive) {
    DirectiveWrite write{section, directive, {}};
    write.remove = true;
    return write;
}

const std::string projectFile = R"(# Board project settings

[GLOBAL]
# the part tables in use
# (two comment lines)
ppt = [
  "lib/a.ptf",   # main
  'lib/b.ptf',
]
merge_ppt = "OFF"   # decided in review
mode = """
# not a comment
"""
# about exclude_ppt
exclude_ppt = ["x"]

[GLOBAL.control]
merge_ppt = "lock"
)";

struct RemoveCase {
    const char* name;
    std::string text;
    std::vector<DirectiveWrite> writes;
    std::string expected;
    std::vector<WriteKind> kinds;
};

// Cuts the first occurrence only. The part must occur in the text: after the failed check, erase
// at npos would throw std::out_of_range.
std::string Without(std::string text, const std::string& part) {
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return text.erase(at, part.size());
}

class RemoveText : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveText, TakesTheLinesAndTheCommentsAbove) {
    const RemoveCase& c = GetParam();
    const EditResult result = EditLevelText(c.text, "board.cpm", c.writes);
    ASSERT_TRUE(result.ok()) << result.error->Message();
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.kinds, c.kinds);
    const LevelReadResult read = ReadLevelText(result.text, "board.cpm");
    ASSERT_TRUE(read.ok());
    for (const DirectiveWrite& write : c.writes) {
        const LevelEntry* entry = read.document.Find(write.section, write.directive);
        // An entry may outlive the removal through its control words: merge_ppt is still found by
        // its lock, but with definesValues false.
        if (write.remove)
            EXPECT_TRUE(entry == nullptr || !entry->definesValues) << write.directive;
        else
            EXPECT_EQ(entry->values, write.values);
    }
}

// Removing a directive that the file does not give changes nothing and still reports Removed. The
// case with_a_write takes the position of "OFF" from the uncut projectFile, which holds because
// the part cut out stands after it. In the CRLF case ppt goes together with its comment, and
// merge_ppt goes though no line break ends it, so the header line alone is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveText,
    ::testing::Values(
        RemoveCase{"multi_line_list_with_two_comment_lines",
                   projectFile,
                   {Removal("global", "PPT")},
                   Without(projectFile, "# the part tables in use\n# (two comment lines)\nppt = "
                                        "[\n  \"lib/a.ptf\",   # main\n  'lib/b.ptf',\n]\n"),
                   {WriteKind::Removed}},
        // The line of a string over several lines that looks like a comment is not one.
        RemoveCase{"after_a_multi_line_string",
                   projectFile,
                   {Removal("GLOBAL", "exclude_ppt")},
                   Without(projectFile, "# about exclude_ppt\nexclude_ppt = [\"x\"]\n"),
                   {WriteKind::Removed}},
        // Its control words stay: only the values go.
        RemoveCase{"locked_directive_keeps_its_lock",
                   projectFile,
                   {Removal("GLOBAL", "merge_ppt")},
                   Without(projectFile, "merge_ppt = \"OFF\"   # decided in review\n"),
                   {WriteKind::Removed}},
        RemoveCase{"not_given_is_nothing",
                   projectFile,
                   {Removal("GLOBAL", "include_ppt")},
                   projectFile,
                   {WriteKind::Removed}},
        RemoveCase{"with_a_write",
                   projectFile,
                   {{"GLOBAL", "merge_ppt", {"ON"}}, Removal("GLOBAL", "exclude_ppt")},
                   Without(projectFile, "# about exclude_ppt\nexclude_ppt = [\"x\"]\n")
                       .replace(projectFile.find("\"OFF\""), 5, "\"ON\""),
                   {WriteKind::Rewritten, WriteKind::Removed}},
        RemoveCase{"crlf_and_no_final_line_break",
                   "[GLOBAL]\r\n# a\r\nppt = 'a'\r\nmerge_ppt = 'ON'",
                   {Removal("GLOBAL", "merge_ppt"), Removal("GLOBAL", "ppt")},
                   "[GLOBAL]\r\n",
                   {WriteKind::Removed, WriteKind::Removed}},
        RemoveCase{"dotted_key_at_the_top",
                   "# top\nGLOBAL.ppt = 'a'\n[TOOL]\nx = 'y'\n",
                   {Removal("GLOBAL", "ppt")},
                   "[TOOL]\nx = 'y'\n",
                   {WriteKind::Removed}}),
    [](const ::testing::TestParamInfo<RemoveCase>& c) { return std::string(c.param.name); });

TEST(RemoveTextRefused, InlineTable) {
    const EditResult result = EditLevelText("GLOBAL = { ppt = 'a', merge_ppt = 'ON' }\n",
                                            "board.cpm", {Removal("GLOBAL", "ppt")});
    ASSERT_FALSE(result.ok());
    // Column 18 is where the value 'a' begins, not its key: the text before it, up to and
    // including the space after the second equals sign, has 17 characters.
    EXPECT_EQ(result.error->Message(),
              "board.cpm:1:18: cannot remove directive 'ppt' of [GLOBAL]: it is written in an "
              "inline table");
}

// A save removes a directive whose hostFlags mark its level, clears the marks and keeps the rest.
TEST_F(LevelFilesTest, SaveRemovesAMarkedDirective) {
    Write(LevelProject, "[GLOBAL]\n# mine\nppt = 'a.ptf'\nmerge_ppt = 'ON'\n");
    CSpiProject project;
    LoadResult loaded = LoadLevelFiles(project, paths);
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(project.SelectProgram("GLOBAL"), SpiResult::Found);
    ASSERT_EQ(project.FindDirective("ppt"), SpiResult::Found);
    CSpiDirective& ppt = *project.currentDirective;
    // changedProject marks the project level as changed, and the host flag of that level turns the
    // change into a removal. The values in the store are left alone here, so the removal does not
    // depend on their being cleared.
    ppt.changedProject = 1;
    ppt.hostFlags[LevelProject] = 1;

    const SavePlan plan = DescribeSave(project, paths, loaded.loaded);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].text, "[GLOBAL]\nmerge_ppt = 'ON'\n");
    // DescribeSave only plans: the file still holds its old text until SaveLevelFiles runs.
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\n# mine\nppt = 'a.ptf'\nmerge_ppt = 'ON'\n");

    const SaveResult saved = SaveLevelFiles(project, paths, loaded.loaded);
    ASSERT_TRUE(saved.ok()) << Describe(saved.errors);
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = 'ON'\n");
    ASSERT_EQ(saved.saved.size(), 1u);
    EXPECT_EQ(saved.saved[0].kinds, std::vector<WriteKind>{WriteKind::Removed});
    // With the marks cleared, a later save has nothing left to do for this directive.
    EXPECT_EQ(ppt.changedProject, 0);
    EXPECT_EQ(ppt.hostFlags[LevelProject], 0);
}

// Another program changed the directive since loading: the removal is a conflict, as a write is.
TEST_F(LevelFilesTest, RemovalOfAChangedDirectiveIsAConflict) {
    Write(LevelProject, "[GLOBAL]\nppt = 'a.ptf'\n");
    CSpiProject project;
    LoadResult loaded = LoadLevelFiles(project, paths);
    ASSERT_TRUE(loaded.ok());
    project.SelectProgram("GLOBAL");
    project.FindDirective("ppt");
    project.currentDirective->changedProject = 1;
    project.currentDirective->hostFlags[LevelProject] = 1;
    // Has to come after loading, so that the file differs from what the save compares it with.
    // Removing the line now would throw away a value that this store never held.
    Write(LevelProject, "[GLOBAL]\nppt = 'b.ptf'\n");

    const SaveResult saved = SaveLevelFiles(project, paths, loaded.loaded);
    ASSERT_EQ(saved.errors.size(), 1u);
    EXPECT_TRUE(saved.errors[0].conflict);
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nppt = 'b.ptf'\n");
}

} // namespace
