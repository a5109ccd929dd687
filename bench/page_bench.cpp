// The page at scale, each operation timed beside its baseline in the same iteration, so that
// drift of a shared machine hits both alike; every row is timed by the wall clock, all the
// process's threads' CPU time and the GUI thread's CPU time, and a goal names the clock it is
// judged on. Page and baseline take turns at running first (the one run second is faster on this
// machine). Every iteration records the pair; a benchmark reports the median of the per-iteration
// ratios, and the summary at the end adds the growth from the middle to the largest size (fastest
// run against fastest run) and whether the goals are met. Peak memory is measured in child
// processes, one per subject.
//
// Lists hold N values of which every tenth repeats an earlier one in other letter case. The run
// works in a scratch project directory where the part table files named exist, as they do in
// a project; one series adds files that do not exist, each then marked as missing.
#include "page/context_slot.h"
#include "page/list_box.h"
#include "page/path_text.h"
#include "page/ppt_dlg.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "store/expand.h"
#include "store/project.h"
#include "store/refusal.h"
#include "store/store_builder.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tcl.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The thread's own CPU time: other processes on a shared machine do not count.
struct Clock {
    using time_point = double;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

// The page's load checks the part table entries on a worker thread beside the GUI thread, so
// the GUI thread's CPU time alone hides work: each row is timed three ways, the GUI thread's
// CPU time, the wall clock, and the CPU time of all the process's threads.
struct Times {
    double thread = 0;
    double wall = 0;
    double process = 0;
};

struct Stamp {
    double thread = Clock::now();
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double process = ProcessCpu();

    static double ProcessCpu() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    Times Since() const {
        const Stamp now;
        return {now.thread - thread, std::chrono::duration<double>(now.wall - wall).count(),
                now.process - process};
    }
};

Times operator+(const Times& a, const Times& b) {
    return {a.thread + b.thread, a.wall + b.wall, a.process + b.process};
}
Times operator*(double k, const Times& a) {
    return {k * a.thread, k * a.wall, k * a.process};
}

// ---- Results ----

struct Sample {
    Times page;
    Times base;
};

// Every row is timed by the three clocks; a goal is judged on one of them.
enum class Judged { Wall, AllThreadsCpu };

struct Goal {
    double maxRatio = 0; // 0: no ratio goal
    Judged on = Judged::Wall;
    double maxGrowth = 4.4;
};

// benchmark name -> size label -> samples, in registration order for the summary.
struct Series {
    std::string name;
    std::string sizeName;
    Goal goal;
    std::map<int64_t, std::vector<Sample>> samples;
};
std::vector<Series> allSeries;

Series& SeriesOf(const std::string& name) {
    for (Series& s : allSeries)
        if (s.name == name)
            return s;
    std::abort();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

using Clocked = double Times::*;

double MedianPage(const std::vector<Sample>& samples, Clocked clock) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.page.*clock);
    return Median(v);
}
double MedianBase(const std::vector<Sample>& samples, Clocked clock) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.base.*clock);
    return Median(v);
}
// Noise on a shared machine only ever adds time, so growth compares the fastest runs.
double MinPage(const std::vector<Sample>& samples) {
    double least = samples.empty() ? 0 : samples.front().page.wall;
    for (const Sample& s : samples)
        least = std::min(least, s.page.wall);
    return least;
}
double MedianRatio(const std::vector<Sample>& samples, Clocked clock) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.page.*clock / (s.base.*clock));
    return Median(v);
}

void Record(benchmark::State& state, const std::string& name, int64_t size, const Times& page,
            const Times& base) {
    std::vector<Sample>& samples = SeriesOf(name).samples[size];
    samples.push_back({page, base});
    state.SetIterationTime(page.wall);
    state.counters["base_ms"] = MedianBase(samples, &Times::wall) * 1e3;
    state.counters["ratio"] = MedianRatio(samples, &Times::wall);
    state.counters["cpu_ratio"] = MedianRatio(samples, &Times::process);
}

// Runs page and baseline, the page first in even iterations and second in odd ones.
template <typename T, typename Page, typename Base>
void Alternate(int64_t iteration, T& page, T& base, Page runPage, Base runBase) {
    if (iteration % 2 == 0) {
        page = runPage();
        base = runBase();
    } else {
        base = runBase();
        page = runPage();
    }
}

// ---- Data ----

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Numbered(const std::string& stem, int64_t i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(i));
    return stem + digits + ".ptf";
}

// `n` values, every tenth a case-only repeat of an earlier one.
Strings ListValues(int64_t n, const std::string& stem) {
    Strings values;
    values.reserve(n);
    int64_t distinct = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i % 10 == 9)
            values.push_back(Upper(values[(i * 7919) % i]));
        else
            values.push_back(Numbered(stem, distinct++));
    }
    return values;
}

