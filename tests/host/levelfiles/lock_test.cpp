// One writer at a time: the save lock against other processes, killed holders and the
// temporary files killed saves leave.

#include "host/levelfiles/file_lock.h"
#include "level_fixture.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace levelfiles;
using namespace std::chrono_literals;

namespace {

// Another process that takes the save lock of `path` and tells when it holds it. One still
// running when the test ends (a failed assertion) is killed, so none outlives its test.
struct Holder {
    // -1 means there is no child to end: the start failed, or Finish has already collected it.
    pid_t pid = -1;
    int output = -1;

    Holder(pid_t process, int fd) : pid(process), output(fd) {}
    // Copying is ruled out because two destructors would kill the same process and close the same
    // descriptor. StartHolder can still return a Holder, as the object is built directly in the
    // caller's variable.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        // This test must come before the kill: kill with pid -1 would signal every process the
        // user may signal, and with 0 the test's own process group.
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(output);
    }
};

// The child takes the lock, writes 'H' (or 'F' when it failed), then either holds it until it
// is killed or, with `release`, runs `release` and lets the lock go after it.
template <typename Release>
Holder StartHolder(const std::string& path, Release release, bool holdForever) {
    // The child reports over this pipe, so the parent learns that the lock is taken without
    // guessing at a delay.
    int ends[2];
    if (::pipe(ends) != 0)
        return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        {
            // The child does not wait for the lock. If someone else has it, the parent gets F at
            // once and Holds returns false.
            FileLock lock(path, 0ms);
            const char state = lock.held() ? 'H' : 'F';
            if (::write(ends[1], &state, 1) != 1 || !lock.held())
                ::_exit(1);
            // pause returns after a handled signal, hence the loop around it.
            if (holdForever)
                for (;;)
                    ::pause();
            // Long enough that the other side is waiting when the lock goes.
            std::this_thread::sleep_for(200ms);
            // Runs while lock is still in scope, so whatever release writes is there before a
            // waiting process can get the lock. The lock goes at the closing brace, ahead of
            // _exit, which would skip its destructor along with the test framework's own exit work
            // copied by fork.
            release();
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    // The parent has closed its copy of the write end by now. A child that dies without reporting
    // therefore gives end of file, where an open copy would leave Holds blocked.
    return {pid, ends[0]};
}

// Holds the lock until the process is killed, so end it with Finish(holder, true) or leave it to
// the destructor; Finish without the kill would wait forever.
Holder StartHolder(const std::string& path) {
    return StartHolder(
        path, [] {}, true);
}

// Whether the holder took the lock; false when it ended or failed first.
bool Holds(const Holder& holder) {
    // The read blocks until the child reports or ends, and it uses up the one byte sent. Call it
    // once per holder: a second call would block for as long as the child lives.
    char state = 0;
    ssize_t got;
    do
        got = ::read(holder.output, &state, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 && state == 'H';
}

// Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS. With kill false it waits
// until the child ends by itself.
int Finish(Holder& holder, bool kill) {
    if (kill)
        ::kill(holder.pid, SIGKILL);
    int status = 0;
    ::waitpid(holder.pid, &status, 0);
    ::close(holder.output);
    // Tells the destructor that nothing is left to do. The process is collected and its number may
    // be reused, and the descriptor is already closed.
    holder.pid = -1;
    return status;
}

// Whether another program may take the lock of `path` at once.
bool FreeForOthers(const std::string& path) {
    // The child becomes the probe program through exec, since a plain fork would share this
    // process's hold and find the lock free.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(LEVELFILES_LOCK_PROBE, LEVELFILES_LOCK_PROBE, path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 0 and 1 are the probe's answers, free and held. Anything else, such as 127 when the probe
    // could not be started, fails the test instead of passing for a held lock.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The wait SaveLevelFiles takes, set for one test.
class ScopedLockWait {
public:
    explicit ScopedLockWait(const char* milliseconds) {
        ::setenv("PROJECT_SETUP_LOCK_WAIT_MS", milliseconds, 1);
    }
    // Unsets the variable and does not restore an earlier value, so two of these must follow one
    // another, not nest.
    ~ScopedLockWait() { ::unsetenv("PROJECT_SETUP_LOCK_WAIT_MS"); }
};

class SaveLock : public LevelFilesTest {
protected:
    void SetUp() override {
        // The base class comes first because it creates the project directory and the paths that
        // Write uses.
        LevelFilesTest::SetUp();
        Write(LevelProject, "[GLOBAL]\nmerge_ppt = \"ON\"\n");
    }

    // Loads the levels and sets merge_ppt in the store, marked for the project file.
    LoadedLevels LoadAndSet(SetupContext& context, const std::string& value) const {
        LoadResult load = LoadLevelFiles(context, paths);
        EXPECT_TRUE(load.ok()) << Describe(load.errors);
        context.project.SelectProgram("GLOBAL");
        EXPECT_EQ(context.project.SetDirective("merge_ppt", value), 0);
        // loaded is a member of a local object, so it would be copied without the explicit move.
        return std::move(load.loaded);
    }
};

TEST_F(SaveLock, ASecondLockerWaitsForTheFirstAndThenProceeds) {
    const std::string marker = (root_ / "released").string();
    Holder holder = StartHolder(
        PathOf(LevelProject), [&] { std::ofstream(marker) << "x"; }, false);
    ASSERT_TRUE(Holds(holder));

    // Ten seconds is far more than the holder's 200 ms pause, so the wait ends by the release and
    // not by running out.
    FileLock lock(PathOf(LevelProject), 10s);
    EXPECT_TRUE(lock.held()) << lock.error();
    // The holder writes the marker just before it lets go: only a lock that waited sees it.
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(lock.directory(), paths.projectDir);
    EXPECT_EQ(lock.name(), "board.cpm");
    const int status = Finish(holder, false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SaveLock, AWaitThatRunsOutNamesTheHolderAndAKilledHolderFreesTheLockAtOnce) {
    Holder holder = StartHolder(PathOf(LevelProject));
    ASSERT_TRUE(Holds(holder));

    FileLock busy(PathOf(LevelProject), 50ms);
    EXPECT_EQ(busy.state(), FileLock::State::Busy);
    // Compared before Finish, which resets holder.pid to -1.
    EXPECT_EQ(busy.holder(), holder.pid);
    EXPECT_NE(busy.error().find("(process " + std::to_string(holder.pid) + ")"), std::string::npos)
        << busy.error();
    EXPECT_NE(busy.error().find("try again"), std::string::npos) << busy.error();

    // Finish also waits for the process to be gone, so the attempt below, which does not wait,
    // cannot meet a holder that is still dying.
    Finish(holder, true);
    // No wait at all: the kernel dropped the killed holder's lock with it.
    FileLock after(PathOf(LevelProject), 0ms);
    EXPECT_TRUE(after.held()) << after.error();
}

TEST_F(SaveLock, LocksOfOneDirectoryInOneProcessShareOneHold) {
    // Kept in an optional so that this lock can be let go before the second one.
    std::optional<FileLock> first(std::in_place, PathOf(LevelProject), 0ms);
    // A different file in the same directory, taken with no wait while first is held: within one
    // process both locks rest on one hold.
    FileLock second((root_ / "project" / "other.cpm").string(), 0ms);
    ASSERT_TRUE(first->held());
    ASSERT_TRUE(second.held()) << second.error();
    first.reset();
    // second still needs the hold, so letting first go must not free the directory for other
    // processes.
    EXPECT_FALSE(FreeForOthers(PathOf(LevelProject)));
    FileLock moved = std::move(second);
    // The moved-from lock is looked at on purpose: it must be empty, so that its destructor does
    // not release what moved now owns.
    EXPECT_EQ(second.state(), FileLock::State::None);
    EXPECT_FALSE(FreeForOthers(PathOf(LevelProject)));
    // Assigning an empty lock drops the last user of the hold, and from here another process can
    // take it.
    moved = FileLock();
    EXPECT_TRUE(FreeForOthers(PathOf(LevelProject)));
}

TEST_F(SaveLock, ALinkedFileIsLockedWhereItsTargetIsReplaced) {
    std::filesystem::create_directory(root_ / "shared");
    std::filesystem::rename(PathOf(LevelProject), root_ / "shared" / "real.cpm");
    // The link's target is relative to the link's own directory, so it leads from project to
    // shared/real.cpm.
    std::filesystem::create_symlink("../shared/real.cpm", PathOf(LevelProject));
    FileLock lock(PathOf(LevelProject), 0ms);
    ASSERT_TRUE(lock.held()) << lock.error();
    EXPECT_EQ(lock.directory(), (root_ / "shared").string());
    EXPECT_EQ(lock.name(), "real.cpm");
    EXPECT_FALSE(FreeForOthers((root_ / "shared" / "real.cpm").string()));
}

TEST_F(SaveLock, RemovesOnlyTheTemporaryFilesOfItsOwnFile) {
    struct Case {
        const char* name;
        bool removed;
    };
    // A name goes when it is a dot, the file's name, another dot and exactly eight letters or
    // digits. lockfile has eight letters and so goes too. Ab3dEf9 has seven characters and
    // Ab3dEf9hX nine, and a hyphen, dot or tilde in the last part also keeps a file.
    const Case cases[] = {
        {".board.cpm.Ab3dEf9h", true},   {".board.cpm.lockfile", true},
        {".board.cpm.Ab3dEf9", false},   {".board.cpm.Ab3dEf9hX", false},
        {".board.cpm.Ab3d-f9h", false},  {".board.cpm.Ab3d.f9h", false},
        {"board.cpm.Ab3dEf9h", false},   {".other.cpm.Ab3dEf9h", false},
        {".board.cpmXAb3dEf9h", false},  {"..board.cpm.Ab3dEf9h", false},
        {".board.cpm.Ab3dEf9h~", false},
    };
    for (const Case& entry : cases)
        std::ofstream(root_ / "project" / entry.name) << "left";
    // Only regular files: a directory or a link of that name is someone else's.
    std::filesystem::create_directory(root_ / "project" / ".board.cpm.Dir0Dir0");
    std::ofstream(root_ / "target") << "kept";
    // Lnk0Lnk0 and Dir0Dir0 both have the eight characters of a matching name, so it is their type
    // alone that keeps them.
    std::filesystem::create_symlink(root_ / "target", root_ / "project" / ".board.cpm.Lnk0Lnk0");

    {
        // Not held, nothing goes.
        Holder holder = StartHolder(PathOf(LevelProject));
        ASSERT_TRUE(Holds(holder));
        FileLock busy(PathOf(LevelProject), 0ms);
        EXPECT_TRUE(busy.RemoveLeftTemporaryFiles().empty());
        EXPECT_TRUE(std::filesystem::exists(root_ / "project" / ".board.cpm.Ab3dEf9h"));
        // The holder is killed here so that the lock below, which does not wait, can be had.
        Finish(holder, true);
    }

    FileLock lock(PathOf(LevelProject), 0ms);
    ASSERT_TRUE(lock.held());
    // The result is empty although two files are removed, so it is not a list of what went.
    EXPECT_TRUE(lock.RemoveLeftTemporaryFiles().empty());
    for (const Case& entry : cases)
        EXPECT_EQ(std::filesystem::exists(root_ / "project" / entry.name), !entry.removed)
            << entry.name;
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "project" / ".board.cpm.Dir0Dir0"));
    EXPECT_TRUE(std::filesystem::is_symlink(root_ / "project" / ".board.cpm.Lnk0Lnk0"));
    EXPECT_EQ(Read((root_ / "target").string()), "kept");
    EXPECT_EQ(Read(PathOf(LevelProject)), "[GLOBAL]\nmerge_ppt = \"ON\"\n");
}

TEST_F(SaveLock, ASaveWaitsAndThenSavesOnTheFileAsTheOtherWriterLeftIt) {
    SetupContext context;
    // The store is loaded before the other writer starts, so it knows nothing of the line added
    // below.
    LoadedLevels loaded = LoadAndSet(context, "OFF");
    // The other writer adds a directive while it holds the lock.
    const std::string path = PathOf(LevelProject);
    // The project file ends inside [GLOBAL], so the appended line becomes a directive of that
    // section.
    Holder holder = StartHolder(
        path, [&] { std::ofstream(path, std::ios::app) << "use_library_ppt = \"YES\"\n"; }, false);
    ASSERT_TRUE(Holds(holder));

    const ScopedLockWait wait("10000");
    const SaveResult save = SaveLevelFiles(context.project, paths, loaded);
    EXPECT_TRUE(save.ok()) << Describe(save.errors);
    // Both changes are there. Had the save written from the text loaded earlier, use_library_ppt
    // would be lost; it has to take the file as it stands once the lock is held.
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"OFF\"\nuse_library_ppt = \"YES\"\n");
    Finish(holder, false);
}

TEST_F(SaveLock, ASaveThatCannotHaveTheLockWritesNothingAndSavesOnceTheHolderIsKilled) {
    SetupContext context;
    LoadedLevels loaded = LoadAndSet(context, "OFF");
    // Written after the load and not changed in the store, so no save may touch it. The last check
    // of the test reads it back.
    Write(LevelUser, "[GLOBAL]\nppt = \"mine.ptf\"\n");
    Holder holder = StartHolder(PathOf(LevelProject));
    ASSERT_TRUE(Holds(holder));
    // A save killed before its rename left this.
    const auto stray = root_ / "project" / ".board.cpm.K1lledSv";
    std::ofstream(stray) << "[GLOBAL]\nmerge_ppt = \"half";

    // Taken with the stray file in place: the save that fails must neither add a file nor clear
    // this one away, as it does not hold the lock.
    const std::set<std::string> before = Listing();
    {
        // The block ends this setting before the next one is made; otherwise its destructor would
        // unset the second value.
        const ScopedLockWait wait("50");
        const SaveResult save = SaveLevelFiles(context.project, paths, loaded);
        ASSERT_EQ(save.errors.size(), 1u);
        const LevelFileError& error = save.errors.front();
        // busy and conflict are told apart: here the file could not be locked, not changed by
        // someone else in the meantime.
        EXPECT_TRUE(error.busy);
        EXPECT_FALSE(error.conflict);
        EXPECT_EQ(error.path, PathOf(LevelProject));
        EXPECT_NE(error.Message().find("(process " + std::to_string(holder.pid) + ")"),
                  std::string::npos)
            << error.Message();
        EXPECT_TRUE(save.saved.empty());
    }
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"ON\"\n");
    EXPECT_EQ(Listing(), before);
    context.project.SelectProgram("GLOBAL");
    context.project.FindDirective("merge_ppt");
    // The mark must outlive the failed save, because the second save below writes the directive on
    // the strength of it.
    EXPECT_TRUE(context.project.currentDirective->changedProject);

    Finish(holder, true);
    // No wait is needed, since Finish has seen the holder end and its lock ended with it.
    const ScopedLockWait noWait("0");
    const SaveResult save = SaveLevelFiles(context.project, paths, loaded);
    EXPECT_TRUE(save.ok()) << Describe(save.errors);
    EXPECT_EQ(Read(LevelProject), "[GLOBAL]\nmerge_ppt = \"OFF\"\n");
    EXPECT_FALSE(std::filesystem::exists(stray));
    EXPECT_EQ(Read(LevelUser), "[GLOBAL]\nppt = \"mine.ptf\"\n");
}

