// The reference host at scale: project-setup's start and a save after one added file, each
// beside its floor in the same iteration, the two taking turns at running first. The project
// file holds three lists of N entries, one entry a line; the part table files of the first list
// exist. Prints a table of medians (and the ratio of medians of the per-iteration pairs).
//
// - start: project-setup run as a child process with --screenshot on the offscreen platform,
//   from exec to exit (process start, Qt, the level files, the module, the page, the first
//   shown window rendered and saved as PNG); its CPU time (user + system, from wait4). Floor:
//   in this process, toml++ parsing the same level file plus "bare fill" (three QListWidgets
//   with uniform item sizes, each filled with its distinct entries in one addItems call) plus
//   one access() per part table file; thread CPU time. "start, empty project" is the same start
//   with no level file: the fixed cost. "cold floor" rows run the same floor's work as a process
//   of its own (start_floor), exec to exit, timed as the host is.
// - save: in this process, the setup window with the real page module; the part table list's
//   add command adds one existing file, then Apply (WriteToCPM: the commit, the setOptions
//   command through the Tcl interpreter and the log pane; then the level-file save) is timed,
//   wall clock. Floor: writing the bytes that save wrote to a new file in the same directory,
//   fsync and rename, wall clock; a second floor also fsyncs the directory after the rename, as
//   the host's save does to make the rename durable. "level-file save" is SaveLevelFiles alone
//   after one value appended to the store (no window), beside the same floor. "first Apply after
//   opening" is the window's first Apply, one sample a run (the save row has the others). Every
//   row also gives all threads' CPU time of host and floor.
// - The first write of a file's size in a process gets its page cache from memory no write here
//   has used yet, which costs this machine's kernel about five times a later write; whoever goes
//   second gets the pages the first one's rename freed. So that the first Apply and its floor
//   write alike, two untimed floor writes go before them (--unprimed leaves them out, as before:
//   then the first Apply pays that cost and its floor does not).
#include "bare_lists.h"
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "host/levelfiles/level_files.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "resources/resource_ids.h"
#include "store/refusal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Wall() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// All the process's threads' CPU time (user and system).
double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Sample {
    double host = 0;
    double base = 0;
    double hostWall = 0; // the child's wall time, for start
    double synced = 0;   // save rows: the floor with the directory fsync'ed too; 0 for none
    double hostCpu = 0;  // all threads' CPU time of host and floor
    double baseCpu = 0;
};

struct Row {
    std::string name;
    std::string baseline;
    std::string clock;
    int64_t size = 0;
    double goal = 0; // 0: none
    std::vector<Sample> samples;
};
std::vector<Row> rows;

// Runs both, the host first in even iterations.
void Alternate(int iteration, const std::function<void()>& host,
               const std::function<void()>& base) {
    if (iteration % 2 == 0) {
        host();
        base();
    } else {
        base();
        host();
    }
}

// ---- The scratch project ----

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Numbered(const std::string& stem, int64_t i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(i));
    return stem + digits + ".ptf";
}

// `n` values, every tenth a case-only repeat of an earlier one (as page_bench's lists).
Strings ListValues(int64_t n, const std::string& stem) {
    Strings values;
    values.reserve(static_cast<std::size_t>(n));
    int64_t distinct = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i % 10 == 9)
            values.push_back(Upper(values[static_cast<std::size_t>((i * 7919) % i)]));
        else
            values.push_back(Numbered(stem, distinct++));
    }
    return values;
}

Strings Distinct(const Strings& values) {
    Strings shown;
    std::map<std::string, bool> seen;
    for (const std::string& v : values)
        if (seen.emplace(Folded(v), true).second)
            shown.push_back(v);
    return shown;
}

const char* const kListNames[3] = {"ppt", "exclude_ppt", "include_ppt"};
const char* const kStems[3] = {"./lib/parts/standard/part_table_", "OBSOLETE_TABLE_",
                               "PREFERRED_TABLE_"};

