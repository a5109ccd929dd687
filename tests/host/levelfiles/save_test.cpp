/*
 * Exercises saving changed directives back to their level files on a real directory, checking both
 * the bytes on disk and the change marks in the store. The fixture writes four level files; a test
 * then loads them into a store, changes or marks directives, saves, and compares the result with
 * expected text or with a freshly loaded store. The changedProject and changedUser marks tie the
 * steps together: they select what a save writes, are cleared once that level is written, and stay
 * set when it is not. Failures are produced by passing the save a FileOps table in which one call
 * has been replaced, while the other calls still reach the file system.
 */
#include "level_fixture.h"
#include "store/store_builder.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace levelfiles;

namespace {

using Values = std::vector<std::string>;

// exclude_ppt has a control word here but no values. That word is what lets the user file's
// exclude_ppt take effect, which the tests of user level writes depend on.
const std::string installFile = R"(# installation defaults
[GLOBAL]
ppt = ["$ZEL_INST_DIR/lib/std.ptf"]
merge_ppt = "OFF"
[GLOBAL.control]
ppt = "allow_user_cpm"
exclude_ppt = "allow_user_cpm"
)";

// Uses a single-quoted string and a one-word array where the installation file uses double quotes
// and plain strings, so loading meets both spellings.
const std::string siteFile = R"([GLOBAL]
use_library_ppt = 'ON'
[GLOBAL.control]
use_library_ppt = ["lock"]
)";

// Every kind of value the page may meet, in the forms a person writes them.
const std::string projectFile = R"(# board project
[GLOBAL]
ppt = [
    "lib/a.ptf",  # main library
    'C:\parts\old.ptf',
    "say \"hi\".ptf",
    "日本語/ä.ptf",
    "$HOME/x",
    "",
]
exclude_ppt = ['tbl one', "tbl\ttwo"]
include_ppt = []   # none yet
match_case_sensitive_ptf = """OFF"""

[GLOBAL.control]
include_ppt = "lock"
ppt = ["LOCK", "other_word"]

[TESSELLARIUM]
mode = "x"
)";

// The comment after the array sits on the very line a save rewrites, so the tests can tell whether
// only the value was replaced.
const std::string userFile = R"(# mine
[GLOBAL]
exclude_ppt = ["mine"]   # user's own
)";

// Base for every test here, including the failing-step ones. Each test gets its own fixture
// object, and so an empty store and newly written files that it may break, move or delete.
class SaveLevels : public LevelFilesTest {
protected:
    void SetUp() override {
        LevelFilesTest::SetUp();
        Write(LevelInstall, installFile);
        Write(LevelSite, siteFile);
        Write(LevelProject, projectFile);
        Write(LevelUser, userFile);
    }

    // The target store is a parameter so that a test can load the saved files into a second store
    // and compare it with the one in memory.
    void Load(SetupContext& into) {
        const LoadResult load = LoadLevelFiles(into, paths);
        ASSERT_TRUE(load.ok()) << Describe(load.errors);
    }

    // Moves the store's current program and directive as a side effect, so a test that goes on
    // editing must select again. It uses EXPECT because ASSERT only works in functions returning
    // void.
    CSpiDirective& Directive(const std::string& program, const std::string& name) {
        EXPECT_EQ(context.project.SelectProgram(program), SpiResult::Found);
        EXPECT_EQ(context.project.FindDirective(name), SpiResult::Found) << name;
        return *context.project.currentDirective;
    }

    // A change the page makes: values in force at level 2 replaced through the store.
    void ChangeMergeOption() {
        context.project.SelectProgram("GLOBAL");
        ASSERT_EQ(context.project.SetDirective("match_case_sensitive_ptf", "ON"), 0);
    }

