// Level files that are not plain files, limits of the file system, and other writers.

#include "host/levelfiles/level_toml.h"
#include "level_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace levelfiles;

namespace {

using Values = std::vector<std::string>;

const std::string projectFile = R"(# board project
[GLOBAL]
ppt = [
    "lib/a.ptf",  # main library
    "lib/b.ptf",
]
exclude_ppt = ["old"]   # kept out
merge_ppt = "OFF"
)";

class LevelSafety : public LevelFilesTest {
protected:
    // The installation gives the directives, so that the page has them to change.
    void SetUp() override {
        LevelFilesTest::SetUp();
        Write(LevelInstall, "[GLOBAL]\nppt = \"std.ptf\"\nmerge_ppt = \"OFF\"\n");
    }

    LoadResult Load(SetupContext& into) {
        LoadResult load = LoadLevelFiles(into, paths);
        EXPECT_TRUE(load.ok()) << Describe(load.errors);
        return load;
    }

    // A change the page makes to the project level of a GLOBAL directive.
    void Change(SetupContext& in, const std::string& directive, const Values& values) {
        ASSERT_EQ(in.project.SelectProgram("GLOBAL"), SpiResult::Found);
        ASSERT_FALSE(values.empty());
        ASSERT_EQ(in.project.SetDirective(directive, values.front()), 0) << directive;
        for (std::size_t i = 1; i < values.size(); ++i)
            ASSERT_EQ(in.project.AppendValue(values[i]), 0);
    }

    static std::string Warnings(const LoadResult& load) { return Describe(load.warnings); }

    std::string ProjectDir() const { return paths.projectDir; }

    // The names in the project directory that are not the project file: temporary files.
    std::set<std::string> Strays() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectDir()))
            if (entry.path().filename() != "board.cpm")
                names.insert(entry.path().filename().string());
        return names;
    }

    SetupContext context;
};

// A Unix socket bound at `path`, named relative to its directory: a socket's address is short
// (108 bytes), the test's directory may not be.
void BindSocket(const std::string& path) {
    const std::filesystem::path where(path);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(where.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = where.filename().string();
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    std::filesystem::current_path(before);
    ASSERT_EQ(bound, 0) << std::strerror(errno);
}

// Special files stand where a level file belongs: each is refused, at load and at save, with the
// path and what it is, and nothing waits for a writer.
TEST_F(LevelSafety, ANonRegularFileIsRefusedAtLoadAndAtSaveWithoutBlocking) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* what;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "a FIFO (named pipe)"},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
         "a directory"},
        {"device",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); },
         "a character device"},
        // open() refuses a socket (ENXIO) before its kind can be asked of a descriptor.
        {"socket", [](const std::string& path) { BindSocket(path); }, "a socket"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(PathOf(LevelProject));
        test.make(PathOf(LevelProject));

        SetupContext refused;
        const LoadResult load = LoadLevelFiles(refused, paths);
        ASSERT_EQ(load.errors.size(), 1u);
        EXPECT_EQ(load.errors[0].Message(),
                  PathOf(LevelProject) + ": not a regular file: it is " + test.what);

        // Loaded while the file was missing, saved after it appeared.
        std::filesystem::remove_all(PathOf(LevelProject));
        SetupContext saving;
        Load(saving);
        Change(saving, "ppt", {"x.ptf"});
        test.make(PathOf(LevelProject));
        const std::set<std::string> before = Listing();
        const SaveResult save = SaveLevelFiles(saving.project, paths);
        ASSERT_EQ(save.errors.size(), 1u);
        EXPECT_EQ(save.errors[0].Message(),
                  PathOf(LevelProject) + ": not a regular file: it is " + test.what);
        EXPECT_EQ(Listing(), before);
    }
}

