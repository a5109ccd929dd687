// A process killed at any moment of a save leaves the level file old or new, never a mix.

#include "level_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace levelfiles;

namespace {

struct Driver {
    pid_t pid = -1;
    int output = -1; // its standard output: one byte when the save begins
};

Driver StartDriver(const std::string& projectDir, const std::string& value) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A sanitized driver would check for leaks at every exit; a killed one has none to
        // report, and the check would only slow the thousand runs down.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(options ? options : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execl(LEVELFILES_SAVE_DRIVER, LEVELFILES_SAVE_DRIVER, projectDir.c_str(), value.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    return {pid, ends[0]};
}

// Waits for the byte that says the save begins; false when the driver ended first.
bool SaveBegins(const Driver& driver) {
    char byte = 0;
    ssize_t got;
    do
        got = ::read(driver.output, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1;
}

int Finish(Driver& driver) {
    int status = 0;
    ::waitpid(driver.pid, &status, 0);
    ::close(driver.output);
    return status;
}

class KilledSave : public LevelFilesTest {
protected:
    void SetUp() override {
        LevelFilesTest::SetUp();
        // Big enough that writing it takes many moments.
        std::string text =
            "# board\n[GLOBAL]\nmerge_ppt = \"v\"   # the one that changes\nppt = [\n";
        for (int i = 0; i < 1000; ++i)
            text += "    \"lib/part-table-" + std::to_string(i) + ".ptf\",  # entry\n";
        text += "]\n";
        Write(LevelProject, text);
    }

    std::vector<std::string> Strays() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(paths.projectDir))
            if (entry.path().filename() != "board.cpm")
                names.push_back(entry.path().string());
        return names;
    }

    static std::string ValueIn(const std::string& text) {
        const std::size_t begin = text.find("merge_ppt = \"") + 13;
        return text.substr(begin, text.find('"', begin) - begin);
    }

    static std::string WithValue(std::string text, const std::string& value) {
        const std::size_t begin = text.find("merge_ppt = \"") + 13;
        return text.replace(begin, text.find('"', begin) - begin, value);
    }
};

TEST_F(KilledSave, LeavesTheOldOrTheNewFileAndAtMostOneTemporaryFile) {
    using Clock = std::chrono::steady_clock;
    // How long a whole save takes here, so that the kills spread over all of it.
    std::vector<Clock::duration> durations;
    for (int i = 0; i < 5; ++i) {
        Driver driver = StartDriver(paths.projectDir, "calibrate" + std::to_string(i));
        ASSERT_GT(driver.pid, 0);
        ASSERT_TRUE(SaveBegins(driver));
        const Clock::time_point begin = Clock::now();
        const int status = Finish(driver);
        durations.push_back(Clock::now() - begin);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::sort(durations.begin(), durations.end());
    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(durations[2]) * 3 / 2;

#if defined(__SANITIZE_ADDRESS__)
    // A sanitized driver takes a quarter of a second to start; the plain build's run makes the
    // full 1,000 tries, this one checks the sanitized save at fewer moments.
    constexpr int tries = 200;
#else
    constexpr int tries = 1000;
#endif
    std::mt19937 random(20261218);
    std::vector<long> delays; // nanoseconds, all different
    for (int i = 0; i < tries; ++i)
        delays.push_back(static_cast<long>(span.count() * i / tries) + i % 7);
    std::shuffle(delays.begin(), delays.end(), random);

    int oldKept = 0;
    int newWritten = 0;
    int temporaryLeft = 0;
    // merge_ppt in the file: what the last calibration run saved.
    std::string current = ValueIn(Read(LevelProject));
    for (int i = 0; i < tries; ++i) {
        const std::string before = Read(LevelProject);
        const std::string value = "v" + std::to_string(i);
        const std::string after = WithValue(before, value);

        Driver driver = StartDriver(paths.projectDir, value);
        ASSERT_GT(driver.pid, 0);
        ASSERT_TRUE(SaveBegins(driver)) << "try " << i;
        const timespec pause{0, delays[static_cast<std::size_t>(i)]};
        ::nanosleep(&pause, nullptr);
        ::kill(driver.pid, SIGKILL);
        Finish(driver);

        const std::string now = Read(LevelProject);
        ASSERT_TRUE(now == before || now == after)
            << "try " << i << " after " << delays[static_cast<std::size_t>(i)] << " ns";
        (now == before ? oldKept : newWritten)++;
        const std::vector<std::string> strays = Strays();
        ASSERT_LE(strays.size(), 1u) << "try " << i;
        temporaryLeft += static_cast<int>(strays.size());

        // The next start ignores a temporary file left behind.
        SetupContext next;
        ASSERT_TRUE(LoadLevelFiles(next, paths).ok()) << "try " << i;
        ASSERT_EQ(next.project.SelectProgram("GLOBAL"), SpiResult::Found);
        ASSERT_EQ(next.project.FindDirective("merge_ppt"), SpiResult::Found);
        if (now == after)
            current = value;
        EXPECT_EQ(next.project.currentDirective->WinningValues().Values(),
                  std::vector<std::string>{current});
        for (const std::string& stray : strays)
            std::filesystem::remove(stray);
    }
    std::cout << tries << " kills over " << span.count() / 1000 << " us: " << oldKept << " old, "
              << newWritten << " new, " << temporaryLeft << " temporary files left\n";
}

} // namespace