// What the page shows of `values`: the first of each case-folded text, in order.
Strings Distinct(const Strings& values) {
    Strings shown;
    std::map<std::string, bool> seen;
    for (const std::string& v : values) {
        std::string folded = v;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (seen.emplace(folded, true).second)
            shown.push_back(v);
    }
    return shown;
}

const char* const kListNames[3] = {"ppt", "exclude_ppt", "include_ppt"};

// With `missing`, the part table files the first list names do not exist.
Strings ValuesOf(int list, int64_t n, bool missing = false) {
    static const char* const stems[3] = {"./lib/parts/standard/part_table_", "OBSOLETE_TABLE_",
                                         "PREFERRED_TABLE_"};
    if (list == 0 && missing)
        return ListValues(n, "./lib/parts/missing/part_table_");
    return ListValues(n, stems[list]);
}

// ---- The host around the page ----

class MainWindow final : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == WindowMessageEvent::EventType())
            return true;
        return QWidget::event(e);
    }
};

struct Host {
    std::unique_ptr<SetupContext> context = std::make_unique<SetupContext>();
    QWidget parent;
    std::unique_ptr<CQVPptDlg> page;

    Host() {
        contextSlot = context.get();
        parent.resize(700, 600);
        parent.show();
        Options();
    }
    ~Host() {
        page.reset();
        contextSlot = nullptr;
    }
    void Options() {
        ProgramBuilder global = StoreBuilder(context->project).Program("GLOBAL");
        global.Directive("match_case_sensitive_ptf").Values(LevelProject, {"OFF"});
        global.Directive("use_library_ppt").Values(LevelProject, {"ON"});
        global.Directive("merge_ppt").Values(LevelProject, {"OFF"});
    }
    void Lists(int64_t n, int lists = 3, bool missing = false) {
        ProgramBuilder global = StoreBuilder(context->project).Program("GLOBAL");
        for (int l = 0; l < lists; ++l)
            global.Directive(kListNames[l]).Values(LevelProject, ValuesOf(l, n, missing));
    }
    CQVPptDlg& MakePage() {
        page = std::make_unique<CQVPptDlg>();
        if (!page->Create(&parent))
            std::abort();
        page->show();
        QApplication::processEvents();
        return *page;
    }
    ListBox* List(int l) {
        ListBox* lists[3] = {&page->PartTableList, &page->ExcludeList, &page->IncludeList};
        return lists[l];
    }
};

// A bare list widget like the page's: same parent size, same font, uniform item sizes.
std::unique_ptr<QListWidget> BareList(QWidget& parent, const QFont& font, bool show = true) {
    auto list = std::make_unique<QListWidget>(&parent);
    list->setFont(font);
    list->setUniformItemSizes(true);
    list->setGeometry(10, 30, 520, 80);
    if (show)
        list->show();
    return list;
}

QStringList Texts(const Strings& entries) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& e : entries)
        texts.push_back(QString::fromStdString(e));
    return texts;
}

// The floor of showing entries: one call fills the widget, nothing measured.
void BareFill(QListWidget& list, const Strings& entries) {
    list.addItems(Texts(entries));
}

// Baseline of showing entries: one call fills the widget, each entry measured once.
int FillAndMeasure(QListWidget& list, const Strings& entries) {
    const QStringList texts = Texts(entries);
    list.addItems(texts);
    const QFontMetrics metrics(list.font());
    int width = 0;
    for (const QString& t : texts)
        width = std::max(width, metrics.horizontalAdvance(t));
    return width;
}

