// A save keeps the file's owner, group and mode, and never replaces a file its saver may not
// write.

#include "level_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace levelfiles;

namespace {

// Serves as both uid and gid. Being a plain number, it needs no entry in the user database for
// chown or setuid.
constexpr uid_t Nobody = 65534;

class SaveOwner : public LevelFilesTest {
protected:
    // The trailing comment and its spacing let the tests see that a save changes only the value:
    // "ON" becomes "OFF" and the rest of the line stays.
    static constexpr const char* Text = "[GLOBAL]\nmerge_ppt = \"ON\"   # kept\n";

    void SetUp() override {
        LevelFilesTest::SetUp();
        Write(LevelProject, Text);
    }

    // Loads, sets merge_ppt and saves.
    SaveResult SetAndSave(const std::string& value) const {
        SetupContext context;
        LoadResult load = LoadLevelFiles(context, paths);
        // ASSERT_ macros return without a value, so they do not compile in a function with a
        // result; a failed check here is recorded and the save still runs.
        EXPECT_TRUE(load.ok()) << Describe(load.errors);
        context.project.SelectProgram("GLOBAL");
        EXPECT_EQ(context.project.SetDirective("merge_ppt", value), 0);
        return SaveLevelFiles(context.project, paths, load.loaded);
    }

    struct stat StatOf(const std::string& path) const {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    }
};

// A save puts a new file in the old one's place, and a rename needs write permission on the
// directory, not on the file. The file's own mode therefore has to be honoured by the save itself.
TEST_F(SaveOwner, AFileWithoutWritePermissionIsNotReplaced) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    // Root may write any file, but one that nobody may write is read-only for root as well.
    const Case cases[] = {{"nobody may write", 0444}, {"read only for its owner", 0400}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Write(LevelProject, Text);
        ASSERT_EQ(::chmod(PathOf(LevelProject).c_str(), entry.mode), 0);
        const struct stat before = StatOf(PathOf(LevelProject));
        const std::set<std::string> listing = Listing();

        const SaveResult save = SetAndSave("OFF");
        ASSERT_EQ(save.errors.size(), 1u);
        EXPECT_TRUE(save.saved.empty());
        const std::string message = save.errors.front().Message();
        EXPECT_EQ(message.rfind(PathOf(LevelProject) + ": the file is read-only", 0), 0) << message;
        EXPECT_FALSE(save.errors.front().busy);
        EXPECT_EQ(Read(LevelProject), Text);
        const struct stat after = StatOf(PathOf(LevelProject));
        // The same inode shows that the file was not even replaced by an equal copy, which
        // comparing texts could not tell.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Listing(), listing);
        // Makes the file writable again for the next pass, which starts by writing Text to it.
        ASSERT_EQ(::chmod(PathOf(LevelProject).c_str(), 0644), 0);
    }
}

TEST_F(SaveOwner, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // What root creates belongs to root by default, so the owner checks below hold only if the
    // save hands the new file over.
    ASSERT_EQ(::chown(PathOf(LevelProject).c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(PathOf(LevelProject).c_str(), 0600), 0);
    const struct stat before = StatOf(PathOf(LevelProject));

    const SaveResult save = SetAndSave("OFF");
    EXPECT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_TRUE(save.warnings.empty()) << Describe(save.warnings);
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"OFF\"   # kept\n");
    const struct stat after = StatOf(PathOf(LevelProject));
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took its place
    EXPECT_EQ(after.st_uid, Nobody);
    EXPECT_EQ(after.st_gid, Nobody);
    // The mask drops the file type bits: a regular file with mode 0600 has st_mode 0100600, and
    // 0100600 & 07777 is 0600.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// The process cannot get root back after this setuid, so a forked child does the save. Warnings
// come back through a pipe, the outcome as exit code: 0 saved, 1 save failed, 3 ids not changed, 4
// short write to the pipe, 5 directory out of reach.
TEST_F(SaveOwner, AnOwnerTheSaverMayNotGiveIsNamedInAWarning) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user to save as needs root";
    // Root's file, which anyone may write, saved by nobody in a directory nobody may write.
    ASSERT_EQ(::chmod(PathOf(LevelProject).c_str(), 0666), 0);
    std::filesystem::permissions(root_, std::filesystem::perms::all);
    std::filesystem::permissions(root_ / "project", std::filesystem::perms::all);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // The order matters: once setuid has given up root, the process may no longer drop its
        // groups or change its gid.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(3);
        // The test's directory may lie under one that only root may enter.
        if (::access(paths.projectDir.c_str(), W_OK | X_OK) != 0)
            ::_exit(5);
        const SaveResult save = SetAndSave("OFF");
        std::string text;
        for (const LevelFileError& warning : save.warnings)
            text += warning.Message() + "\n";
        if (::write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ::_exit(4);
        ::_exit(save.ok() ? 0 : 1);
    }
    ::close(ends[1]);
    std::string warnings;
    char buffer[512];
    // read returns 0 only when every write end is closed; had the parent kept its own open, this
    // loop would wait forever.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        warnings.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
        GTEST_SKIP() << "uid " << Nobody << " cannot reach " << paths.projectDir;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"OFF\"   # kept\n");
    const struct stat after = StatOf(PathOf(LevelProject));
    // Without root the child may not give the file back, so it stays with the uid that created it.
    EXPECT_EQ(after.st_uid, Nobody);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(
        warnings.rfind(PathOf(LevelProject) + ": the file was saved, but it now belongs to ", 0),
        0u)
        << warnings;
    EXPECT_NE(warnings.find("instead of owner "), std::string::npos) << warnings;
    EXPECT_NE(warnings.find(" (0) and group "), std::string::npos) << warnings;
}

} // namespace