// A level file past the cap is refused from its size, before anything is read (the file here is
// sparse and would read as zeros), at load and at the save's reading of the file again.
TEST_F(LevelSafety, AFileLargerThanTheCapIsRefusedWithItsSize) {
    const std::string refusal = PathOf(LevelProject) +
                                ": too large to be a level file: 67108865 bytes, more than the "
                                "67108864 bytes (64 MiB) a level file may hold";
    Write(LevelProject, "");
    std::filesystem::resize_file(PathOf(LevelProject), MaxLevelFileSize + 1);
    SetupContext refused;
    const LoadResult load = LoadLevelFiles(refused, paths);
    ASSERT_EQ(load.errors.size(), 1u);
    EXPECT_EQ(load.errors[0].Message(), refusal);

    std::filesystem::resize_file(PathOf(LevelProject), 0);
    SetupContext saving;
    Load(saving);
    Change(saving, "ppt", {"x.ptf"});
    std::filesystem::resize_file(PathOf(LevelProject), MaxLevelFileSize + 1);
    const SaveResult save = SaveLevelFiles(saving.project, paths);
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_EQ(save.errors[0].Message(), refusal);
    EXPECT_EQ(std::filesystem::file_size(PathOf(LevelProject)), MaxLevelFileSize + 1);
}

// Under a file size limit, with SIGXFSZ ignored as the host does, the write fails with EFBIG:
// the save says so, keeps the old file and leaves no temporary file.
TEST_F(LevelSafety, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProcess) {
    Write(LevelProject, projectFile);
    Load(context);
    Change(context, "ppt", Values(2000, std::string(100, 'p')));

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const SaveResult save = SaveLevelFiles(context.project, paths);
        const std::string text = Describe(save.errors);
        const ssize_t written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_NE(report.find("cannot write " + ProjectDir() + "/.board.cpm."), std::string::npos)
        << report;
    EXPECT_NE(report.find(": File too large"), std::string::npos) << report;
    EXPECT_EQ(Read(LevelProject), projectFile);
    EXPECT_TRUE(Strays().empty());
}

// A link to a file that does not exist yet is an empty level, with a warning that names the
// link and its target; a save creates the target and keeps the link, as for a link to an
// existing file. A target whose directory is missing is refused, naming both.
TEST_F(LevelSafety, ADanglingLinkLoadsEmptyAndASaveCreatesItsTarget) {
    std::filesystem::create_directory(root_ / "shared");
    const std::string target = (root_ / "shared" / "board.cpm").string();
    std::filesystem::create_symlink("../shared/board.cpm", PathOf(LevelProject));

    LoadResult load = Load(context);
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0].Message(),
              PathOf(LevelProject) + ": a symbolic link to " + ProjectDir() +
                  "/../shared/board.cpm, which does not exist; the level is empty until a save "
                  "creates it");
    Change(context, "ppt", {"x.ptf"});
    const SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(LevelProject)));
    EXPECT_EQ(Read(target), "[GLOBAL]\nppt = \"x.ptf\"\n");

    // The link's target lies in a directory that is not there.
    std::filesystem::remove(PathOf(LevelProject));
    std::filesystem::create_symlink("../gone/board.cpm", PathOf(LevelProject));
    SetupContext other;
    Load(other);
    Change(other, "ppt", {"y.ptf"});
    const std::set<std::string> before = Listing();
    const SaveResult refused = SaveLevelFiles(other.project, paths);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].Message(), PathOf(LevelProject) + ": cannot follow the link " +
                                               PathOf(LevelProject) + " to " + ProjectDir() +
                                               "/../gone/board.cpm: " + ProjectDir() +
                                               "/../gone: No such file or directory");
    EXPECT_EQ(Listing(), before);
}

