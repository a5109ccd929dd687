#include "store_fixture.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kExampleBlock = "Error------------------------------------------------------\n"
                                  "\n"
                                  "The directive \"GLOBAL:ppt\"\n"
                                  "cannot be set to value \"b.ptf\"\n"
                                  "because of the following control settings.\n"
                                  "\n"
                                  "Directive Value at\n"
                                  "\tzel.cpm:  \"a.ptf\" (  \"lock\" ) \n"
                                  "\tsite.cpm: \n"
                                  "\t<project>.cpm: \n"
                                  "\tuser.cpm: \n"
                                  "\n"
                                  "The winning value for the directive \"ppt\" is  \"a.ptf\"\n"
                                  "read from \"zel.cpm\"\n"
                                  "-----------------------------------------------------------\n"
                                  "\n"
                                  "\n";

// "ppt" of GLOBAL in force at the installation level with a.ptf, locked there.
void BuildExample(CSpiProject& project) {
    StoreBuilder(project)
        .Program("GLOBAL")
        .Directive("ppt", LevelInstall)
        .Values(LevelInstall, {"a.ptf"})
        .Controls(LevelInstall, {"lock"});
    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
    ASSERT_EQ(project.FindDirective("ppt"), 0);
}

TEST(RefusalLog, TheExampleBlockByteForByteAndASecondOneAppended) {
    ScratchDir scratch;
    ScopedEnv tmp("TMPDIR", scratch.Path().c_str());
    RecordedBoxes recorded;
    SetupContext context;
    CSpiProject& project = context.project;
    BuildExample(project);

    EXPECT_EQ(project.AppendValue("b.ptf"), -1);
    EXPECT_EQ(project.logFilePath, scratch.Path() + "/cpm.log");
    EXPECT_EQ(ReadWhole(scratch / "cpm.log"), kExampleBlock);
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(recorded.boxes[0].text, "The directive ppt cannot be set to value b.ptf because the "
                                      "directive \nis locked at zel.cpm");
    EXPECT_EQ(recorded.boxes[0].caption, "Project Directive Settings");
    EXPECT_EQ(recorded.boxes[0].style, 0x40010u);
    EXPECT_TRUE(recorded.boxes[0].StopIcon());
    EXPECT_TRUE(recorded.boxes[0].Topmost());

    // The block walked the winning list to its end: one 2, then the first value again.
    std::string out;
    EXPECT_EQ(project.NextValue(out), 2);
    EXPECT_EQ(project.NextValue(out), 0);
    EXPECT_EQ(out, "a.ptf");

    // The path is kept: a later TMPDIR does not move the log.
    ScratchDir elsewhere;
    ScopedEnv moved("TMPDIR", elsewhere.Path().c_str());
    EXPECT_EQ(project.ClearValues(), -1);
    const std::string second = "Error------------------------------------------------------\n"
                               "\n"
                               "The value of directive \"GLOBAL:ppt\"\n"
                               "cannot be modified because of the following control settings.\n" +
                               kExampleBlock.substr(kExampleBlock.find("\nDirective Value at"));
    EXPECT_EQ(ReadWhole(scratch / "cpm.log"), kExampleBlock + second);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "cpm.log"));
    ASSERT_EQ(recorded.boxes.size(), 2u);
    EXPECT_EQ(recorded.boxes[1].text,
              "The directive ppt cannot be modified because the directive \nis locked at zel.cpm");
    EXPECT_EQ(recorded.boxes[1].style, 0x10u);
}

TEST(RefusalLog, WithoutAPresenterTheRefusalStillLogsAndFails) {
    ScratchDir scratch;
    const RefusalPresenter previous = SetRefusalPresenter({});
    SetupContext context;
    context.project.logFilePath = scratch / "host.log";
    BuildExample(context.project);
    EXPECT_EQ(context.project.AppendValue("b.ptf"), -1);
    EXPECT_EQ(context.project.logFilePath, scratch / "host.log");
    EXPECT_EQ(ReadWhole(scratch / "host.log"), kExampleBlock);
    SetRefusalPresenter(previous);
}

TEST(RefusalLog, TheTemporaryDirectoryIsTmpdirAsSetElseTmp) {
    ScratchDir scratch;
    {
        ScopedEnv unset("TMPDIR", nullptr);
        EXPECT_EQ(TemporaryDirectory(), "/tmp");
    }
    {
        ScopedEnv empty("TMPDIR", "");
        EXPECT_EQ(TemporaryDirectory(), "/tmp");
    }
    // A trailing "/" is kept as set; the doubled separator names the same file.
    const std::string slashed = scratch.Path() + "/";
    ScopedEnv tmp("TMPDIR", slashed.c_str());
    EXPECT_EQ(TemporaryDirectory(), slashed);
    RecordedBoxes recorded;
    SetupContext context;
    BuildExample(context.project);
    EXPECT_EQ(context.project.AppendValue("b.ptf"), -1);
    EXPECT_EQ(context.project.logFilePath, scratch.Path() + "//cpm.log");
    EXPECT_EQ(ReadWhole(scratch / "cpm.log"), kExampleBlock);
}