TEST_F(SaveLock, ADirectoryThatIsGoneIsNamedOnceByTheSave) {
    SetupContext context;
    LoadedLevels loaded = LoadAndSet(context, "OFF");
    // The directory goes after the load, so it is the save that meets the missing directory.
    std::filesystem::remove_all(paths.projectDir);
    EXPECT_EQ(FileLock(PathOf(LevelProject), 0ms).state(), FileLock::State::NoDirectory);
    const SaveResult save = SaveLevelFiles(context.project, paths, loaded);
    // One error and, below, no warnings: the failure to lock and the failure to write have the
    // same cause and must not be reported twice.
    ASSERT_EQ(save.errors.size(), 1u);
    EXPECT_FALSE(save.errors.front().busy);
    EXPECT_NE(save.errors.front().Message().find(paths.projectDir), std::string::npos);
    EXPECT_TRUE(save.warnings.empty()) << Describe(save.warnings);
}

TEST(LockWait, IsFiveSecondsUnlessTheEnvironmentGivesMilliseconds) {
    struct Case {
        const char* name;
        const char* value; // nullptr: unset
        std::chrono::milliseconds wait;
    };
    // Only a whole number from 0 up replaces the default. 250 gives 250 ms and 0 means not waiting
    // at all, while an empty value, -1 and 5s fall back to 5000 ms.
    const Case cases[] = {
        {"unset", nullptr, 5000ms}, {"empty", "", 5000ms},      {"milliseconds", "250", 250ms},
        {"none", "0", 0ms},         {"negative", "-1", 5000ms}, {"not a number", "5s", 5000ms},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row sets or clears the variable itself, so a value from the row before cannot carry
        // over.
        if (entry.value)
            ::setenv("PROJECT_SETUP_LOCK_WAIT_MS", entry.value, 1);
        else
            ::unsetenv("PROJECT_SETUP_LOCK_WAIT_MS");
        EXPECT_EQ(LockWait(), entry.wait);
    }
    ::unsetenv("PROJECT_SETUP_LOCK_WAIT_MS");
}

} // namespace