// Saving replaces the file, so a second hard link keeps the old text; loading warns of it.
TEST_F(LevelSafety, AFileWithSeveralHardLinksIsLoadedWithAWarning) {
    Write(LevelProject, projectFile);
    const std::string other = (root_ / "board-copy.cpm").string();
    std::filesystem::create_hard_link(PathOf(LevelProject), other);

    LoadResult load = Load(context);
    ASSERT_EQ(load.warnings.size(), 1u) << Warnings(load);
    EXPECT_EQ(load.warnings[0].Message(),
              PathOf(LevelProject) +
                  ": has 2 hard links; saving writes a new file in its place, so the other links "
                  "keep the old text");
    Change(context, "merge_ppt", {"ON"});
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, load.loaded).ok());
    EXPECT_NE(Read(LevelProject).find("merge_ppt = \"ON\""), std::string::npos);
    EXPECT_EQ(Read(other), projectFile);
}

// A control word nobody knows is kept and reported with its place; loading goes on.
TEST_F(LevelSafety, AnUnknownControlWordIsKeptWithAWarning) {
    Write(LevelSite, "[GLOBAL.control]\nppt = [\"lock\", \"lokc\"]\nexclude_ppt = 'Allow_User'\n"
                     "include_ppt = \"LOCK\"\n");
    const LoadResult load = Load(context);
    ASSERT_EQ(load.warnings.size(), 2u) << Warnings(load);
    EXPECT_EQ(load.warnings[0].Message(),
              PathOf(LevelSite) +
                  ":2:16: unknown control word 'lokc' for 'ppt' in [GLOBAL]; it is kept but has "
                  "no effect (known: lock, allow_user_cpm)");
    EXPECT_EQ(load.warnings[1].Message(),
              PathOf(LevelSite) +
                  ":3:15: unknown control word 'Allow_User' for 'exclude_ppt' in [GLOBAL]; it is "
                  "kept but has no effect (known: lock, allow_user_cpm)");
    ASSERT_EQ(context.project.SelectProgram("GLOBAL"), SpiResult::Found);
    ASSERT_EQ(context.project.FindDirective("ppt"), SpiResult::Found);
    EXPECT_EQ(context.project.currentDirective->Controls(LevelSite).Values(),
              (Values{"lock", "lokc"}));
}