struct KindCase {
    const char* name;
    std::function<int(CSpiProject&)> run;
    const char* headerLines; // what follows the "Error" line and the empty line
    const char* boxText;
    uint32_t style;
};

TEST(RefusalLog, EachOperationNamesItsValueAndItsLockFile) {
    const KindCase cases[] = {
        {"AppendValue", [](CSpiProject& p) { return p.AppendValue("v.ptf"); },
         "The directive \"GLOBAL:opt\"\ncannot be set to value \"v.ptf\"\nbecause of the following "
         "control settings.\n",
         "The directive opt cannot be set to value v.ptf because the directive \nis locked at "
         "site.cpm",
         0x40010},
        {"AppendBool", [](CSpiProject& p) { return p.AppendBool(0, BoolYesNo); },
         "The directive \"GLOBAL:opt\"\ncannot be set to value \"NO\"\nbecause of the following "
         "control settings.\n",
         "The directive opt cannot be set to value NO because the directive \nis locked at "
         "site.cpm",
         0x40010},
        {"ClearValues", [](CSpiProject& p) { return p.ClearValues(); },
         "The value of directive \"GLOBAL:opt\"\ncannot be modified because of the following "
         "control "
         "settings.\n",
         "The directive opt cannot be modified because the directive \nis locked at site.cpm",
         0x10},
        {"SetValue", [](CSpiProject& p) { return p.SetValue("v.ptf"); },
         "The directive \"GLOBAL:opt\"\ncannot be set to value \"v.ptf\"\nbecause of the following "
         "control settings.\n",
         "The directive opt cannot be set to value v.ptf because the directive \nis locked at "
         "site.cpm",
         0x10},
        {"SetBool", [](CSpiProject& p) { return p.SetBool(0, BoolOnOff); },
         "The directive \"GLOBAL:opt\"\ncannot be set to value \"OFF\"\nbecause of the following "
         "control settings.\n",
         "The directive opt cannot be set to value OFF because the directive \nis locked at "
         "site.cpm",
         0x10},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        RecordedBoxes recorded;
        SetupContext context;
        CSpiProject& project = context.project;
        project.logFilePath = scratch / "cpm.log";
        project.projectFileName = "board.cpm";
        // A site level with control settings but no values, and nothing in force.
        StoreBuilder(project)
            .Program("GLOBAL")
            .Directive("opt", LevelProject)
            .Controls(LevelSite, {"lock", "other"});
        ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
        ASSERT_EQ(project.FindDirective("opt"), 0);
        EXPECT_EQ(c.run(project), -1);
        EXPECT_EQ(ReadWhole(project.logFilePath),
                  "Error------------------------------------------------------\n\n" +
                      std::string(c.headerLines) +
                      "\nDirective Value at\n"
                      "\tzel.cpm: \n"
                      "\tsite.cpm:  (  \"lock\" \"other\" ) \n"
                      "\tboard.cpm: \n"
                      "\tuser.cpm: \n"
                      "\nThe winning value for the directive \"opt\" is \n"
                      "read from \"board.cpm\"\n"
                      "-----------------------------------------------------------\n\n\n");
        ASSERT_EQ(recorded.boxes.size(), 1u);
        EXPECT_EQ(recorded.boxes[0].text, c.boxText);
        EXPECT_EQ(recorded.boxes[0].caption, RefusalCaption);
        EXPECT_EQ(recorded.boxes[0].style, c.style);
    }
}

TEST(RefusalLog, AUserLevelRefusalWithoutALockNamesNoFile) {
    ScratchDir scratch;
    RecordedBoxes recorded;
    SetupContext context;
    context.project.logFilePath = scratch / "cpm.log";
    StoreBuilder(context.project)
        .Program("GLOBAL")
        .Directive("u", LevelUser)
        .Values(LevelUser, {"x"})
        .Controls(LevelProject, {"allow_user_cpm"});
    ASSERT_EQ(context.project.SelectProgram("GLOBAL"), 0);
    ASSERT_EQ(context.project.FindDirective("u"), 0);
    EXPECT_EQ(context.project.AppendValue("y"), -1);
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(recorded.boxes[0].text,
              "The directive u cannot be set to value y because the directive \nis locked at ");
    const std::string log = ReadWhole(scratch / "cpm.log");
    EXPECT_NE(log.find("\tuser.cpm:  \"x\"\n"), std::string::npos);
    EXPECT_NE(log.find("is  \"x\"\nread from \"user.cpm\"\n"), std::string::npos);
}