std::string Quoted(const std::string& text) {
    return "\"" + text + "\""; // the generated values need no escapes
}

// A project file of three lists of `n` entries, one entry a line, as the host saved it before
// (every directive the page writes is there).
std::string ProjectText(int64_t n) {
    std::string text = "# generated by host_bench\n[GLOBAL]\nmerge_ppt = \"OFF\"\n"
                       "match_case_sensitive_ptf = \"OFF\"\nuse_library_ppt = \"OFF\"\n";
    for (int l = 0; l < 3; ++l) {
        text += std::string(kListNames[l]) + " = [\n";
        for (const std::string& v : ListValues(n, kStems[l]))
            text += "    " + Quoted(v) + ",\n";
        text += "]\n";
    }
    return text;
}

struct Project {
    fs::path root;
    levelfiles::LevelPaths paths;
    fs::path File() const { return fs::path(paths.projectDir) / "board.cpm"; }
};

// A project with the level file for `n` (none for 0) and every part table file of the first
// list present, so the page's health check finds them.
Project MakeProject(const fs::path& scratch, int64_t n) {
    Project p;
    std::string name = "n";
    name += std::to_string(n);
    p.root = scratch / name;
    for (const char* dir : {"install", "site", "user", "board"})
        fs::create_directories(p.root / dir);
    p.paths = {(p.root / "install").string(), (p.root / "site").string(),
               (p.root / "board").string(), (p.root / "user").string(), "board"};
    if (n == 0)
        return p;
    std::ofstream(p.File(), std::ios::binary) << ProjectText(n);
    const fs::path board = p.root / "board";
    fs::create_directories(board / "lib/parts/standard");
    fs::create_directories(board / "lib/parts/added");
    for (const std::string& v : Distinct(ListValues(n, kStems[0])))
        std::ofstream(board / v);
    return p;
}

// ---- Start ----

struct ChildRun {
    double cpu = 0;
    double wall = 0;
};

// Runs `args` as a child with its standard output discarded, from exec to exit; its CPU time
// from wait4.
ChildRun RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = Wall();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "host_bench: %s failed\n", args[0].c_str());
        std::exit(1);
    }
    ChildRun run;
    run.wall = Wall() - start;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

ChildRun RunHost(const Project& p, const fs::path& screenshot) {
    return RunChild({PROJECT_SETUP_PATH, "--project", p.paths.projectDir, "--install",
                     p.paths.installDir, "--site", p.paths.siteDir, "--user", p.paths.userDir,
                     "--screenshot", screenshot.string()});
}

// The floor's work in a process of its own (start_floor.cpp).
ChildRun RunColdFloor(const Project& p, int64_t n) {
    return RunChild({START_FLOOR_PATH, n > 0 ? p.File().string() : "-", p.paths.projectDir});
}

QStringList Texts(const Strings& entries) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& e : entries)
        texts.push_back(QString::fromStdString(e));
    return texts;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reading and parsing the level file (as the host does, with no source path in the nodes),
// then three bare lists filled; thread CPU time.
double StartFloor(const Project& p, int64_t n, const Strings (&shown)[3]) {
    BareLists bare;
    const double start = ThreadCpu();
    std::size_t parsed = 0;
    if (n > 0) {
        const toml::table root = toml::parse(ReadAll(p.File()));
        for (const char* name : kListNames)
            if (const toml::array* a = root["GLOBAL"][name].as_array())
                parsed += a->size();
    }
    for (int l = 0; l < 3; ++l)
        bare.lists[l]->addItems(Texts(shown[l]));
    const double time = ThreadCpu() - start;
    if (parsed != static_cast<std::size_t>(3 * n))
        std::abort();
    return time;
}

// One access() per part table file, as the page's marks in the first frame need; thread CPU
// time.
double AccessFloor(const Strings& files) {
    const double start = ThreadCpu();
    std::size_t found = 0;
    for (const std::string& file : files)
        found += ::access(file.c_str(), R_OK) == 0;
    const double time = ThreadCpu() - start;
    if (found != files.size())
        std::abort();
    return time;
}

