// The page at scale, each operation timed beside its baseline in the same iteration, so that
// drift of a shared machine hits both alike; times are the thread's CPU time. Every iteration
// records the pair; a benchmark reports the median of the per-iteration ratios, and the summary at
// the end adds the growth from the middle to the largest size (fastest run against fastest run) and
// whether the goals are met.
//
// Lists hold N values of which every tenth repeats an earlier one in other letter case. The run
// works in a scratch project directory where the part table files named exist, as they do in
// a project; one series adds files that do not exist, each then marked as missing.
#include "host/qvcommon/directive_edits.h"
#include "host/qverrorhandler/error_handler.h"
#include "host/winmsg/window_message.h"
#include "page/context_slot.h"
#include "page/list_box.h"
#include "page/path_text.h"
#include "page/ppt_dlg.h"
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
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tcl.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The thread's own CPU time: other processes on a shared machine do not count, and all the
// work timed here runs on the calling (GUI) thread.
struct Clock {
    using time_point = double;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

double Seconds(Clock::time_point from, Clock::time_point to) {
    return to - from;
}

// ---- Results ----

struct Sample {
    double page = 0;
    double base = 0;
};

struct Goal {
    double maxRatio = 0; // 0: no ratio goal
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

double MedianPage(const std::vector<Sample>& samples) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.page);
    return Median(v);
}
double MedianBase(const std::vector<Sample>& samples) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.base);
    return Median(v);
}
// Noise on a shared machine only ever adds time, so growth compares the fastest runs.
double MinPage(const std::vector<Sample>& samples) {
    double least = samples.empty() ? 0 : samples.front().page;
    for (const Sample& s : samples)
        least = std::min(least, s.page);
    return least;
}
double MedianRatio(const std::vector<Sample>& samples) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.page / s.base);
    return Median(v);
}