TEST(RefusalLog, TextsOfAnyLengthAreWrittenWhole) {
    ScratchDir scratch;
    RecordedBoxes recorded;
    SetupContext context;
    CSpiProject& project = context.project;
    project.logFilePath = scratch / "cpm.log";
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back("value" + std::to_string(i));
    StoreBuilder(project)
        .Program("GLOBAL")
        .Directive("big", LevelSite)
        .Values(LevelSite, many)
        .Controls(LevelSite, {"lock"});
    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
    ASSERT_EQ(project.FindDirective("big"), 0);
    const std::string huge(300000, 'h');
    EXPECT_EQ(project.SetValue(huge), -1);

    const std::string log = ReadWhole(project.logFilePath);
    EXPECT_NE(log.find("cannot be set to value \"" + huge + "\"\nbecause"), std::string::npos);
    EXPECT_NE(log.find(" \"value19999\" (  \"lock\" ) \n\t<project>.cpm: "), std::string::npos);
    EXPECT_NE(log.find("is  \"value0\""), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 62), std::string(59, '-') + "\n\n\n");
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(recorded.boxes[0].text, "The directive big cannot be set to value " + huge +
                                          " because the directive \nis locked at site.cpm");
}

// ---- Hostile log paths ----

struct HostileRow {
    const char* name;
    // Prepares the scratch directory and gives the log path.
    std::function<std::string(const ScratchDir&)> prepare;
    // The log's content expected afterwards (for rows that gain a block), or checks that nothing
    // around it changed.
    std::function<void(const ScratchDir&, const std::string& path)> verify;
    bool needsRoot = false;
};

void ExpectFile(const std::string& path, const std::string& content) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    EXPECT_EQ(ReadWhole(path), content) << path;
}

void ExpectAbsent(const std::string& path) {
    struct stat info {};
    EXPECT_NE(::lstat(path.c_str(), &info), 0) << path << " exists";
}

int fifoReader = -1;

