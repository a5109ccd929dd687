/*
 * Checks how LoadLevelFiles turns the four level files into one store, and what it does with input
 * it cannot use. The tests write small files through the fixture, load them into a SetupContext
 * and compare the resulting store, errors or warnings. An error refuses the load and leaves the
 * old store in place, while a warning comes with a successful load that left out values a level
 * was not entitled to give. The table at the end runs one test body over combinations of lock and
 * allow_user_cpm words.
 */
#include "level_fixture.h"
#include "store/store_builder.h"

using namespace levelfiles;

namespace {

using Values = std::vector<std::string>;

class LoadLevels : public LevelFilesTest {
protected:
    // Every level gives different values, so each directive shows which level wins.
    void WriteFourLevels() {
        Write(LevelInstall, R"([GLOBAL]
ppt = ["zel.ptf"]
merge_ppt = "OFF"
only_install = "z"
exclude_ppt = "zel-x"
[GLOBAL.control]
ppt = "allow_user_cpm"
)");
        // Section and directive names differ in case from the installation file on purpose. The
        // dump shows them joined under the spelling met first, so PPT here adds to ppt and
        // [global] to [GLOBAL].
        Write(LevelSite, R"([global]
PPT = ["site.ptf"]
from_site = 's'
[global.control]
from_site = ["lock"]
merge_ppt = "LOCK"     # control words alone: the values stay those of zel.cpm
exclude_ppt = "allow_user_cpm"
)");
        // The empty list is given, not absent, and the lock on only_install sits above the one
        // level that has values for it, so it takes nothing away.
        Write(LevelProject, R"([GLOBAL]
ppt = ["a.ptf", "b.ptf"]
exclude_ppt = []
[GLOBAL.control]
only_install = "lock"
[TESSELLARIUM]
mode = "x"
)");
        // These exclude_ppt values count because the site file gives that directive
        // allow_user_cpm; without that word the user level would be ignored with a warning.
        Write(LevelUser, R"([Global]
Exclude_Ppt = ["mine"]
[Global.control]
only_controls = "lock"
)");
    }