void Start(const fs::path& scratch, int64_t n, int iterations) {
    const Project p = MakeProject(scratch, n);
    Strings shown[3];
    for (int l = 0; l < 3 && n > 0; ++l)
        shown[l] = Distinct(ListValues(n, kStems[l]));
    // The part table files as the page finds them, made absolute outside the timer.
    Strings files;
    for (const std::string& entry : shown[0])
        files.push_back((p.root / "board" / entry).string());
    // The goal is judged on the floor with the part table files' access(), which no start that
    // shows their marks can skip, as the page's load is; the floor without it is kept beside,
    // from the same runs.
    Row row{n ? "start" : "start, empty project",
            "toml++ parse + bare fill + access()",
            "CPU",
            n,
            n ? 2.0 : 0.0,
            {}};
    Row old{"start (old floor)", "toml++ parse + bare fill", "CPU", n, 0.0, {}};
    // The same floor's work run as a process of its own, exec to exit like the host: beside the
    // floor above, which runs in this warm process (its libraries loaded, its heap's pages
    // touched, its lists' teardown outside the timer), it shows what a fresh process adds.
    Row cold{n ? "start (cold floor)" : "start, empty project (cold floor)",
             n ? "the same floor, own process" : "empty lists, own process",
             "CPU",
             n,
             0.0,
             {}};
    for (int i = 0; i < iterations; ++i) {
        Sample o;
        Sample c;
        double access = 0;
        Alternate(
            i,
            [&] {
                const ChildRun run = RunHost(p, scratch / "shot.png");
                o.host = run.cpu;
                o.hostCpu = run.cpu;
                o.hostWall = run.wall;
            },
            [&] {
                o.base = StartFloor(p, n, shown);
                o.baseCpu = o.base;
                access = AccessFloor(files);
                const ChildRun run = RunColdFloor(p, n);
                c.base = run.cpu;
                c.baseCpu = run.cpu;
            });
        c.host = c.hostCpu = o.host;
        c.hostWall = o.hostWall;
        cold.samples.push_back(c);
        Sample s = o;
        s.base += access;
        s.baseCpu = s.base;
        row.samples.push_back(s);
        old.samples.push_back(o);
        std::fprintf(stderr,
                     "start %lld: host %.3f s CPU (%.3f s wall), floor %.3f s + access() %.3f s, "
                     "own process %.3f s\n",
                     static_cast<long long>(n), o.host, o.hostWall, o.base, access, c.base);
    }
    rows.push_back(std::move(row));
    if (n > 0)
        rows.push_back(std::move(old));
    rows.push_back(std::move(cold));
}

// ---- Save ----

// A new file beside `like` with `bytes`, written, fsync'ed and renamed into place; with
// `syncDirectory`, the directory is fsync'ed after the rename as the host's save does, which is
// what makes the rename itself durable.
double WriteFloor(const fs::path& like, const std::string& bytes, bool syncDirectory = false) {
    const std::string temp = like.string() + ".floor.tmp";
    const std::string target = like.string() + ".floor";
    const double start = Wall();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0)
        std::abort();
    if (syncDirectory) {
        const int dir = ::open(like.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0)
            std::abort();
    }
    return Wall() - start;
}

// Both floors of a save, in turns as to which goes first.
void WriteFloors(int iteration, const fs::path& like, Sample& s) {
    const std::string bytes = ReadAll(like);
    Alternate(
        iteration,
        [&] {
            const double cpu = ProcessCpu();
            s.base = WriteFloor(like, bytes);
            s.baseCpu = ProcessCpu() - cpu;
        },
        [&] { s.synced = WriteFloor(like, bytes, true); });
}