// Baseline of committing: each entry's text read once into a vector, one Tcl list of the words.
void ReadAndBuildTclList(QListWidget* const* lists, int count) {
    std::vector<std::string> entries;
    std::vector<Tcl_Obj*> words;
    auto word = [&words](const std::string& text) {
        words.push_back(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    };
    word("setOptions");
    word("ppt");
    for (int l = 0; l < count; ++l) {
        word(std::string("-") + kListNames[l]);
        for (int i = 0; i < lists[l]->count(); ++i) {
            entries.push_back(lists[l]->item(i)->text().toStdString());
            std::string text = entries.back();
            ReplaceChar(text, '\\', '/');
            word(text);
        }
    }
    Tcl_Obj* list = Tcl_NewListObj(static_cast<int>(words.size()), words.data());
    Tcl_IncrRefCount(list);
    benchmark::DoNotOptimize(entries.data());
    Tcl_DecrRefCount(list);
}

// ---- 1. Loading ----

// Three bare lists filled in the page's font, as the floor (`measure`: each entry measured too).
Times TimeBareListsThreeWays(const Strings (&shown)[3], bool measure) {
    Host host;
    host.MakePage();
    const QFont font = host.page->PartTableList.Widget()->font();
    std::unique_ptr<QListWidget> lists[3];
    for (auto& list : lists)
        list = BareList(*host.page, font);
    const Stamp start;
    for (int l = 0; l < 3; ++l) {
        if (measure)
            benchmark::DoNotOptimize(FillAndMeasure(*lists[l], shown[l]));
        else
            BareFill(*lists[l], shown[l]);
    }
    return start.Since();
}

// What no load can skip: the bare fill and one access() per part table entry, for its mark.
Times TimeFillAndAccess(const Strings (&shown)[3]) {
    Host host;
    host.MakePage();
    const QFont font = host.page->PartTableList.Widget()->font();
    std::unique_ptr<QListWidget> lists[3];
    for (auto& list : lists)
        list = BareList(*host.page, font);
    const Stamp start;
    for (int l = 0; l < 3; ++l)
        BareFill(*lists[l], shown[l]);
    int found = 0;
    for (const std::string& entry : shown[0])
        found += ::access(entry.c_str(), R_OK) == 0;
    benchmark::DoNotOptimize(found);
    return start.Since();
}

void Load(benchmark::State& state, const char* series, bool missing) {
    const int64_t n = state.range(0);
    Strings shown[3];
    for (int l = 0; l < 3; ++l)
        shown[l] = Distinct(ValuesOf(l, n, missing));
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Times withAccess;
        Alternate(
            iteration++, page, base,
            [&] {
                Host host;
                host.MakePage();
                host.Lists(n, 3, missing);
                const Stamp start;
                host.page->LoadPage();
                const Times time = start.Since();
                if (host.page->PartTableList.GetCount() != static_cast<int>(shown[0].size()) ||
                    host.page->PartTableList.HasIcon(0) != missing)
                    state.SkipWithError("the page does not show the distinct entries");
                return time;
            },
            [&] {
                withAccess = TimeFillAndAccess(shown);
                return TimeBareListsThreeWays(shown, false);
            });
        Record(state, series, n, page, base);
        Record(state, std::string(series) + " (fill + access)", n, page, withAccess);
    }
}
void LoadPage(benchmark::State& state) {
    Load(state, "load", false);
}

// Expansion on, the excluded and included names written with a reference ("${PB_X}" for "x"):
// each entry shows its expansion and keeps the text as written, with its description. The
// baseline loads the same page with the expansions written out.
void LoadExpanded(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto load = [n, &state](bool references) {
        Host host;
        host.context->project.expandValues = 1;
        ProgramBuilder global = StoreBuilder(host.context->project).Program("GLOBAL");
        for (int l = 0; l < 3; ++l) {
            Strings values = ValuesOf(l, n);
            if (l > 0)
                for (std::string& value : values)
                    value.insert(0, references ? "${PB_X}" : "x");
            global.Directive(kListNames[l]).Values(LevelProject, values);
        }
        host.MakePage();
        const Stamp start;
        host.page->LoadPage();
        const Times time = start.Since();
        if (host.page->ExcludeList.GetText(0).rfind("xOBSOLETE", 0) != 0 ||
            (host.page->ExcludeList.GetStoredText(0).rfind("${PB_X}", 0) == 0) != references)
            state.SkipWithError("the page does not show the expansions");
        return time;
    };
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Alternate(
            iteration++, page, base, [&] { return load(true); }, [&] { return load(false); });
        Record(state, "load, expanded", n, page, base);
    }
}
void LoadMissing(benchmark::State& state) {
    Load(state, "load, files missing", true);
}

// The floor itself beside filling and measuring every entry: what measuring costs.
void FillBare(benchmark::State& state) {
    const int64_t n = state.range(0);
    Strings shown[3];
    for (int l = 0; l < 3; ++l)
        shown[l] = Distinct(ValuesOf(l, n));
    int64_t iteration = 0;
    for (auto _ : state) {
        Times bare;
        Times measured;
        Alternate(
            iteration++, bare, measured, [&] { return TimeBareListsThreeWays(shown, false); },
            [&] { return TimeBareListsThreeWays(shown, true); });
        Record(state, "bare fill", n, bare, measured);
    }
}

// ---- First paint ----