// Another program changed the file between load and save. What it changed in the directive
// this save writes is kept byte for byte and the directive is refused, naming the file and the
// directive, and described as a conflict; the other directives are saved, and the refused one
// keeps its mark. Saving again without a choice refuses again.
TEST_F(LevelSafety, ADirectiveChangedOnDiskSinceLoadingIsNotOverwritten) {
    struct Case {
        const char* name;
        std::string onDisk; // the file as the other program left it
        std::string message;
        bool removed;
        Values values;    // what the file gives now
        std::string text; // as written there
    };
    const std::string at = PathOf(LevelProject);
    const std::string refusedEnd = " this file by another program since it was loaded; your "
                                   "change to it was not saved";
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const Case cases[] = {
        {"changed", replaced(projectFile, "\"old\"", "\"theirs\""),
         at + ":7:15: directive 'exclude_ppt' in [GLOBAL] was changed in" + refusedEnd, false,
         Values{"theirs"}, "[\"theirs\"]"},
        {"reformatted", replaced(projectFile, "[\"old\"]", "'old'"),
         at + ":7:15: directive 'exclude_ppt' in [GLOBAL] was changed in" + refusedEnd, false,
         Values{"old"}, "'old'"},
        {"removed", replaced(projectFile, "exclude_ppt = [\"old\"]   # kept out\n", ""),
         at + ": directive 'exclude_ppt' in [GLOBAL] was removed from" + refusedEnd, true, Values{},
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Write(LevelProject, projectFile);
        SetupContext mine;
        LoadResult load = Load(mine);
        Change(mine, "exclude_ppt", {"mine"});
        Change(mine, "merge_ppt", {"ON"});
        Write(LevelProject, test.onDisk);

        const SaveResult save = SaveLevelFiles(mine.project, paths, load.loaded);
        ASSERT_EQ(save.errors.size(), 1u);
        EXPECT_TRUE(save.errors[0].conflict);
        EXPECT_EQ(save.errors[0].Message(), test.message);
        ASSERT_EQ(save.conflicts.size(), 1u);
        const Conflict& conflict = save.conflicts[0];
        EXPECT_EQ(conflict.level, LevelProject);
        EXPECT_EQ(conflict.path, at);
        EXPECT_EQ(conflict.section, "GLOBAL");
        EXPECT_EQ(conflict.directive, "exclude_ppt");
        EXPECT_EQ(conflict.removed, test.removed);
        EXPECT_EQ(conflict.onDisk, test.values);
        EXPECT_EQ(conflict.diskText, test.text);
        EXPECT_EQ(conflict.mine, Values{"mine"});
        const std::string saved = replaced(test.onDisk, "\"OFF\"", "\"ON\"");
        EXPECT_EQ(Read(LevelProject), saved);
        EXPECT_TRUE(Strays().empty());

        ASSERT_EQ(mine.project.FindDirective("exclude_ppt"), SpiResult::Found);
        EXPECT_TRUE(mine.project.currentDirective->changedProject);
        ASSERT_EQ(mine.project.FindDirective("merge_ppt"), SpiResult::Found);
        EXPECT_FALSE(mine.project.currentDirective->changedProject);

        // Told once, the change is still not written over: each save without a choice refuses
        // it, also now that the file holds this save's own merge_ppt.
        for (int round = 0; round < 2; ++round) {
            const SaveResult again = SaveLevelFiles(mine.project, paths, load.loaded);
            ASSERT_EQ(again.conflicts.size(), 1u) << round;
            EXPECT_EQ(again.conflicts[0].diskText, test.text);
            EXPECT_EQ(Read(LevelProject), saved);
        }
    }
}

// Keep mine: the save writes over the change the user saw, but not over one made after it.
TEST_F(LevelSafety, KeepMineWritesOverTheChangeSeenOnly) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    Change(context, "exclude_ppt", {"mine"});
    std::string theirs = projectFile;
    theirs.replace(theirs.find("\"old\""), 5, "\"theirs\"");
    Write(LevelProject, theirs);
    SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.conflicts.size(), 1u);
    ResolveConflict(load.loaded, save.conflicts[0]);

    // Changed once more after the choice: a conflict again, showing the newer text.
    std::string newer = projectFile;
    newer.replace(newer.find("\"old\""), 5, "\"newer\"");
    Write(LevelProject, newer);
    save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.conflicts.size(), 1u);
    EXPECT_EQ(save.conflicts[0].onDisk, Values{"newer"});
    EXPECT_EQ(Read(LevelProject), newer);

    ResolveConflict(load.loaded, save.conflicts[0]);
    save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    std::string expected = projectFile;
    expected.replace(expected.find("\"old\""), 5, "\"mine\"");
    EXPECT_EQ(Read(LevelProject), expected);
    ASSERT_EQ(context.project.FindDirective("exclude_ppt"), SpiResult::Found);
    EXPECT_FALSE(context.project.currentDirective->changedProject);
    EXPECT_TRUE(load.loaded.files[LevelProject].baselines.empty()) << "written: choices cleared";
}