    // Starts with a fresh store for each test, since GoogleTest builds a new fixture object every
    // time.
    SetupContext context;
};

TEST_F(LoadLevels, TheHighestLevelThatGivesValuesWins) {
    WriteFourLevels();
    const LoadResult load = LoadLevelFiles(context, paths);
    ASSERT_TRUE(load.ok()) << Describe(load.errors);

    CSpiProject& project = context.project;
    EXPECT_EQ(project.projectFileName, "board.cpm");
    EXPECT_EQ(project.LevelFileName(LevelProject), "board.cpm");
    // ppt has values at levels 0, 1 and 2, so 2 wins. merge_ppt has values at level 0 alone, and
    // the site's LOCK word does not move the win to level 1. only_controls has no values anywhere
    // and falls back to the program's default level, 2. Directives stand in the order in which the
    // files first name them, lowest level first, and control words keep their case.
    EXPECT_EQ(DumpStore(project),
              "[GLOBAL] default 2\n"
              "  ppt wins 2: v0(<zel.ptf>) c0(<allow_user_cpm>) v1(<site.ptf>) c1() "
              "v2(<a.ptf><b.ptf>) c2() v3() c3()\n"
              "  merge_ppt wins 0: v0(<OFF>) c0() v1() c1(<LOCK>) v2() c2() v3() c3()\n"
              "  only_install wins 0: v0(<z>) c0() v1() c1() v2() c2(<lock>) v3() c3()\n"
              "  exclude_ppt wins 3: v0(<zel-x>) c0() v1() c1(<allow_user_cpm>) v2() c2() "
              "v3(<mine>) c3()\n"
              "  from_site wins 1: v0() c0() v1(<s>) c1(<lock>) v2() c2() v3() c3()\n"
              "  only_controls wins 2: v0() c0() v1() c1() v2() c2() v3() c3(<lock>)\n"
              "[TESSELLARIUM] default 2\n"
              "  mode wins 2: v0() c0() v1() c1() v2(<x>) c2() v3() c3()\n");

    // The store reads what the files say, through its own lookups.
    ASSERT_EQ(project.SelectProgram("global"), SpiResult::Found);
    // The directive was stored as ppt, so finding it as PPT shows that lookups ignore case, as the
    // program lookup above does.
    ASSERT_EQ(project.FindDirective("PPT"), SpiResult::Found);
    // NextValue walks on from a position kept in the store, so the walk is set back to the first
    // value before the loop.
    project.ResetValues();
    std::string value;
    Values read;
    while (project.NextValue(value) == SpiResult::Found)
        read.push_back(value);
    EXPECT_EQ(read, (Values{"a.ptf", "b.ptf"}));
    // An empty list at level 2 is in force below the user's list.
    ASSERT_EQ(project.FindDirective("exclude_ppt"), SpiResult::Found);
    EXPECT_EQ(project.currentDirective->TargetLevel(), LevelUser);
}

TEST_F(LoadLevels, MissingFilesAndLevelsWithoutDirectoryAreEmpty) {
    Write(LevelProject, "[GLOBAL]\nppt = 'only.ptf'\n");
    // An empty directory name means the level has no file at all. The installation and user levels
    // differ: their directories exist but hold no file. Neither case is an error.
    paths.siteDir.clear();
    const LoadResult load = LoadLevelFiles(context, paths);
    ASSERT_TRUE(load.ok()) << Describe(load.errors);
    EXPECT_EQ(DumpStore(context.project),
              "[GLOBAL] default 2\n"
              "  ppt wins 2: v0() c0() v1() c1() v2(<only.ptf>) c2() v3() c3()\n");
}

TEST_F(LoadLevels, ReplacesTheStoreAndForgetsItsPositions) {
    // The old program and directive are selected first so that both current pointers are set.
    // Without that, the null checks after the load would hold even if the load left the positions
    // alone.
    StoreBuilder(context.project).Program("OLD").Directive("gone").Values(LevelProject, {"x"});
    context.project.SelectProgram("OLD");
    context.project.FindDirective("gone");
    Write(LevelSite, "[GLOBAL]\nppt = 'a'\n");
    ASSERT_TRUE(LoadLevelFiles(context, paths).ok());
    EXPECT_EQ(context.project.currentProgram, nullptr);
    EXPECT_EQ(context.project.currentDirective, nullptr);
    // No file mentions OLD, so finding it would mean that the load had merged into the old store
    // instead of replacing it.
    EXPECT_EQ(context.project.SelectProgram("OLD"), SpiResult::NotFound);
    EXPECT_EQ(context.project.SelectProgram("GLOBAL"), SpiResult::Found);
}

TEST_F(LoadLevels, AMalformedFileIsRefusedAndTheStoreStaysAsItWas) {
    StoreBuilder(context.project).Program("OLD").Directive("kept").Values(LevelProject, {"x"});
    context.project.projectFileName = "old.cpm";
    // The old content is dumped before the load, to be compared after it. The installation file
    // below is well formed, so a load that filled the store file by file would show up as a
    // difference.
    const std::string before = DumpStore(context.project);
    Write(LevelInstall, "[GLOBAL]\nppt = 'fine'\n");
    Write(LevelSite, "[GLOBAL]\n\nmerge_ppt = ON\n");
    Write(LevelUser, "[GLOBAL]\nppt = [\"a\", 2]\n");

    const LoadResult load = LoadLevelFiles(context, paths);
    // Both bad files are reported by one load: the error in the site file does not stop the user
    // file from being read.
    ASSERT_EQ(load.errors.size(), 2u) << Describe(load.errors);
    EXPECT_EQ(load.errors[0].path, PathOf(LevelSite));
    EXPECT_EQ(load.errors[0].line, 3u);
    EXPECT_EQ(load.errors[1].path, PathOf(LevelUser));
    EXPECT_EQ(load.errors[1].line, 2u);
    // Columns also count from 1. In the user file's second line the bracket is at column 7, the
    // string starts at 8, the comma is at 11 and the number 2 is at 13.
    EXPECT_EQ(load.errors[1].column, 13u);
    EXPECT_NE(load.errors[1].Message().find(PathOf(LevelUser) + ":2:13: value 2 of directive"),
              std::string::npos)
        << load.errors[1].Message();

    EXPECT_EQ(DumpStore(context.project), before);
    EXPECT_EQ(context.project.projectFileName, "old.cpm");
}

TEST_F(LoadLevels, RefusesUnreadableLevelsAndProjectNamesThatLeaveTheDirectory) {
    std::filesystem::create_directory(PathOf(LevelSite)); // a directory where the file belongs
    // The name is changed after the directory above was made. That is fine for the site level,
    // whose file name does not depend on the project name. The load reports the bad name first and
    // still goes on to the site file.
    paths.projectName = "../elsewhere";
    const LoadResult load = LoadLevelFiles(context, paths);
    ASSERT_EQ(load.errors.size(), 2u) << Describe(load.errors);
    EXPECT_NE(load.errors[0].what.find("project name '../elsewhere'"), std::string::npos);
    EXPECT_EQ(load.errors[1].path, PathOf(LevelSite));
}

// A level's values count only where the lock rules would let that level be written.
struct LockCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must differ from row to row.
    const char* name;
    const char* files[LevelCount]; // nullptr: no file
    // The level expected to be in force, which is the default level 2 when no values are left.
    int32_t winning;
    Values inForce;
    std::vector<std::string> warnings; // with each path cut to the file's name
};