void Record(benchmark::State& state, const std::string& name, int64_t size, double page,
            double base) {
    std::vector<Sample>& samples = SeriesOf(name).samples[size];
    samples.push_back({page, base});
    state.SetIterationTime(page);
    state.counters["base_ms"] = MedianBase(samples) * 1e3;
    state.counters["ratio"] = MedianRatio(samples);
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

Strings ValuesOf(int list, int64_t n) {
    static const char* const stems[3] = {"./lib/parts/standard/part_table_", "OBSOLETE_TABLE_",
                                         "PREFERRED_TABLE_"};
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
    void Lists(int64_t n, int lists = 3) {
        ProgramBuilder global = StoreBuilder(context->project).Program("GLOBAL");
        for (int l = 0; l < lists; ++l)
            global.Directive(kListNames[l]).Values(LevelProject, ValuesOf(l, n));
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

// A bare list widget like the page's: same parent size, same font.
std::unique_ptr<QListWidget> BareList(QWidget& parent, const QFont& font) {
    auto list = std::make_unique<QListWidget>(&parent);
    list->setFont(font);
    list->setGeometry(10, 30, 520, 80);
    list->show();
    return list;
}

// Baseline of showing entries: one call fills the widget, each entry measured once.
int FillAndMeasure(QListWidget& list, const Strings& entries) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& e : entries)
        texts.push_back(QString::fromStdString(e));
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

void LoadPage(benchmark::State& state) {
    const int64_t n = state.range(0);
    Strings shown[3];
    for (int l = 0; l < 3; ++l)
        shown[l] = Distinct(ValuesOf(l, n));
    for (auto _ : state) {
        double page = 0;
        {
            Host host;
            host.MakePage();
            host.Lists(n);
            const auto start = Clock::now();
            host.page->LoadPage();
            page = Seconds(start, Clock::now());
            if (host.page->PartTableList.GetCount() != static_cast<int>(shown[0].size()))
                state.SkipWithError("the page does not show the distinct entries");
        }
        double base = 0;
        {
            Host host;
            host.MakePage();
            const QFont font = host.page->PartTableList.Widget()->font();
            std::unique_ptr<QListWidget> lists[3];
            for (auto& list : lists)
                list = BareList(*host.page, font);
            const auto start = Clock::now();
            for (int l = 0; l < 3; ++l)
                benchmark::DoNotOptimize(FillAndMeasure(*lists[l], shown[l]));
            base = Seconds(start, Clock::now());
        }
        Record(state, "load", n, page, base);
    }
}

// ---- 2. Committing ----

void CommitPage(benchmark::State& state) {
    const int64_t n = state.range(0);
    Host host;
    host.Lists(n);
    CQVPptDlg& page = host.MakePage();
    page.pptChanged = page.excludeChanged = page.includeChanged = 1;
    MainWindow mainWindow;
    SetMainWindow(&mainWindow);
    QListWidget* widgets[3] = {page.PartTableList.Widget(), page.ExcludeList.Widget(),
                               page.IncludeList.Widget()};
    for (auto _ : state) {
        page.modified = 1;
        std::string names;
        auto start = Clock::now();
        page.CommitPage(names, 1);
        const double pageTime = Seconds(start, Clock::now());
        if (names != "ppt,exclude_ppt,include_ppt")
            state.SkipWithError("the commit names other directives");

        start = Clock::now();
        ReadAndBuildTclList(widgets, 3);
        Record(state, "commit", n, pageTime, Seconds(start, Clock::now()));
    }
    SetMainWindow(nullptr);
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
// time from OK to the command's end is the command's own work.
double RunAddCommand(CQVPptDlg& page, const std::string& text) {
    Clock::time_point ok;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TemplateDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            std::abort();
        qobject_cast<QLineEdit*>(dialog->GetDlgItem(ResourceId::AddEdit))
            ->setText(QString::fromStdString(text));
        auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(ResourceId::IdOk));
        ok = Clock::now();
        button->click();
    });
    for (QAction* action : page.pptToolBar->actions())
        if (action->data().toInt() == ResourceId::CmdAddPpt)
            action->trigger();
    return Seconds(ok, Clock::now());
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
    for (auto _ : state) {
        page.LoadPage();
        const double pageTime = RunAddCommand(page, add.text);
        if (page.PartTableList.GetCount() != static_cast<int>(shown.size() + add.added.size()) ||
            page.PartTableList.GetText(static_cast<int>(shown.size())) != add.added.front())
            state.SkipWithError("the command did not add the new paths");

        std::unique_ptr<QListWidget> list = BareList(page, font);
        FillAndMeasure(*list, shown);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FillAndMeasure(*list, add.added));
        const double base = Seconds(start, Clock::now());
        list.reset();
        Record(state, series, state.range(0), pageTime, base);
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
    for (auto _ : state) {
        double pageTime = 0;
        {
            Host host;
            host.Lists(n / 10);
            CQVPptDlg& page = host.MakePage();
            std::string names;
            const auto start = Clock::now();
            const int result = page.ValidateEdits(edits, names);
            pageTime = Seconds(start, Clock::now());
            if (result != 1 || page.PartTableList.GetCount() != static_cast<int>(shown[0].size()))
                state.SkipWithError("the edits were not taken");
        }
        // The baseline: the bare widgets filled and measured, then read back into a Tcl list.
        double base = 0;
        {
            Host host;
            host.MakePage();
            const QFont font = host.page->PartTableList.Widget()->font();
            std::unique_ptr<QListWidget> lists[3];
            for (auto& list : lists)
                list = BareList(*host.page, font);
            QListWidget* widgets[3] = {lists[0].get(), lists[1].get(), lists[2].get()};
            const auto start = Clock::now();
            for (int l = 0; l < 3; ++l)
                benchmark::DoNotOptimize(FillAndMeasure(*lists[l], shown[l]));
            ReadAndBuildTclList(widgets, 3);
            base = Seconds(start, Clock::now());
        }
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
    for (auto _ : state) {
        auto start = Clock::now();
        ExpandResult result = ExpandValue(value);
        const double page = Seconds(start, Clock::now());
        if (!result.success)
            state.SkipWithError("the value did not expand");
        benchmark::DoNotOptimize(result.text.data());

        // The baseline: one copy of the value, looking at every byte once.
        start = Clock::now();
        std::string copy;
        for (char c : value)
            copy += c;
        benchmark::DoNotOptimize(copy.data());
        Record(state, series, length, page, Seconds(start, Clock::now()));
    }
}
void ExpandPlain(benchmark::State& state) {
    Expand(state, "expand, no references", false);
}
void ExpandReferences(benchmark::State& state) {
    Expand(state, "expand, references", true);
}

// ---- Summary ----

void PrintSummary() {
    std::printf("\n| benchmark | size | page ms | baseline ms | ratio | goal | page min ms | "
                "growth x4 | goal | met |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|:---:|\n");
    for (const Series& s : allSeries) {
        if (s.samples.empty())
            continue;
        const int64_t largest = s.samples.rbegin()->first;
        const auto middle = s.samples.find(largest / 4);
        double growth = 0;
        if (middle != s.samples.end())
            growth = MinPage(s.samples.at(largest)) / MinPage(middle->second);
        for (const auto& [size, samples] : s.samples) {
            const double ratio = MedianRatio(samples);
            const bool ratioMet = s.goal.maxRatio == 0 || ratio <= s.goal.maxRatio;
            const bool growthMet = growth == 0 || growth <= s.goal.maxGrowth;
            char goal[16] = "-";
            if (s.goal.maxRatio > 0)
                std::snprintf(goal, sizeof goal, "%.2f", s.goal.maxRatio);
            char growthText[16] = "";
            if (size == largest && growth > 0)
                std::snprintf(growthText, sizeof growthText, "%.2f", growth);
            std::printf("| %s | %s %lld | %.2f | %.2f | %.2f | %s | %.2f | %s | %s | %s |\n",
                        s.name.c_str(), s.sizeName.c_str(), static_cast<long long>(size),
                        MedianPage(samples) * 1e3, MedianBase(samples) * 1e3, ratio, goal,
                        MinPage(samples) * 1e3, growthText, size == largest ? "4.40" : "",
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
    Register("load", LoadPage, "N", {1.25}, sizes);
    Register("commit", CommitPage, "N", {1.5}, sizes);
    Register("add, list grows", AddOntoList, "N", {1.5}, sizes);
    Register("add, text grows", AddManyPaths, "paths", {1.5}, {{1250, 15}, {5000, 9}, {20000, 5}});
    Register("add, missing files", AddMissingFiles, "N", {}, {{5000, 9}, {20000, 5}, {80000, 3}});
    Register("validate", ValidateEdits, "N", {}, sizes);
    Register("expand, no references", ExpandPlain, "bytes", {}, sizes);
    Register("expand, references", ExpandReferences, "bytes", {}, sizes);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    UnregisterModuleResources();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    return 0;
}