const HostileRow kHostileRows[] = {
    {"absent_is_created_private", [](const ScratchDir& s) { return s / "cpm.log"; },
     [](const ScratchDir&, const std::string& path) {
         ExpectFile(path, kExampleBlock);
         struct stat info {};
         ASSERT_EQ(::stat(path.c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0600u);
     }},
    {"own_file_is_appended",
     [](const ScratchDir& s) {
         WriteWhole(s / "cpm.log", "earlier\n");
         ::chmod((s / "cpm.log").c_str(), 0644);
         return s / "cpm.log";
     },
     [](const ScratchDir&, const std::string& path) {
         ExpectFile(path, "earlier\n" + kExampleBlock);
     }},
    {"symlink_to_another_file",
     [](const ScratchDir& s) {
         WriteWhole(s / "victim", "victim\n");
         ::symlink((s / "victim").c_str(), (s / "cpm.log").c_str());
         return s / "cpm.log";
     },
     [](const ScratchDir& s, const std::string&) { ExpectFile(s / "victim", "victim\n"); }},
    {"dangling_symlink",
     [](const ScratchDir& s) {
         ::symlink((s / "planted").c_str(), (s / "cpm.log").c_str());
         return s / "cpm.log";
     },
     [](const ScratchDir& s, const std::string&) { ExpectAbsent(s / "planted"); }},
    {"second_hard_link",
     [](const ScratchDir& s) {
         WriteWhole(s / "victim", "victim\n");
         ::link((s / "victim").c_str(), (s / "cpm.log").c_str());
         return s / "cpm.log";
     },
     [](const ScratchDir& s, const std::string& path) {
         ExpectFile(s / "victim", "victim\n");
         ExpectFile(path, "victim\n");
     }},
    {"fifo_without_reader",
     [](const ScratchDir& s) {
         ::mkfifo((s / "cpm.log").c_str(), 0600);
         return s / "cpm.log";
     },
     [](const ScratchDir&, const std::string&) {}},
    {"fifo_with_reader",
     [](const ScratchDir& s) {
         ::mkfifo((s / "cpm.log").c_str(), 0600);
         // With a reader present a writer's open succeeds at once.
         fifoReader = ::open((s / "cpm.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         return s / "cpm.log";
     },
     [](const ScratchDir&, const std::string&) {
         ASSERT_GE(fifoReader, 0);
         char byte;
         EXPECT_LE(::read(fifoReader, &byte, 1), 0) << "something reached the FIFO";
         ::close(fifoReader);
     }},
    {"directory",
     [](const ScratchDir& s) {
         std::filesystem::create_directory(s / "cpm.log");
         return s / "cpm.log";
     },
     [](const ScratchDir&, const std::string& path) {
         EXPECT_TRUE(std::filesystem::is_directory(path));
         EXPECT_TRUE(std::filesystem::is_empty(path));
     }},
    {"file_of_another_user",
     [](const ScratchDir& s) {
         WriteWhole(s / "cpm.log", "theirs\n");
         ::chmod((s / "cpm.log").c_str(), 0666);
         if (::chown((s / "cpm.log").c_str(), 65534, 65534) != 0)
             ADD_FAILURE() << "chown to nobody failed";
         return s / "cpm.log";
     },
     [](const ScratchDir&, const std::string& path) { ExpectFile(path, "theirs\n"); }, true},
    {"dev_full", [](const ScratchDir&) { return std::string("/dev/full"); },
     [](const ScratchDir&, const std::string&) {}},
};

void PrintTo(const HostileRow& row, std::ostream* os) {
    *os << row.name;
}

class HostileLogPath : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileLogPath, TheBoxIsShownAndTheWriteRefused) {
    const HostileRow& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "a file of another user can be made only by root";
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    RecordedBoxes recorded;
    SetupContext context;
    BuildExample(context.project);
    const std::string path = row.prepare(scratch);
    context.project.logFilePath = path;

    EXPECT_EQ(context.project.AppendValue("b.ptf"), -1);
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(context.project.logFilePath, path);
    row.verify(scratch, path);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileLogPath, ::testing::ValuesIn(kHostileRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RefusalLog, AWriteErrorCostsOnlyTheBlock) {
    // A file size limit makes the write fail on a regular file, as a full disk does.
    ScratchDir scratch;
    const std::string path = scratch / "cpm.log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int boxes = 0;
        SetRefusalPresenter([&boxes](const RefusalBox&) { ++boxes; });
        SetupContext context;
        context.project.logFilePath = path;
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt", LevelInstall)
            .Controls(LevelInstall, {"lock"});
        context.project.SelectProgram("GLOBAL");
        context.project.FindDirective("ppt");
        const int first = context.project.AppendValue("b.ptf");
        const int second = context.project.SetValue("c.ptf");
        ::_exit(first == -1 && second == -1 && boxes == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LE(std::filesystem::file_size(path), 100u);
}

TEST(RefusalLog, ConcurrentProcessesLeaveWholeBlocks) {
    constexpr int kProcesses = 8;
    constexpr int kRefusals = 200;
    ScratchDir scratch;
    const std::string shared = scratch / "cpm.log";
    // Blocks larger than a pipe buffer, each naming its writer.
    const auto valueOf = [](int process) {
        return "p" + std::to_string(process) + "-" + std::string(6000, 'x');
    };
    const auto refuse = [](const std::string& logPath, const std::string& value, int times) {
        SetupContext context;
        context.project.logFilePath = logPath;
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt", LevelInstall)
            .Values(LevelInstall, {"a.ptf"})
            .Controls(LevelInstall, {"lock"});
        context.project.SelectProgram("GLOBAL");
        context.project.FindDirective("ppt");
        bool allRefused = true;
        for (int i = 0; i < times; ++i)
            allRefused = context.project.AppendValue(value) == -1 && allRefused;
        return allRefused;
    };

    const RefusalPresenter previous = SetRefusalPresenter({});
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(refuse(shared, valueOf(p), kRefusals) ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // What one process alone writes for each writer.
    std::map<std::string, int> expected;
    for (int p = 0; p < kProcesses; ++p) {
        const std::string single = scratch / ("single" + std::to_string(p));
        ASSERT_TRUE(refuse(single, valueOf(p), 1));
        expected[ReadWhole(single)] = 0;
    }
    SetRefusalPresenter(previous);

    const std::string log = ReadWhole(shared);
    const std::string start = "Error------------------------------------------------------\n\n";
    int blocks = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t next = log.find(start, at + 1);
        const std::string block =
            log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        auto found = expected.find(block);
        ASSERT_NE(found, expected.end()) << "a torn block at byte " << at;
        ++found->second;
        ++blocks;
        at = next == std::string::npos ? log.size() : next;
    }
    EXPECT_EQ(blocks, kProcesses * kRefusals);
    for (const auto& [block, count] : expected)
        EXPECT_EQ(count, kRefusals);
}

} // namespace