// Showing a loaded page and grabbing its picture, beside three bare lists of the same entries.
void FirstPaint(benchmark::State& state) {
    const int64_t n = state.range(0);
    Strings shown[3];
    for (int l = 0; l < 3; ++l)
        shown[l] = Distinct(ValuesOf(l, n));
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Alternate(
            iteration++, page, base,
            [&] {
                Host host;
                host.Lists(n);
                host.page = std::make_unique<CQVPptDlg>();
                if (!host.page->Create(&host.parent))
                    std::abort();
                host.page->hide();
                QApplication::processEvents();
                const Stamp start;
                host.page->show();
                QApplication::processEvents();
                benchmark::DoNotOptimize(host.page->grab());
                return start.Since();
            },
            [&] {
                Host host;
                host.MakePage();
                const QFont font = host.page->PartTableList.Widget()->font();
                QWidget window(&host.parent);
                window.setGeometry(host.page->geometry());
                std::unique_ptr<QListWidget> lists[3];
                for (int l = 0; l < 3; ++l) {
                    lists[l] = BareList(window, font);
                    lists[l]->setGeometry(
                        host.page->PartTableList.Widget()->geometry().translated(0, l * 120));
                    BareFill(*lists[l], shown[l]);
                }
                window.hide();
                host.page->hide();
                QApplication::processEvents();
                const Stamp start;
                window.show();
                QApplication::processEvents();
                benchmark::DoNotOptimize(window.grab());
                return start.Since();
            });
        Record(state, "first paint", n, page, base);
    }
}

// The entry of `entries` that lays out widest in `font`, found outside any timer: a floor that
// knows it measures that one entry only.
std::size_t WidestIndex(const QFont& font, const Strings& entries) {
    const QFontMetrics metrics(font);
    std::size_t widest = 0;
    int width = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int w = metrics.horizontalAdvance(QString::fromStdString(entries[i]));
        if (w > width) {
            width = w;
            widest = i;
        }
    }
    return widest;
}

// What a person waits for when the page opens: from making the page (which loads it) to its
// first frame. The floor: three bare lists filled with the same entries, the widest of each
// measured, shown and grabbed.
void OpenToFirstFrame(benchmark::State& state) {
    const int64_t n = state.range(0);
    Strings shown[3];
    for (int l = 0; l < 3; ++l)
        shown[l] = Distinct(ValuesOf(l, n));
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Alternate(
            iteration++, page, base,
            [&] {
                Host host;
                host.Lists(n);
                QApplication::processEvents();
                const Stamp start;
                host.MakePage();
                benchmark::DoNotOptimize(host.page->grab());
                const Times time = start.Since();
                if (host.page->PartTableList.GetCount() != static_cast<int>(shown[0].size()))
                    state.SkipWithError("the page does not show the distinct entries");
                return time;
            },
            [&] {
                Host host;
                host.MakePage();
                const QFont font = host.page->PartTableList.Widget()->font();
                const QRect place = host.page->PartTableList.Widget()->geometry();
                const QRect frame = host.page->geometry();
                host.page.reset();
                std::size_t widest[3];
                for (int l = 0; l < 3; ++l)
                    widest[l] = WidestIndex(font, shown[l]);
                QApplication::processEvents();
                const Stamp start;
                QWidget window(&host.parent);
                window.setGeometry(frame);
                std::unique_ptr<QListWidget> lists[3];
                const QFontMetrics metrics(font);
                for (int l = 0; l < 3; ++l) {
                    lists[l] = BareList(window, font, false);
                    lists[l]->setGeometry(place.translated(0, l * 120));
                    BareFill(*lists[l], shown[l]);
                    benchmark::DoNotOptimize(
                        metrics.horizontalAdvance(QString::fromStdString(shown[l][widest[l]])));
                }
                window.show();
                QApplication::processEvents();
                benchmark::DoNotOptimize(window.grab());
                return start.Since();
            });
        Record(state, "open to first frame", n, page, base);
    }
}

// ---- 2. Committing ----

// `fresh`: before each commit the store's lists are emptied (outside the timer), so that every
// entry is written; otherwise the store holds what the lists show and the commit keeps it.
void Commit(benchmark::State& state, const char* series, bool fresh) {
    const int64_t n = state.range(0);
    Host host;
    host.Lists(n);
    CQVPptDlg& page = host.MakePage();
    page.pptChanged = page.excludeChanged = page.includeChanged = 1;
    MainWindow mainWindow;
    SetMainWindow(&mainWindow);
    QListWidget* widgets[3] = {page.PartTableList.Widget(), page.ExcludeList.Widget(),
                               page.IncludeList.Widget()};
    CSpiProject& project = host.context->project;
    int64_t iteration = 0;
    for (auto _ : state) {
        Times pageTime;
        Times base;
        Alternate(
            iteration++, pageTime, base,
            [&] {
                if (fresh) {
                    project.SelectProgram("GLOBAL");
                    for (const char* name : kListNames)
                        if (project.FindDirective(name) == SpiResult::Found)
                            project.ClearValues();
                }
                page.modified = 1;
                std::string names;
                const Stamp start;
                page.CommitPage(names, 1);
                const Times time = start.Since();
                if (names != "ppt,exclude_ppt,include_ppt")
                    state.SkipWithError("the commit names other directives");
                return time;
            },
            [&] {
                const Stamp start;
                ReadAndBuildTclList(widgets, 3);
                return start.Since();
            });
        Record(state, series, n, pageTime, base);
    }
    SetMainWindow(nullptr);
}
void CommitPage(benchmark::State& state) {
    Commit(state, "commit", false);
}
void CommitEveryEntry(benchmark::State& state) {
    Commit(state, "commit, every entry new", true);
}