// Take theirs: the store holds the values on disk at that level, unmarked, and the save writes
// nothing for the directive; a later edit of it is compared with the text taken, not the one
// loaded.
TEST_F(LevelSafety, TakeTheirsPutsTheValuesOnDiskIntoTheStore) {
    struct Case {
        const char* name;
        std::string onDisk;
        Values values;   // project level after taking theirs
        int32_t winning; // the level in force after taking theirs
    };
    std::string changed = projectFile;
    changed.replace(changed.find("[\"old\"]"), 7, "['theirs', 'too']");
    std::string removed = projectFile;
    removed.erase(removed.find("merge_ppt = \"OFF\"\n"));
    const Case cases[] = {
        {"changed", changed, Values{"theirs", "too"}, LevelProject},
        {"removed: the installation's values are in force", removed, Values{}, LevelInstall},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Write(LevelProject, projectFile);
        SetupContext mine;
        LoadResult load = Load(mine);
        const std::string directive = test.winning == LevelInstall ? "merge_ppt" : "exclude_ppt";
        Change(mine, directive, {"mine"});
        Write(LevelProject, test.onDisk);
        SaveResult save = SaveLevelFiles(mine.project, paths, load.loaded);
        ASSERT_EQ(save.conflicts.size(), 1u);
        TakeTheirs(mine.project, load.loaded, save.conflicts[0]);

        ASSERT_EQ(mine.project.SelectProgram("GLOBAL"), SpiResult::Found);
        ASSERT_EQ(mine.project.FindDirective(directive), SpiResult::Found);
        CSpiDirective& taken = *mine.project.currentDirective;
        EXPECT_EQ(taken.Values(LevelProject).Values(), test.values);
        EXPECT_EQ(taken.winningLevel, test.winning);
        EXPECT_FALSE(taken.changedProject);
        save = SaveLevelFiles(mine.project, paths, load.loaded);
        ASSERT_TRUE(save.ok()) << Describe(save.errors);
        EXPECT_EQ(Read(LevelProject), test.onDisk);

        // Edited again: written over the text taken, without a conflict.
        Change(mine, directive, {"later"});
        save = SaveLevelFiles(mine.project, paths, load.loaded);
        ASSERT_TRUE(save.ok()) << Describe(save.errors);
        const LevelReadResult now = ReadLevelText(Read(LevelProject), "");
        ASSERT_NE(now.document.Find("GLOBAL", directive), nullptr);
        EXPECT_EQ(now.document.Find("GLOBAL", directive)->values, Values{"later"});
    }
}

// With OnConflict::SaveNothing a conflict in one file keeps every file as it is, and records
// nothing: the same save refuses the same way until a choice is made.
TEST_F(LevelSafety, SaveNothingOnAConflictWritesNoFile) {
    Write(LevelProject, projectFile);
    Write(LevelUser, "[GLOBAL]\nuse_cell_ppt = 'NO'\n");
    LoadResult load = Load(context);
    Change(context, "exclude_ppt", {"mine"});
    Change(context, "merge_ppt", {"ON"});
    // A user-level change, as a page allowed to write there makes it.
    ASSERT_EQ(context.project.FindDirective("use_cell_ppt"), SpiResult::Found);
    context.project.currentDirective->Values(LevelUser).Assign({"YES"});
    context.project.currentDirective->changedUser = 1;
    std::string theirs = projectFile;
    theirs.replace(theirs.find("\"old\""), 5, "\"theirs\"");
    Write(LevelProject, theirs);
    const std::set<std::string> listing = Listing();
    const std::string user = Read(LevelUser);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const SaveResult save =
            SaveLevelFiles(context.project, paths, load.loaded, OnConflict::SaveNothing);
        EXPECT_TRUE(save.saved.empty());
        ASSERT_EQ(save.conflicts.size(), 1u);
        EXPECT_EQ(save.conflicts[0].directive, "exclude_ppt");
        EXPECT_EQ(Read(LevelProject), theirs);
        EXPECT_EQ(Read(LevelUser), user);
        EXPECT_EQ(Listing(), listing);
        for (const char* name : {"exclude_ppt", "merge_ppt", "use_cell_ppt"}) {
            ASSERT_EQ(context.project.FindDirective(name), SpiResult::Found);
            EXPECT_TRUE(context.project.currentDirective->changedProject ||
                        context.project.currentDirective->changedUser)
                << name;
        }
    }
}