// Presses the part table list's add button and types `text` into its dialog. The press is
// queued: the dialog is answered once it is up, and the events run until the command has ended.
void AddThroughPage(QWidget& window, const std::string& text) {
    bool answered = false;
    std::function<void()> answer = [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            QTimer::singleShot(0, answer);
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(ResourceId::AddEdit))
            ->setText(QString::fromStdString(text));
        answered = true;
        dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(ResourceId::IdOk))->click();
    };
    QTimer::singleShot(0, answer);
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->data().toInt() == ResourceId::CmdAddPpt) {
                action->trigger();
                while (!answered)
                    QApplication::processEvents();
                return;
            }
    std::abort();
}

bool primed = true;

void Save(const fs::path& scratch, int64_t n, int iterations) {
    const Project p = MakeProject(scratch, n);
    const fs::path previous = fs::current_path();
    SetupContext context;
    levelfiles::LoadResult loaded = levelfiles::LoadLevelFiles(context, p.paths);
    if (!loaded.ok())
        std::abort();
    fs::current_path(p.paths.projectDir);
    PageModule module;
    std::string error;
    if (!module.Load(PAGE_MODULE, error))
        std::abort();
    // The window's first Apply, what a person does after opening (it also drops the file's
    // case-only repeats), is a row of its own: one sample a run.
    Row first{"first Apply after opening", "write + fsync + rename", "wall", n, 3.0, {}};
    Row row{"save after one added file", "write + fsync + rename", "wall", n, 3.0, {}};
    {
        SetupWindow window(module.Api(), context, p.paths, "");
        window.SetLoadedLevels(std::move(loaded.loaded));
        if (!window.CreatePage(error))
            std::abort();
        window.show();
        QApplication::processEvents();
        if (primed) {
            // The second rename frees the first write's pages for the first timed write.
            const std::string bytes = ReadAll(p.File());
            WriteFloor(p.File(), bytes);
            WriteFloor(p.File(), bytes);
        }
        for (int i = 0; i < iterations; ++i) {
            const std::string added = Numbered("lib/parts/added/part_table_", i);
            std::ofstream(fs::path(p.paths.projectDir) / added);
            AddThroughPage(window, Quoted(p.paths.projectDir + "/" + added));
            Sample s;
            Alternate(
                i,
                [&] {
                    const double start = Wall();
                    const double cpu = ProcessCpu();
                    if (!window.Apply())
                        std::abort();
                    s.host = Wall() - start;
                    s.hostCpu = ProcessCpu() - cpu;
                },
                // Before the host's save in even iterations: the bytes of the save before, one
                // entry shorter.
                [&] { WriteFloors(i, p.File(), s); });
            if (ReadAll(p.File()).find(added) == std::string::npos)
                std::abort();
            (i == 0 ? first : row).samples.push_back(s);
            std::fprintf(stderr, "save %lld: host %.3f s, floor %.3f s\n",
                         static_cast<long long>(n), s.host, s.base);
        }
    }
    module.Unload();
    SetMainWindow(nullptr);
    rows.push_back(std::move(first));
    rows.push_back(std::move(row));

    // The level-file save alone, on the file as the host left it.
    SetupContext alone;
    levelfiles::LoadResult again = levelfiles::LoadLevelFiles(alone, p.paths);
    if (!again.ok())
        std::abort();
    CSpiDirective* ppt = nullptr;
    for (const auto& program : *alone.project.programList)
        for (const auto& directive : *program->directiveList)
            if (directive->name == "ppt")
                ppt = directive.get();
    Row files{"level-file save", "write + fsync + rename", "wall", n, 0, {}};
    for (int i = 0; i < iterations; ++i) {
        ppt->Values(LevelProject).Append(Numbered("./lib/parts/alone/part_table_", i));
        ppt->changedProject = 1;
        Sample s;
        Alternate(
            i,
            [&] {
                const double start = Wall();
                const double cpu = ProcessCpu();
                if (!levelfiles::SaveLevelFiles(alone.project, p.paths, again.loaded).ok())
                    std::abort();
                s.host = Wall() - start;
                s.hostCpu = ProcessCpu() - cpu;
            },
            [&] { WriteFloors(i, p.File(), s); });
        files.samples.push_back(s);
    }
    rows.push_back(std::move(files));
    fs::current_path(previous);
}