// ---- The scratch project ----

// Creates the part table files the lists and add commands name, under the current directory.
void MakeFiles(const std::string& stem, int64_t count) {
    const std::filesystem::path dir = std::filesystem::path("." + stem).parent_path();
    std::filesystem::create_directories(dir);
    for (int64_t i = 0; i < count; ++i)
        std::ofstream(Numbered("." + stem, i));
}

// ---- 3. The add command ----

// `paths` quoted absolute paths under `base`, every tenth a case-only repeat of an earlier one,
// and the entries they become.
struct AddText {
    std::string text;
    Strings added;
};

const char* const kNewFiles = "/new parts/part_table_";
const char* const kMissingFiles = "/missing parts/part_table_";

AddText MakeAddText(const std::string& base, int64_t paths, const char* stem) {
    AddText add;
    Strings relative = ListValues(paths, stem);
    for (const std::string& r : relative)
        add.text += "\"" + base + r + "\" ";
    for (const std::string& r : Distinct(relative))
        add.added.push_back("." + r);
    return add;
}

// Presses the add button of the part table file list with `text` typed into the dialog; the
// time from OK to the command's end is the command's own work. The press is queued, so the
// dialog is answered once it is up and the events run until the command has ended.
Times RunAddCommand(CQVPptDlg& page, const std::string& text) {
    Stamp ok;
    bool answered = false;
    std::function<void()> answer = [&] {
        auto* dialog = dynamic_cast<TemplateDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(0, answer);
            return;
        }
        qobject_cast<QLineEdit*>(dialog->GetDlgItem(ResourceId::AddEdit))
            ->setText(QString::fromStdString(text));
        auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(ResourceId::IdOk));
        answered = true;
        ok = Stamp();
        button->click();
    };
    QTimer::singleShot(0, answer);
    for (QAction* action : page.pptToolBar->actions())
        if (action->data().toInt() == ResourceId::CmdAddPpt)
            action->trigger();
    while (!answered)
        QApplication::processEvents();
    return ok.Since();
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The add baseline does what the command must: split the quoted text, make each path
// relative, skip what the list holds (case-blind, from a case-folded set of its entries), append
// the rest in one call, check each added file once (`access`, for its health mark) and measure
// the widest added entry, known beforehand (`widest`, an index into what is added).
int AddToBareList(QListWidget& list, std::unordered_set<std::string>& listed,
                  const std::string& base, const std::string& text, std::size_t widest) {
    int count = 0;
    std::unique_ptr<char*[]> pieces;
    SplitQuotedPaths(text.c_str(), count, pieces);
    Strings added;
    for (int i = 0; i < count; ++i) {
        std::string path = MakeRelative(base, pieces[static_cast<std::size_t>(i)]);
        ReplaceChar(path, '\\', '/');
        if (listed.insert(Folded(path)).second)
            added.push_back(std::move(path));
    }
    int found = 0;
    for (const std::string& path : added)
        found += ::access(path.c_str(), R_OK) == 0;
    benchmark::DoNotOptimize(found);
    const QStringList texts = Texts(added);
    list.addItems(texts);
    return QFontMetrics(list.font()).horizontalAdvance(texts[static_cast<qsizetype>(widest)]);
}

void AddCommand(benchmark::State& state, const char* series, int64_t n, int64_t paths,
                const char* stem = kNewFiles) {
    const std::string base = ReadCurrentDirectory();
    const AddText add = MakeAddText(base, paths, stem);
    const Strings shown = Distinct(ValuesOf(0, n));
    Host host;
    host.Lists(n, 1);
    CQVPptDlg& page = host.MakePage();
    const QFont font = page.PartTableList.Widget()->font();
    const std::size_t widest = WidestIndex(font, add.added);
    int64_t iteration = 0;
    for (auto _ : state) {
        Times pageTime;
        Times baseTime;
        Alternate(
            iteration++, pageTime, baseTime,
            [&] {
                page.LoadPage();
                const Times time = RunAddCommand(page, add.text);
                if (page.PartTableList.GetCount() !=
                        static_cast<int>(shown.size() + add.added.size()) ||
                    page.PartTableList.GetText(static_cast<int>(shown.size())) != add.added.front())
                    state.SkipWithError("the command did not add the new paths");
                return time;
            },
            [&] {
                std::unique_ptr<QListWidget> list = BareList(page, font);
                FillAndMeasure(*list, shown);
                std::unordered_set<std::string> listed;
                for (const std::string& entry : shown)
                    listed.insert(Folded(entry));
                const Stamp start;
                benchmark::DoNotOptimize(AddToBareList(*list, listed, base, add.text, widest));
                const Times time = start.Since();
                if (list->count() != static_cast<int>(shown.size() + add.added.size()))
                    state.SkipWithError("the baseline did not add the new paths");
                return time;
            });
        Record(state, series, state.range(0), pageTime, baseTime);
    }
}