// A removal that meets another program's change of the directive is a conflict that says it
// was a removal; taking theirs drops the removal with the mark.
TEST_F(LevelSafety, ARemovalMeetingAnotherChangeIsAConflict) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    ASSERT_EQ(context.project.SelectProgram("GLOBAL"), SpiResult::Found);
    ASSERT_EQ(context.project.FindDirective("exclude_ppt"), SpiResult::Found);
    CSpiDirective& exclude = *context.project.currentDirective;
    exclude.Values(LevelProject).Clear();
    exclude.changedProject = 1;
    exclude.hostFlags[LevelProject] = 1;
    std::string theirs = projectFile;
    theirs.replace(theirs.find("\"old\""), 5, "\"theirs\"");
    Write(LevelProject, theirs);

    SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.conflicts.size(), 1u);
    EXPECT_TRUE(save.conflicts[0].mineRemoved);
    EXPECT_EQ(save.conflicts[0].onDisk, Values{"theirs"});
    EXPECT_EQ(Read(LevelProject), theirs);
    TakeTheirs(context.project, load.loaded, save.conflicts[0]);
    EXPECT_EQ(exclude.Values(LevelProject).Values(), Values{"theirs"});
    EXPECT_FALSE(exclude.changedProject);
    EXPECT_FALSE(exclude.hostFlags[LevelProject]);
}

// A save that wrote the file's other directives still refuses the conflicting one next time,
// though the file it remembers writing holds the other change.
TEST_F(LevelSafety, AConflictStaysAfterTheRestOfTheFileWasSaved) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    Change(context, "exclude_ppt", {"mine"});
    Change(context, "merge_ppt", {"ON"});
    std::string theirs = projectFile;
    theirs.replace(theirs.find("\"old\""), 5, "\"theirs\"");
    Write(LevelProject, theirs);
    SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.conflicts.size(), 1u);
    ASSERT_EQ(save.saved.size(), 1u);
    const std::string written = Read(LevelProject);
    save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.conflicts.size(), 1u);
    EXPECT_EQ(save.conflicts[0].onDisk, Values{"theirs"});
    EXPECT_EQ(Read(LevelProject), written);
}

TEST_F(LevelSafety, OtherWritersChangesThatDoNotCollideAreKept) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    Change(context, "merge_ppt", {"ON"});
    Change(context, "include_ppt", {"inc"});

    // Another directive changed, and the one this save writes already set to what it writes.
    std::string theirs = projectFile;
    theirs.replace(theirs.find("\"old\""), 5, "\"theirs\"");
    theirs.replace(theirs.find("\"OFF\""), 5, "'ON'");
    Write(LevelProject, theirs);
    SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    std::string expected = theirs;
    expected.replace(expected.find("'ON'"), 4, "\"ON\"");
    expected += "include_ppt = \"inc\"\n";
    EXPECT_EQ(Read(LevelProject), expected);

    // A save remembers what it wrote: the next one sees no other writer.
    Change(context, "merge_ppt", {"OFF"});
    save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    expected.replace(expected.find("\"ON\""), 4, "\"OFF\"");
    EXPECT_EQ(Read(LevelProject), expected);
}

// A file that was missing at load and made by another program since, with the directive.
TEST_F(LevelSafety, ADirectiveAddedByAnotherWriterToANewFileIsNotOverwritten) {
    LoadResult load = Load(context);
    Change(context, "ppt", {"mine.ptf"});
    Change(context, "merge_ppt", {"ON"});
    const std::string theirs = "[GLOBAL]\nppt = \"theirs.ptf\" # theirs\n";
    Write(LevelProject, theirs);
    const SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_TRUE(save.errors[0].conflict);
    EXPECT_EQ(save.errors[0].Message(),
              PathOf(LevelProject) +
                  ":2:7: directive 'ppt' in [GLOBAL] was added to this file by another program "
                  "since it was loaded; your change to it was not saved");
    EXPECT_EQ(Read(LevelProject), theirs + "merge_ppt = \"ON\"\n");
}