    // Swaps just the nine characters """OFF""" for the four of "ON" and keeps the rest of the
    // text, so comparing with it proves that comments, spacing and the other values were left
    // alone.
    std::string ExpectedAfterMergeOption() const {
        std::string expected = projectFile;
        const std::string from = R"("""OFF""")";
        return expected.replace(expected.find(from), from.size(), R"("ON")");
    }

    SetupContext context;
};

TEST_F(SaveLevels, EverySectionDirectiveValueAndControlWordRoundTrips) {
    Load(context);
    const std::string loaded = DumpStore(context.project);
    // Mark, without changing, every directive that the two saved levels give.
    const LevelDocument projectLevel = ReadLevelText(projectFile, "").document;
    // Parsed straight from the text because the store's winning values do not tell which file
    // mentions a directive: exclude_ppt is given by both files but is in force at the user level
    // only.
    const LevelDocument userLevel = ReadLevelText(userFile, "").document;
    for (const auto& program : *context.project.programList) {
        for (const auto& directive : *program->directiveList) {
            const LevelEntry* inProject = projectLevel.Find(program->name, directive->name);
            const LevelEntry* inUser = userLevel.Find(program->name, directive->name);
            directive->changedProject = inProject && inProject->definesValues;
            directive->changedUser = inUser && inUser->definesValues;
        }
    }
    const SaveResult save = SaveLevelFiles(context.project, paths);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    // Saved files come in level order, project first and then user; the indexes below rely on it.
    ASSERT_EQ(save.saved.size(), 2u);
    EXPECT_EQ(save.saved[0].writes.size(), 5u); // four GLOBAL directives and TESSELLARIUM's mode
    EXPECT_EQ(save.saved[1].writes.size(), 1u);
    for (const auto& file : save.saved)
        for (const WriteKind kind : file.kinds)
            EXPECT_EQ(kind, WriteKind::Rewritten);

    // The lower levels are never written.
    EXPECT_EQ(Read(LevelInstall), installFile);
    EXPECT_EQ(Read(LevelSite), siteFile);
    // Comments outside the rewritten values stay.
    EXPECT_NE(Read(LevelProject).find("# none yet"), std::string::npos);
    EXPECT_NE(Read(LevelUser).find("# user's own"), std::string::npos);

    // A fresh store holds only what was read from disk, so equal dumps mean nothing was lost or
    // altered in writing.
    SetupContext reloaded;
    Load(reloaded);
    EXPECT_EQ(DumpStore(reloaded.project), loaded);

    // Written once in our own form, a second save of the same values changes no byte.
    const std::string once = Read(LevelProject);
    // Sets the mark on directives whose project values are in force and resets it on the others.
    // exclude_ppt, won by the user level, is therefore left out of this second save.
    for (const auto& program : *context.project.programList)
        for (const auto& directive : *program->directiveList)
            directive->changedProject = directive->winningLevel == LevelProject;
    ASSERT_TRUE(SaveLevelFiles(context.project, paths).ok());
    EXPECT_EQ(Read(LevelProject), once);
}

TEST_F(SaveLevels, OneChangedDirectiveLeavesEveryOtherByte) {
    Load(context);
    ChangeMergeOption();
    const SaveResult save = SaveLevelFiles(context.project, paths);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    ASSERT_EQ(save.saved.size(), 1u) << "the user level has no change";
    EXPECT_EQ(Read(LevelProject), ExpectedAfterMergeOption());
    EXPECT_EQ(Read(LevelUser), userFile);
    EXPECT_EQ(Directive("GLOBAL", "match_case_sensitive_ptf").changedProject, 0);
}

TEST_F(SaveLevels, ChangesTheStoreMadeAddAndClearAndWriteTheUserLevel) {
    Load(context);
    CSpiProject& project = context.project;
    project.SelectProgram("GLOBAL");
    // merge_ppt is in force at the installation level: the write moves it to the project.
    ASSERT_EQ(project.SetDirective("merge_ppt", "ON"), 0);
    ASSERT_EQ(project.FindDirective("ppt"), 0);
    ASSERT_EQ(project.ClearValues(), 0);
    // exclude_ppt is in force at the user level, which the installation opens.
    ASSERT_EQ(project.FindDirective("exclude_ppt"), 0);
    ASSERT_EQ(project.AppendValue("also mine"), 0);
    // The builder places the values without going through SetDirective, so the change mark is set
    // by hand on the next line.
    StoreBuilder(project).Program("NEWTOOL").Directive("opt").Values(LevelProject, {"1"});
    Directive("NEWTOOL", "opt").changedProject = 1;

    const SavePlan plan = DescribeSave(project, paths);
    ASSERT_TRUE(plan.ok()) << Describe(plan.errors);
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].path, PathOf(LevelProject));
    // One of each kind: ppt is already in the file and is replaced in place, merge_ppt is new
    // under the existing [GLOBAL], and opt also needs a [NEWTOOL] section. kinds and writes run in
    // parallel, so writes[1] is the added merge_ppt.
    EXPECT_EQ(plan.files[0].kinds, (std::vector<WriteKind>{WriteKind::Rewritten, WriteKind::Added,
                                                           WriteKind::AddedWithSection}));
    EXPECT_EQ(plan.files[0].writes[1].directive, "merge_ppt");
    EXPECT_EQ(plan.files[1].path, PathOf(LevelUser));
    EXPECT_EQ(plan.files[1].writes[0].values, (Values{"mine", "also mine"}));
    // Describing writes nothing and keeps the marks.
    EXPECT_EQ(Read(LevelProject), projectFile);
    EXPECT_EQ(Directive("GLOBAL", "ppt").changedProject, 1);

    ASSERT_TRUE(SaveLevelFiles(project, paths).ok());
    // The plan's text is byte for byte what the save puts on disk, as long as neither the store
    // nor the files change in between.
    EXPECT_EQ(Read(LevelProject), plan.files[0].text);
    EXPECT_EQ(Read(LevelUser),
              "# mine\n[GLOBAL]\nexclude_ppt = [\"mine\", \"also mine\"]   # user's "
              "own\n");
    EXPECT_EQ(Directive("GLOBAL", "exclude_ppt").changedUser, 0);

    SetupContext reloaded;
    Load(reloaded);
    EXPECT_EQ(DumpStore(reloaded.project), DumpStore(project));
}

TEST_F(SaveLevels, CreatesAMissingProjectFileAndKeepsPermissions) {
    // Removed before loading, so the load itself must accept a missing project file and the save
    // must create it.
    std::filesystem::remove(PathOf(LevelProject));
    ::chmod(PathOf(LevelUser).c_str(), 0640);
    Load(context);
    context.project.SelectProgram("GLOBAL");
    ASSERT_EQ(context.project.SetDirective("merge_ppt", "ON"), 0);
    ASSERT_EQ(context.project.FindDirective("exclude_ppt"), 0);
    // Gives the user file a change too; without a rewrite of that file the permission check below
    // would prove nothing.
    ASSERT_EQ(context.project.SetValue("u"), 0);

    const SaveResult save = SaveLevelFiles(context.project, paths);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_TRUE(save.saved[0].created);
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"ON\"\n");
    struct stat info {};
    ASSERT_EQ(::stat(PathOf(LevelUser).c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SaveLevels, ALinkedProjectFileStaysALink) {
    const std::string real = (root_ / "real.cpm").string();
    // The project path becomes a link to the moved file. A rename onto the link's own path would
    // replace the link with a plain file and leave the target with its old text, so both are
    // checked.
    std::filesystem::rename(PathOf(LevelProject), real);
    std::filesystem::create_symlink(real, PathOf(LevelProject));
    Load(context);
    ChangeMergeOption();
    ASSERT_TRUE(SaveLevelFiles(context.project, paths).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(LevelProject)));
    EXPECT_EQ(Read(real), ExpectedAfterMergeOption());
}

TEST_F(SaveLevels, AFileMadeMalformedSinceLoadingIsNotOverwritten) {
    Load(context);
    ChangeMergeOption();
    const std::string broken = projectFile + "oops = \n";
    // Written after loading, so the save can only notice it by reading the file again.
    Write(LevelProject, broken);
    const SaveResult save = SaveLevelFiles(context.project, paths);
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_EQ(save.errors[0].path, PathOf(LevelProject));
    EXPECT_EQ(save.errors[0].line, 21u);
    EXPECT_EQ(Read(LevelProject), broken);
    EXPECT_EQ(Directive("GLOBAL", "match_case_sensitive_ptf").changedProject, 1);
}

TEST_F(SaveLevels, ChangesWithoutADirectoryAreReportedAndOthersStillSaved) {
    Load(context);
    ChangeMergeOption();
    // The mark alone is enough to request a write; the values stay as loaded.
    Directive("GLOBAL", "exclude_ppt").changedUser = 1;
    // Cleared after loading, so the store still holds user values but the save has nowhere to put
    // them. The project level must be written regardless, and only its mark cleared.
    paths.userDir.clear();
    const SaveResult save = SaveLevelFiles(context.project, paths);
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_NE(save.errors[0].what.find("user level has changes"), std::string::npos);
    EXPECT_EQ(Read(LevelProject), ExpectedAfterMergeOption());
    EXPECT_EQ(Directive("GLOBAL", "exclude_ppt").changedUser, 1);
    EXPECT_EQ(Directive("GLOBAL", "match_case_sensitive_ptf").changedProject, 0);
}

// The real calls, with one step made to fail the way a full disk or a lost directory would.
struct FailingStep {
    const char* name;
    int error;
};

// The names select the branch in FailAt and also become test names, which may hold only letters,
// digits and underscores. A name FailAt does not know would leave every call real, and the save
// would succeed.
const FailingStep failingSteps[] = {
    {"openTemp", EACCES}, {"write", ENOSPC}, {"writeAfterSome", ENOSPC},
    {"fsync", EIO},       {"close", EIO},    {"rename", EXDEV},
};

FileOps FailAt(const std::string& step, int error) {
    FileOps ops = PosixFileOps();
    // A second copy for the replacements to capture, so they can still reach the real call after
    // the member of ops has been overwritten.
    const FileOps real = PosixFileOps();
    // Mimics a failing system call: errno carries the reason and the result is -1. The lambdas
    // below capture it by value, so it outlives this function.
    auto failed = [error] {
        errno = error;
        return -1;
    };
    if (step == "openTemp")
        ops.openTemp = [=](const std::string&, const std::string&, mode_t, std::string&) {
            return failed();
        };
    if (step == "write")
        ops.write = [=](int, const void*, size_t) { return ssize_t(failed()); };
    // The counter is shared through a pointer because the lambda may be copied along with ops, and
    // because a captured plain int could not be changed in a non-mutable lambda. The first call
    // writes at most 10 bytes; later ones fail.
    if (step == "writeAfterSome")
        ops.write = [=, calls = std::make_shared<int>(0)](int fd, const void* data, size_t size) {
            // Part of the file reaches the temporary file before the disk is full.
            return ++*calls == 1 ? real.write(fd, data, size < 10 ? size : 10) : ssize_t(failed());
        };
    if (step == "fsync")
        ops.fsync = [=](int) { return failed(); };
    if (step == "close")
        ops.close = [=](int fd) {
            // The descriptor is really closed first, so the test leaks none. errno is set
            // afterwards, so the real call cannot overwrite it.
            real.close(fd);
            return failed();
        };
    if (step == "rename")
        ops.rename = [=](const char*, const char*) { return failed(); };
    return ops;
}

class FailedSave : public SaveLevels, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(FailedSave, LeavesTheOldFileAndNoTemporaryFileAndCanBeRepeated) {
    Load(context);
    ChangeMergeOption();
    // Taken just before the save, so a temporary file left behind would show up as a difference.
    const auto before = Listing();

    const SaveResult save =
        SaveLevelFiles(context.project, paths, FailAt(GetParam().name, GetParam().error));
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_TRUE(save.saved.empty());
    EXPECT_EQ(save.errors[0].path, PathOf(LevelProject));
    EXPECT_NE(save.errors[0].what.find(std::strerror(GetParam().error)), std::string::npos)
        << save.errors[0].what;
    EXPECT_EQ(Read(LevelProject), projectFile);
    EXPECT_EQ(Listing(), before);
    // The surviving mark is what makes the second save below write the change without the store
    // being edited again.
    EXPECT_EQ(Directive("GLOBAL", "match_case_sensitive_ptf").changedProject, 1);

    const SaveResult again = SaveLevelFiles(context.project, paths);
    ASSERT_TRUE(again.ok()) << Describe(again.errors);
    EXPECT_EQ(Read(LevelProject), ExpectedAfterMergeOption());
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(Directive("GLOBAL", "match_case_sensitive_ptf").changedProject, 0);
}

INSTANTIATE_TEST_SUITE_P(EachStep, FailedSave, ::testing::ValuesIn(failingSteps),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SaveLevels, ShortAndInterruptedWritesStillWriteTheWholeFile) {
    Load(context);
    ChangeMergeOption();
    FileOps ops = PosixFileOps();
    const FileOps real = PosixFileOps();
    // Calls 1 and 2 write up to 7 bytes each, call 3 is interrupted with nothing written, and the
    // pattern repeats. The save must advance by the count returned and retry after EINTR, or bytes
    // would be lost, repeated or reported as an error.
    ops.write = [real, calls = std::make_shared<int>(0)](int fd, const void* data, size_t size) {
        if (++*calls % 3 == 0) {
            errno = EINTR;
            return ssize_t(-1);
        }
        return real.write(fd, data, size < 7 ? size : 7);
    };
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, ops).ok());
    EXPECT_EQ(Read(LevelProject), ExpectedAfterMergeOption());
}

} // namespace