void AddOntoList(benchmark::State& state) {
    AddCommand(state, "add, list grows", state.range(0), 5000);
}
void AddManyPaths(benchmark::State& state) {
    AddCommand(state, "add, text grows", 20000, state.range(0));
}
void AddMissingFiles(benchmark::State& state) {
    AddCommand(state, "add, missing files", state.range(0), 5000, kMissingFiles);
}

// ---- 4. Validation ----

void ValidateEdits(benchmark::State& state) {
    const int64_t n = state.range(0);
    DirectiveEdits edits;
    Strings shown[3];
    for (int l = 0; l < 3; ++l) {
        const Strings values = ValuesOf(l, n);
        shown[l] = Distinct(values);
        // Two groups per directive, as the host hands them.
        edits.Add(kListNames[l], Strings(values.begin(), values.begin() + n / 2));
        edits.Add(kListNames[l], Strings(values.begin() + n / 2, values.end()));
    }
    int64_t iteration = 0;
    for (auto _ : state) {
        Times pageTime;
        Times base;
        Alternate(
            iteration++, pageTime, base,
            [&] {
                Host host;
                host.Lists(n / 10);
                CQVPptDlg& page = host.MakePage();
                std::string names;
                const Stamp start;
                const int result = page.ValidateEdits(edits, names);
                const Times time = start.Since();
                if (result != 1 ||
                    page.PartTableList.GetCount() != static_cast<int>(shown[0].size()))
                    state.SkipWithError("the edits were not taken");
                return time;
            },
            // The goal's own measure: three times the bare fill, plus reading the bare widgets
            // back into a Tcl list as the commit baseline does.
            [&] {
                Host host;
                host.MakePage();
                const QFont font = host.page->PartTableList.Widget()->font();
                std::unique_ptr<QListWidget> lists[3];
                for (auto& list : lists)
                    list = BareList(*host.page, font);
                QListWidget* widgets[3] = {lists[0].get(), lists[1].get(), lists[2].get()};
                const Stamp fillStart;
                for (int l = 0; l < 3; ++l)
                    BareFill(*lists[l], shown[l]);
                const Times fill = fillStart.Since();
                const Stamp readStart;
                ReadAndBuildTclList(widgets, 3);
                return 3 * fill + readStart.Since();
            });
        Record(state, "validate", n, pageTime, base);
    }
}

// ---- 5. Expansion ----

// A value of `length` bytes: plain path text, or three references in every 17 bytes.
std::string ExpansionValue(int64_t length, bool references) {
    const std::string plain = "lib/parts/table_";
    const std::string refs = "${PB}/$PB_X/$(PB)";
    std::string value;
    while (static_cast<int64_t>(value.size()) < length)
        value += references ? refs : plain;
    value.resize(length);
    // The cut must not leave a broken reference at the end.
    while (references && !value.empty() && value.back() != '/')
        value.pop_back();
    return value;
}

void Expand(benchmark::State& state, const char* series, bool references) {
    const int64_t length = state.range(0);
    const std::string value = ExpansionValue(length, references);
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Alternate(
            iteration++, page, base,
            [&] {
                const Stamp start;
                ExpandResult result = ExpandValue(value);
                const Times time = start.Since();
                if (!result.success)
                    state.SkipWithError("the value did not expand");
                benchmark::DoNotOptimize(result.text.data());
                return time;
            },
            // The baseline: one copy of the value, looking at every byte once.
            [&] {
                const Stamp start;
                std::string copy;
                for (char c : value)
                    copy += c;
                benchmark::DoNotOptimize(copy.data());
                return start.Since();
            });
        Record(state, series, length, page, base);
    }
}
void ExpandPlain(benchmark::State& state) {
    Expand(state, "expand, no references", false);
}
void ExpandReferences(benchmark::State& state) {
    Expand(state, "expand, references", true);
}

// ---- Long values ----