// Unchanged since it was read, a file is not parsed again before the edit; changed, it is.
// A value replaced where it stands is checked without parsing the whole new text.
TEST_F(LevelSafety, AnUnchangedFileIsEditedWithTheParseKeptFromLoading) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    Change(context, "merge_ppt", {"ON"});
    std::size_t parses = detail::ParseCount();
    SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_EQ(detail::ParseCount() - parses, 0u);

    // The layout of the saved text becomes the kept parse.
    Change(context, "merge_ppt", {"OFF"});
    parses = detail::ParseCount();
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, load.loaded).ok());
    EXPECT_EQ(detail::ParseCount() - parses, 0u);
    EXPECT_EQ(Read(LevelProject), projectFile);

    // Same size, other bytes: parsed again.
    std::string theirs = projectFile;
    theirs.replace(theirs.find("old"), 3, "new");
    Write(LevelProject, theirs);
    Change(context, "merge_ppt", {"ON"});
    parses = detail::ParseCount();
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, load.loaded).ok());
    EXPECT_EQ(detail::ParseCount() - parses, 1u);
    EXPECT_NE(Read(LevelProject).find("[\"new\"]"), std::string::npos);
}

// The identity alone does not make a file unchanged: other bytes of the same size under the
// modification time put back are seen, and the other program's edit is kept.
TEST_F(LevelSafety, OtherBytesUnderTheSameIdentityAreSeen) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    struct stat before {};
    ASSERT_EQ(::stat(PathOf(LevelProject).c_str(), &before), 0);
    std::string theirs = projectFile;
    theirs.replace(theirs.find("old"), 3, "new");
    {
        // Rewritten in place, so that the inode stays.
        std::FILE* file = std::fopen(PathOf(LevelProject).c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(theirs.data(), 1, theirs.size(), file), theirs.size());
        ASSERT_EQ(std::fclose(file), 0);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(LevelProject).c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(PathOf(LevelProject).c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    Change(context, "merge_ppt", {"ON"});
    const std::size_t parses = detail::ParseCount();
    const SaveResult save = SaveLevelFiles(context.project, paths, load.loaded);
    ASSERT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_EQ(detail::ParseCount() - parses, 1u) << "parsed again";
    std::string expected = theirs;
    expected.replace(expected.find("\"OFF\""), 5, "\"ON\"");
    EXPECT_EQ(Read(LevelProject), expected);
}

// A save that holds the only layout of what it read moves it to what it wrote; a layout that
// someone else still holds (a copy of what was loaded) stays that of the old text.
TEST_F(LevelSafety, TheKeptLayoutMovesInPlaceOnlyWhenNothingElseHoldsIt) {
    Write(LevelProject, projectFile);
    LoadResult load = Load(context);
    const detail::CheckedLevel* kept = load.loaded.files[LevelProject].layout.get();
    ASSERT_NE(kept, nullptr);
    Change(context, "ppt", {"lib/a.ptf", "lib/b.ptf", "lib/c.ptf"});
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, load.loaded).ok());
    const LoadedFile& saved = load.loaded.files[LevelProject];
    EXPECT_EQ(saved.layout.get(), kept) << "moved, not copied";
    const auto fresh = detail::ParseAndCheck(saved.text, "board.cpm");
    EXPECT_TRUE(SameContent(saved.layout->document, fresh->document));
    const auto source = detail::FindValueSource(*saved.layout, saved.text, "GLOBAL", "merge_ppt");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text, "\"OFF\"");

    const LoadedLevels copy = load.loaded; // shares the layout
    const std::string before = copy.files[LevelProject].text;
    Change(context, "ppt", {"lib/a.ptf", "lib/b.ptf", "lib/c.ptf", "lib/d.ptf"});
    ASSERT_TRUE(SaveLevelFiles(context.project, paths, load.loaded).ok());
    EXPECT_NE(load.loaded.files[LevelProject].layout, copy.files[LevelProject].layout);
    const auto old = detail::ParseAndCheck(before, "board.cpm");
    EXPECT_TRUE(SameContent(copy.files[LevelProject].layout->document, old->document));
    const auto oldSource =
        detail::FindValueSource(*copy.files[LevelProject].layout, before, "GLOBAL", "merge_ppt");
    ASSERT_TRUE(oldSource);
    EXPECT_EQ(oldSource->text, "\"OFF\"");
    EXPECT_NE(Read(LevelProject).find("    \"lib/d.ptf\",\n]"), std::string::npos)
        << Read(LevelProject);
}

} // namespace