class LocksBindReading : public LevelFilesTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LocksBindReading, IgnoredValuesLeaveTheStoreWithAWarning) {
    const LockCase& c = GetParam();
    for (int32_t level = 0; level < LevelCount; ++level)
        if (c.files[level])
            Write(level, c.files[level]);
    SetupContext context;
    const LoadResult load = LoadLevelFiles(context, paths);
    ASSERT_TRUE(load.ok()) << Describe(load.errors);
    std::vector<std::string> warnings;
    // The temporary directory has a different name on each run, so paths are cut to the file name
    // before they are compared with the table.
    for (const LevelFileError& warning : load.warnings)
        warnings.push_back(std::filesystem::path(warning.path).filename().string() + ":" +
                           std::to_string(warning.line) + ":" + std::to_string(warning.column) +
                           ": " + warning.what);
    EXPECT_EQ(warnings, c.warnings);
    CSpiDirective* d = nullptr;
    // The rows write a single program, GLOBAL, so the first program is the one to search. The
    // pointer stays usable because context, which owns the store, lives to the end of the test.
    for (const auto& directive : *context.project.programList->At(0)->directiveList)
        if (directive->name == "merge_ppt")
            d = directive.get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->winningLevel, c.winning);
    EXPECT_EQ(d->WinningValues().Values(), c.inForce);
    // An ignored level holds nothing in the store; the file keeps it.
    for (int32_t level = 0; level < LevelCount; ++level) {
        int32_t lock = -1;
        // Asks the store's own lock check for each level, so loading and writing are held to the
        // same rule: a level that may not be written because of a lock must not hold loaded values
        // either.
        if (d->QueryLock(level, lock) == SpiResult::Locked) {
            EXPECT_TRUE(d->Values(level).IsEmpty()) << "level " << level;
        }
    }
}

// The lock stands in the same file as the value. A lock binds the levels above its own, so the
// site's ON stays in force.
const char* const SiteLocksOn =
    "[GLOBAL]\nmerge_ppt = \"ON\"\n[GLOBAL.control]\nmerge_ppt = \"lock\"\n";
// The leading comment line puts merge_ppt at 3:1, the position the warnings in the table name.
const char* const ProjectOff = "# the project's own\n[GLOBAL]\nmerge_ppt = \"OFF\"\n";
// The two spaces of indentation move the directive to column 3, so its warnings say 2:3 and show
// that the column is that of the name, not of the line's start.
const char* const UserOff = "[GLOBAL]\n  merge_ppt = 'OFF'\n";
const char* const InstallOpensUser =
    "[GLOBAL]\nmerge_ppt = \"ON\"\n[GLOBAL.control]\nmerge_ppt = \"allow_user_cpm\"\n";

// The files of a row stand in level order: installation, site, project, user. In
// site_lock_ignores_an_opened_user_level the installation opens the user level, but the site's
// lock still shuts it out, so ON wins at level 1 and the user's OFF gets a warning. The
// installation lock row also gives allow_user_cpm beside the lock, which does not help the user
// level. It puts the control section before the values as well, so the order of sections in a file
// does not matter.
INSTANTIATE_TEST_SUITE_P(
    Rows, LocksBindReading,
    ::testing::Values(
        LockCase{"site_lock_ignores_the_project",
                 {nullptr, SiteLocksOn, ProjectOff, nullptr},
                 LevelSite,
                 {"ON"},
                 {"board.cpm:3:1: merge_ppt is ignored: site.cpm locks it"}},
        LockCase{"site_lock_ignores_an_opened_user_level",
                 {InstallOpensUser, SiteLocksOn, nullptr, UserOff},
                 LevelSite,
                 {"ON"},
                 {"user.cpm:2:3: merge_ppt is ignored: site.cpm locks it"}},
        LockCase{"an_opened_user_level_wins",
                 {InstallOpensUser, nullptr, ProjectOff, UserOff},
                 LevelUser,
                 {"OFF"},
                 {}},
        LockCase{"a_user_level_nobody_opened_is_ignored",
                 {nullptr, "[GLOBAL]\nmerge_ppt = \"ON\"\n", nullptr, UserOff},
                 LevelSite,
                 {"ON"},
                 {"user.cpm:2:3: merge_ppt is ignored: user.cpm values count only where "
                  "zel.cpm or site.cpm gives allow_user_cpm"}},
        LockCase{"an_installation_lock_ignores_every_level_above",
                 {"[GLOBAL.control]\nmerge_ppt = [\"lock\", \"allow_user_cpm\"]\n[GLOBAL]\n"
                  "merge_ppt = \"ON\"\n",
                  "[GLOBAL]\nmerge_ppt = \"OFF\"\n", ProjectOff, UserOff},
                 LevelInstall,
                 {"ON"},
                 {"site.cpm:2:1: merge_ppt is ignored: zel.cpm locks it",
                  "board.cpm:3:1: merge_ppt is ignored: zel.cpm locks it",
                  "user.cpm:2:3: merge_ppt is ignored: zel.cpm locks it"}},
        LockCase{"a_project_lock_binds_only_the_user_level",
                 {InstallOpensUser, nullptr,
                  "[GLOBAL]\nmerge_ppt = \"OFF\"\n[GLOBAL.control]\nmerge_ppt = \"lock\"\n",
                  UserOff},
                 LevelProject,
                 {"OFF"},
                 {"user.cpm:2:3: merge_ppt is ignored: board.cpm locks it"}},
        // With every value ignored the directive is in force at the program's default level,
        // as one that no file gives, and holds no values.
        LockCase{"a_lock_without_values_below",
                 {nullptr, "[GLOBAL.control]\nmerge_ppt = \"lock\"\n", ProjectOff, nullptr},
                 LevelProject,
                 {},
                 {"board.cpm:3:1: merge_ppt is ignored: site.cpm locks it"}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