// The page opened (loaded, shown, painted) on lists of 100 values each, with a part table path
// of `length` bytes (no such file) and an excluded name as long, beyond ASCII, besides; the
// baseline is the same page without the two long values.
Times OpenPage(int64_t length) {
    Host host;
    Strings lists[3];
    for (int l = 0; l < 3; ++l)
        lists[l] = ValuesOf(l, 100);
    if (length > 0) {
        std::string path = "./lib/long/";
        while (static_cast<int64_t>(path.size()) < length)
            path += "part_table_";
        std::string name;
        while (static_cast<int64_t>(name.size()) < length)
            name += "Tabell\xC3\xA9_";
        lists[0].push_back(std::move(path));
        lists[1].push_back(std::move(name));
    }
    ProgramBuilder global = StoreBuilder(host.context->project).Program("GLOBAL");
    for (int l = 0; l < 3; ++l)
        global.Directive(kListNames[l]).Values(LevelProject, lists[l]);
    const Stamp start;
    host.MakePage();
    benchmark::DoNotOptimize(host.page->grab());
    const Times time = start.Since();
    // 90 distinct values in each list, and the long ones.
    if (host.page->PartTableList.GetCount() != 90 + (length > 0 ? 1 : 0) ||
        host.page->ExcludeList.GetText(90).size() != lists[1].back().size() * (length > 0))
        std::abort();
    return time;
}

void OpenLongValue(benchmark::State& state) {
    const int64_t length = state.range(0);
    int64_t iteration = 0;
    for (auto _ : state) {
        Times page;
        Times base;
        Alternate(
            iteration++, page, base, [&] { return OpenPage(length); }, [&] { return OpenPage(0); });
        Record(state, "open, two long values", length, page, base);
    }
}

// ---- Peak memory ----

// The process's peak resident size in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// One subject in a process of its own, as `page_bench --memory=<subject> N`: "idle" an empty
// page, "present" and "missing" the page loaded with three lists of N values (the part table
// files present or all missing), "bare" the three lists' distinct entries (files missing) in
// bare lists beside the same store and empty page. Prints the peak in KiB.
int MemoryChild(const std::string& subject, int64_t n) {
    Host host;
    const bool missing = subject != "present";
    std::unique_ptr<QListWidget> lists[3];
    if (subject == "present" || subject == "missing") {
        host.Lists(n, 3, missing);
        host.MakePage(); // which loads the lists
    } else {
        host.MakePage();
        if (subject == "bare") {
            host.Lists(n, 3, missing);
            const QFont font = host.page->PartTableList.Widget()->font();
            for (int l = 0; l < 3; ++l) {
                lists[l] = BareList(*host.page, font);
                BareFill(*lists[l], Distinct(ValuesOf(l, n, missing)));
            }
        }
    }
    QApplication::processEvents();
    std::printf("%ld\n", PeakKiB());
    return 0;
}

long ChildPeak(const char* self, const std::string& subject, int64_t n) {
    const std::string command =
        std::string(self) + " --memory=" + subject + " " + std::to_string(n);
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return 0;
    long peak = 0;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = 0;
    pclose(child);
    return peak;
}

void PrintMemory(const char* self) {
    const int64_t n = 80000;
    const long idle = ChildPeak(self, "idle", n);
    const long present = ChildPeak(self, "present", n) - idle;
    const long missing = ChildPeak(self, "missing", n) - idle;
    const long bare = ChildPeak(self, "bare", n) - idle;
    std::printf(
        "\n| peak memory, N %lld, over an empty page | KiB | against | KiB | ratio | goal | "
        "met |\n|---|---:|---|---:|---:|---:|:---:|\n",
        static_cast<long long>(n));
    auto row = [](const char* what, long kib, const char* against, long base, double goal) {
        const double ratio = base > 0 ? static_cast<double>(kib) / static_cast<double>(base) : 0;
        std::printf("| %s | %ld | %s | %ld | %.2f | %.2f | %s |\n", what, kib, against, base, ratio,
                    goal, ratio > 0 && ratio <= goal ? "yes" : "NO");
    };
    row("load, files missing", missing, "load, files present", present, 1.3);
    row("load, files missing", missing, "bare lists, same strings", bare, 1.3);
}

// ---- Summary ----