void PrintTable() {
    // The goal is judged against the first floor; a save's second floor also fsyncs the
    // directory, as the host's save does.
    std::printf("\n| benchmark | N | host ms | floor | floor ms | ratio | goal | met | floor + dir "
                "fsync ms | ratio to it | host CPU ms | floor CPU ms | CPU ratio |\n"
                "|---|---:|---:|---|---:|---:|---:|:---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) {
        std::vector<double> host;
        std::vector<double> base;
        std::vector<double> ratio;
        std::vector<double> synced;
        std::vector<double> syncedRatio;
        std::vector<double> hostCpu;
        std::vector<double> baseCpu;
        std::vector<double> cpuRatio;
        for (const Sample& s : r.samples) {
            hostCpu.push_back(s.hostCpu);
            baseCpu.push_back(s.baseCpu);
            if (s.baseCpu > 0)
                cpuRatio.push_back(s.hostCpu / s.baseCpu);
            host.push_back(s.host);
            base.push_back(s.base);
            ratio.push_back(s.host / s.base);
            if (s.synced > 0) {
                synced.push_back(s.synced);
                syncedRatio.push_back(s.host / s.synced);
            }
        }
        char syncedText[48] = "- | -";
        if (!synced.empty())
            std::snprintf(syncedText, sizeof syncedText, "%.1f | %.2f", Median(synced) * 1e3,
                          Median(syncedRatio));
        char goal[16] = "-";
        if (r.goal > 0)
            std::snprintf(goal, sizeof goal, "%.2f", r.goal);
        const double median = Median(ratio);
        char ratioText[16] = "-";
        if (r.size > 0)
            std::snprintf(ratioText, sizeof ratioText, "%.2f", median);
        char cpuText[16] = "-";
        if (r.size > 0 && !cpuRatio.empty())
            std::snprintf(cpuText, sizeof cpuText, "%.2f", Median(cpuRatio));
        std::printf(
            "| %s (%s) | %lld | %.1f | %s | %.1f | %s | %s | %s | %s | %.1f | %.1f | %s |\n",
            r.name.c_str(), r.clock.c_str(), static_cast<long long>(r.size), Median(host) * 1e3,
            r.baseline.c_str(), Median(base) * 1e3, ratioText, goal,
            r.goal == 0 || median <= r.goal ? (r.goal == 0 ? "-" : "yes") : "NO", syncedText,
            Median(hostCpu) * 1e3, Median(baseCpu) * 1e3, cpuText);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<int64_t> sizes = {20000, 80000};
    int iterations = 5;
    bool start = true;
    bool save = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--start")
            save = false;
        else if (arg == "--save")
            start = false;
        else if (arg == "--unprimed")
            primed = false;
        else if (arg.rfind("--n=", 0) == 0)
            sizes = {std::atoll(arg.c_str() + 4)};
        else if (arg.rfind("--iterations=", 0) == 0)
            iterations = std::atoi(arg.c_str() + 13);
        else {
            std::fprintf(stderr, "usage: host_bench [--start|--save] [--unprimed] [--n=N] "
                                 "[--iterations=K]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    CQVErrorHandler::SetPresenter(
        [](const std::string&, const std::vector<std::string>&, const std::string&) {});
    SetRefusalPresenter([](const RefusalBox&) {});
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/host_bench.XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr)
        return 1;
    // The store's refusal log goes to TMPDIR; keep it in the scratch directory.
    setenv("TMPDIR", scratch.c_str(), 1);
    if (start) {
        Start(scratch, 0, iterations);
        for (const int64_t n : sizes)
            Start(scratch, n, iterations);
    }
    if (save)
        for (const int64_t n : sizes)
            Save(scratch, n, iterations);
    PrintTable();
    fs::remove_all(scratch);
    return 0;
}