// One row per series and size: the wall clock and all threads' CPU time (user and system) of
// page and baseline, the GUI thread's CPU ratio besides; the goal judged on the clock it names.
void PrintSummary() {
    std::printf("\n| benchmark | size | page ms | baseline ms | ratio | page CPU ms | baseline CPU "
                "ms | CPU ratio | GUI thread CPU ratio | goal | judged on | growth x4 | met |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|:---:|\n");
    for (const Series& s : allSeries) {
        if (s.samples.empty())
            continue;
        const int64_t largest = s.samples.rbegin()->first;
        const auto middle = s.samples.find(largest / 4);
        double growth = 0;
        if (middle != s.samples.end())
            growth = MinPage(s.samples.at(largest)) / MinPage(middle->second);
        const bool onCpu = s.goal.on == Judged::AllThreadsCpu;
        for (const auto& [size, samples] : s.samples) {
            const double wall = MedianRatio(samples, &Times::wall);
            const double cpu = MedianRatio(samples, &Times::process);
            const double judged = onCpu ? cpu : wall;
            const bool ratioMet = s.goal.maxRatio == 0 || judged <= s.goal.maxRatio;
            const bool growthMet = growth == 0 || growth <= s.goal.maxGrowth;
            char goal[16] = "-";
            if (s.goal.maxRatio > 0)
                std::snprintf(goal, sizeof goal, "%.2f", s.goal.maxRatio);
            char growthText[16] = "";
            if (size == largest && growth > 0)
                std::snprintf(growthText, sizeof growthText, "%.2f", growth);
            std::printf("| %s | %s %lld | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %s "
                        "| %s | %s |\n",
                        s.name.c_str(), s.sizeName.c_str(), static_cast<long long>(size),
                        MedianPage(samples, &Times::wall) * 1e3,
                        MedianBase(samples, &Times::wall) * 1e3, wall,
                        MedianPage(samples, &Times::process) * 1e3,
                        MedianBase(samples, &Times::process) * 1e3, cpu,
                        MedianRatio(samples, &Times::thread), goal,
                        s.goal.maxRatio > 0 ? (onCpu ? "CPU" : "wall") : "", growthText,
                        ratioMet && (size != largest || growthMet) ? "yes" : "NO");
        }
    }
}

void Register(const char* name, void (*function)(benchmark::State&), const char* sizeName,
              Goal goal, std::initializer_list<std::pair<int64_t, int>> sizes) {
    allSeries.push_back({name, sizeName, goal, {}});
    for (const auto& [size, iterations] : sizes)
        benchmark::RegisterBenchmark(name, function)
            ->Arg(size)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PB", "/opt/parts/", 1);
    setenv("PB_X", "x", 1);
    QApplication app(argc, argv);
    // A memory subject, run in the current directory of its parent (the scratch project).
    if (argc == 3 && std::string(argv[1]).rfind("--memory=", 0) == 0) {
        Tcl_FindExecutable(argv[0]);
        RegisterModuleResources();
        CQVErrorHandler::SetPresenter(
            [](const std::string&, const std::vector<std::string>&, const std::string&) {});
        SetRefusalPresenter([](const RefusalBox&) {});
        const int result = MemoryChild(std::string(argv[1]).substr(9), std::atoll(argv[2]));
        UnregisterModuleResources();
        return result;
    }
    bool memory = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-memory") {
            memory = false;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    // The scratch project: the current directory while the benchmarks run.
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/page_bench.XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr)
        return 1;
    std::filesystem::current_path(scratch);
    MakeFiles("/lib/parts/standard/part_table_", 80000);
    MakeFiles(kNewFiles, 20000);
    Tcl_FindExecutable(argv[0]);
    RegisterModuleResources();
    CQVErrorHandler::SetPresenter(
        [](const std::string&, const std::vector<std::string>&, const std::string&) {});
    SetRefusalPresenter([](const RefusalBox&) {});

    const std::initializer_list<std::pair<int64_t, int>> sizes = {
        {5000, 15}, {20000, 7}, {80000, 5}};
    Register("bare fill", FillBare, "N", {}, sizes);
    Register("load", LoadPage, "N", {3.0}, sizes);
    allSeries.push_back({"load (fill + access)", "N", {1.5, Judged::AllThreadsCpu}, {}});
    Register("load, files missing", LoadMissing, "N", {3.0}, sizes);
    allSeries.push_back(
        {"load, files missing (fill + access)", "N", {1.5, Judged::AllThreadsCpu}, {}});
    Register("load, expanded", LoadExpanded, "N", {}, sizes);
    Register("first paint", FirstPaint, "N", {1.2}, sizes);
    Register("open to first frame", OpenToFirstFrame, "N", {}, sizes);
    Register("commit", CommitPage, "N", {1.3}, sizes);
    Register("commit, every entry new", CommitEveryEntry, "N", {1.3}, sizes);
    Register("add, list grows", AddOntoList, "N", {2.0}, sizes);
    Register("add, text grows", AddManyPaths, "paths", {2.0}, {{1250, 15}, {5000, 9}, {20000, 5}});
    Register("add, missing files", AddMissingFiles, "N", {}, {{5000, 9}, {20000, 5}, {80000, 3}});
    Register("validate", ValidateEdits, "N", {1.0}, sizes);
    Register("expand, no references", ExpandPlain, "bytes", {}, sizes);
    Register("expand, references", ExpandReferences, "bytes", {}, sizes);
    Register("open, two long values", OpenLongValue, "bytes", {},
             {{655360, 5}, {2621440, 5}, {10485760, 5}});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    if (memory)
        PrintMemory(std::filesystem::read_symlink("/proc/self/exe").c_str());
    UnregisterModuleResources();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    return 0;
}
