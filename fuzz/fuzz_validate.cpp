// Validation of the host's edits on a real page (Qt, offscreen) over a random store: random
// directives at random levels with random values, locks and "allow_user_cpm", expansion on or
// off, uncommitted changes on the page, then random edits. Checked after every run:
// - rejected (0): every directive of the store has its values and controls at every level and
//   its winning level exactly as before, byte for byte (a directive the run created has no
//   values); the page shows what it showed; one "PPTSTP-102"; the caller's text is unchanged;
// - accepted (1): each of the six directives equals what the page shows wherever the lock
//   rules let the page write it: an option holds exactly one value, "ON" or "OFF" in any case,
//   as its box says; a marked list holds exactly the page's entries; an unmarked list is shown
//   as its values with case-only repeats dropped; a directive the locks keep is as it was;
//   directives other than the six are untouched; `modified` is 0; no message.
#include "page/context_slot.h"
#include "page/list_box.h"
#include "page/ppt_dlg.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "store/directive_snapshot.h"
#include "store/expand.h"
#include "store/project.h"
#include "store/refusal.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <QApplication>
#include <QCheckBox>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The checks only look at what the page and the store did, which their own coverage already
// tells libFuzzer; their edges would add nothing to find but cost time per input in libFuzzer's
// feature bookkeeping, so they are left out of the coverage (not out of ASan or UBSan).
#if defined(__clang__)
#define NOT_COVERED __attribute__((no_sanitize("coverage"), noinline))
#else
#define NOT_COVERED
#endif

namespace {

using Strings = std::vector<std::string>;

// What the current input made, printed with a violation so that a crash explains itself. Only
// written while `tracing`: describing every input costs more than running it, so a violation
// runs its input once more with the trace on (FUZZ_VALIDATE_TRACE=1 traces every input).
std::string trace;
bool tracing = false;
bool traceEveryInput = false;
const uint8_t* currentData = nullptr;
std::size_t currentSize = 0;

NOT_COVERED void Check(bool condition, const char* what) {
    if (condition)
        return;
    if (!tracing) {
        tracing = true;
        LLVMFuzzerTestOneInput(currentData, currentSize);
        std::fprintf(stderr, "property violated: %s; a second run of the input passed\n", what);
        std::abort();
    }
    std::fprintf(stderr, "%s\nproperty violated: %s\n", trace.c_str(), what);
    std::abort();
}

std::string Quoted(const std::vector<std::string>& words) {
    std::string text = "[";
    for (const std::string& w : words)
        text += (text.size() > 1 ? ", \"" : "\"") + w + "\"";
    return text + "]";
}

void TraceStore(const char* when, const CSpiProject& project) {
    if (!tracing)
        return;
    trace += std::string(when) + " (expandValues " + std::to_string(project.expandValues) + "):\n";
    for (const auto& program : *project.programList)
        for (const auto& d : *program->directiveList) {
            trace += "  " + program->name + "." + d->name + " winning " +
                     std::to_string(d->winningLevel) + (d->forceWrite ? " force" : "") + "\n";
            for (int32_t level = 0; level < LevelCount; ++level)
                trace += "    level " + std::to_string(level) + " " +
                         Quoted(d->Values(level).Values()) + " controls " +
                         Quoted(d->Controls(level).Values()) + "\n";
        }
}

const char* const kOptions[3] = {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"};
const char* const kLists[3] = {"ppt", "exclude_ppt", "include_ppt"};
const char* const kOthers[2] = {"other_directive", "ppt_extra"};

// Texts that matter to the page and the store, besides random ones.
const char* const kWords[] = {"ON",    "OFF",   "on",         "Off",   "yes",          "a.ptf",
                              "A.PTF", "b.ptf", "lib\\x.ptf", "$PB/x", "$UNSET_VAR/y", "",
                              " ",     "a b",   "${PB}",      "lock"};

std::string Word(FuzzedDataProvider& in) {
    if (in.ConsumeBool())
        return kWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWords) - 1)];
    return in.ConsumeRandomLengthString(12);
}

Strings Words(FuzzedDataProvider& in, int most) {
    Strings words(in.ConsumeIntegralInRange(0, most));
    for (std::string& w : words)
        w = Word(in);
    return words;
}

// A name as a host might spell it: one of the directives in any letter case, or another.
std::string EditName(FuzzedDataProvider& in) {
    const int pick = in.ConsumeIntegralInRange(0, 7);
    std::string name = pick < 3    ? kOptions[pick]
                       : pick < 6  ? kLists[pick - 3]
                       : pick == 6 ? kOthers[0]
                                   : in.ConsumeRandomLengthString(10);
    if (in.ConsumeBool())
        for (char& c : name)
            if (c >= 'a' && c <= 'z' && in.ConsumeBool())
                c = static_cast<char>(c - 'a' + 'A');
    return name;
}

struct DirectiveState {
    std::string program;
    std::string name;
    DirectiveSnapshot snapshot;
};

NOT_COVERED std::vector<DirectiveState> Snapshot(const CSpiProject& project) {
    std::vector<DirectiveState> states;
    std::size_t count = 0;
    for (const auto& program : *project.programList)
        count += program->directiveList->Count();
    states.reserve(count);
    for (const auto& program : *project.programList)
        for (const auto& d : *program->directiveList)
            states.push_back({program->name, d->name, DirectiveSnapshot(*d)});
    return states;
}

NOT_COVERED CSpiDirective* Find(CSpiProject& project, const std::string& program,
                                const std::string& name) {
    for (const auto& p : *project.programList) {
        if (!EqualsNoCase(p->name, program))
            continue;
        for (const auto& d : *p->directiveList)
            if (EqualsNoCase(d->name, name))
                return d.get();
    }
    return nullptr;
}

// Exactly as before: every list with its cursor, the levels, the marks and the host's fields.
NOT_COVERED bool SameAsBefore(CSpiProject& project, const DirectiveState& before) {
    CSpiDirective* d = Find(project, before.program, before.name);
    return d != nullptr && DirectiveSnapshot(*d) == before.snapshot;
}

// The same values at every level and the same winning level; a refused write may still have
// moved a read cursor or set a mark.
NOT_COVERED bool SameValuesAsBefore(CSpiProject& project, const DirectiveState& before) {
    CSpiDirective* d = Find(project, before.program, before.name);
    if (d == nullptr || d->winningLevel != before.snapshot.State().winningLevel)
        return false;
    for (std::size_t i = 0; i < d->lists.size(); ++i)
        if (d->lists[i]->Values() != before.snapshot.State().lists[i]->Values())
            return false;
    return true;
}

NOT_COVERED Strings Entries(const ListBox& list) {
    Strings entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(list.GetText(i));
    return entries;
}

// What a commit writes of the list: each entry's stored text (the text read, before expansion,
// while the entry is unchanged).
NOT_COVERED Strings Written(const ListBox& list) {
    Strings written;
    for (int i = 0; i < list.GetCount(); ++i)
        written.push_back(list.GetStoredText(i));
    return written;
}

// What loading shows of a directive's values: expanded when the store expands, the first of
// each case-folded text kept.
NOT_COVERED Strings Shown(const Strings& values, int32_t expandValues) {
    Strings shown;
    std::set<std::string> seen;
    for (std::string v : values) {
        if (expandValues == 1) {
            ExpandResult expanded = ExpandValue(v);
            if (expanded.success)
                v = expanded.text;
        }
        if (seen.insert(ToLowerAscii(v)).second)
            shown.push_back(v);
    }
    return shown;
}

NOT_COVERED bool Writable(const CSpiDirective& d) {
    int32_t level = -1;
    return d.QueryLock(d.TargetLevel(), level) == SpiResult::Free;
}

// Made once and never destroyed: Qt's own globals may be gone by the time static objects end.
// One page serves every input: making one (template, tool bars, icons, fonts) costs far more
// than a run, so each input gets a fresh store and the page is put back to a new page's state.
QApplication* app = nullptr;
QWidget* parent = nullptr;
CQVPptDlg* page = nullptr;
std::vector<std::string> hostMessages;
std::string logPath;
bool pageCleared = false; // the page is in a new page's state, ClearPage the last to touch it

// What the checks compare with: the store and the page as the run found them.
struct Before {
    std::vector<DirectiveState> directives;
    Strings shown[3];
    int32_t flags[3] = {};
    uint32_t modified = 0;
};

ListBox* const* PageLists() {
    static ListBox* const lists[3] = {&page->PartTableList, &page->ExcludeList, &page->IncludeList};
    return lists;
}

int32_t* const* PageMarks() {
    static int32_t* const marks[3] = {&page->pptChanged, &page->excludeChanged,
                                      &page->includeChanged};
    return marks;
}

int32_t* const* PageFlags() {
    static int32_t* const flags[3] = {&page->matchCaseSensitive, &page->useLibraryPpt,
                                      &page->mergePpt};
    return flags;
}

NOT_COVERED Before TakeBefore(const CSpiProject& project) {
    Before before;
    before.directives = Snapshot(project);
    for (int l = 0; l < 3; ++l) {
        before.shown[l] = Entries(*PageLists()[l]);
        before.flags[l] = *PageFlags()[l];
    }
    before.modified = page->modified;
    return before;
}

NOT_COVERED void CheckRejected(CSpiProject& project, const Before& before,
                               const std::string& changedNames, const std::string& callerText) {
    ListBox* const* lists = PageLists();
    int32_t* const* flags = PageFlags();
    for (const DirectiveState& s : before.directives)
        Check(SameAsBefore(project, s), "a rejected run leaves every directive as it was");
    for (const auto& program : *project.programList)
        for (const auto& d : *program->directiveList) {
            bool known = false;
            for (const DirectiveState& s : before.directives)
                known = known || (s.program == program->name && s.name == d->name);
            if (!known)
                for (int32_t level = 0; level < LevelCount; ++level)
                    Check(d->Values(level).IsEmpty(),
                          "a directive made by a rejected run holds no values");
        }
    for (int l = 0; l < 3; ++l) {
        Check(Entries(*lists[l]) == before.shown[l], "a rejected run leaves the lists");
        Check(*flags[l] == before.flags[l], "a rejected run leaves the options");
    }
    Check(page->modified == before.modified, "a rejected run leaves `modified`");
    Check(changedNames == callerText, "a rejected run leaves the caller's text");
    Check(hostMessages == Strings{"PPTSTP-102"}, "a rejected run shows PPTSTP-102 once");
}

NOT_COVERED void CheckAccepted(CSpiProject& project, const Before& before,
                               const std::string& changedNames, const std::string& callerText) {
    ListBox* const* lists = PageLists();
    int32_t* const* marks = PageMarks();
    int32_t* const* flags = PageFlags();
    Check(page->modified == 0, "an accepted run ends committed");
    Check(hostMessages.empty(), "an accepted run shows no message");
    Check(changedNames.compare(0, callerText.size(), callerText) == 0,
          "the caller's text is kept in front");
    for (int i = 0; i < 3; ++i) {
        CSpiDirective* d = Find(project, "GLOBAL", kOptions[i]);
        Check(d != nullptr, "a commit leaves every option directive in the store");
        auto* box =
            qobject_cast<QCheckBox*>(page->GetDlgItem(i == 0   ? ResourceId::MatchCaseBox
                                                      : i == 1 ? ResourceId::UseLibraryPptBox
                                                               : ResourceId::MergePptBox));
        Check(box && box->isChecked() == (*flags[i] == 1), "each box shows its option");
        if (!Writable(*d)) {
            for (const DirectiveState& s : before.directives)
                if (s.name == d->name)
                    Check(SameValuesAsBefore(project, s), "a locked option directive stays");
            continue;
        }
        const Strings& values = d->WinningValues().Values();
        Check(values.size() == 1 && EqualsNoCase(values[0], *flags[i] ? "ON" : "OFF"),
              "an accepted option holds what its box shows");
    }
    for (int l = 0; l < 3; ++l) {
        CSpiDirective* d = Find(project, "GLOBAL", kLists[l]);
        if (d == nullptr) {
            Check(*marks[l] == 0, "a marked list is written");
            Check(Entries(*lists[l]) == before.shown[l], "a list without directive stays");
            continue;
        }
        if (!Writable(*d)) {
            for (const DirectiveState& s : before.directives)
                if (s.name == d->name)
                    Check(SameValuesAsBefore(project, s), "a locked list directive stays");
            continue;
        }
        if (*marks[l])
            Check(d->WinningValues().Values() == Written(*lists[l]),
                  "a marked list is stored as the page writes it");
        else
            Check(Entries(*lists[l]) == Shown(d->WinningValues().Values(), project.expandValues),
                  "an unmarked list shows its directive");
    }
    for (const DirectiveState& s : before.directives)
        if (s.program != "GLOBAL" || s.name == kOthers[0] || s.name == kOthers[1])
            Check(SameAsBefore(project, s), "directives beyond the six are untouched");
}

// A new page's state, without a store. Every input ends with it too, so that nothing the input
// made outlives it: libFuzzer takes memory that one run keeps as a possible leak and runs the
// input again under the leak checker, which costs many runs' time.
// Needs `contextSlot` cleared.
void ClearPage() {
    for (ListBox* list : {&page->PartTableList, &page->ExcludeList, &page->IncludeList}) {
        list->ResetContent();
        list->SetHorizontalExtent(0);
    }
    page->pptWidth = page->excludeWidth = page->includeWidth = 0;
    page->matchCaseSensitive = page->useLibraryPpt = page->mergePpt = 0;
    page->pptChanged = page->excludeChanged = page->includeChanged = 0;
    page->modified = 0;
    page->UpdateData(false);
    // Without a store the marks are hidden and the tips empty, as on a new page. Tips left from
    // the last input would be freed only by the next one, which libFuzzer, counting allocations
    // per input, takes for a possible leak and runs again.
    page->RefreshLockMarks();
    pageCleared = true;
}

// What a page made over `context` shows: LoadPage over a new page's state, as the page's
// initialisation runs it. Nothing of an earlier input stays, so every input replays alone.
void ResetPage(SetupContext& context) {
    contextSlot = nullptr;
    // Every input ends with a cleared page; only the first, and a violation's second run of its
    // input, find one in another state.
    if (!pageCleared)
        ClearPage();
    pageCleared = false;
    contextSlot = &context;
    page->LoadPage();
    page->modified = 0;
}

void BuildStore(FuzzedDataProvider& in, CSpiProject& project) {
    project.expandValues = in.ConsumeIntegralInRange(0, 2) == 1 ? 1 : 0;
    project.logFilePath = logPath;
    ProgramBuilder global = StoreBuilder(project).Program("GLOBAL");
    static const std::string names[] = {kOptions[0], kOptions[1], kOptions[2], kLists[0],
                                        kLists[1],   kLists[2],   kOthers[0],  kOthers[1]};
    for (const std::string& name : names) {
        if (!in.ConsumeBool())
            continue;
        DirectiveBuilder d = global.Directive(name, in.ConsumeIntegralInRange(0, 3));
        for (int32_t level = 0; level < LevelCount; ++level) {
            d.Values(level, Words(in, 3));
            // Locks and the user-level opening are rare, so most writes go through.
            const uint8_t controls = in.ConsumeIntegral<uint8_t>();
            Strings words;
            if (controls < 24)
                words.push_back("lock");
            if (controls % 5 == 0)
                words.push_back("allow_user_cpm");
            d.Controls(level, words);
        }
        if (in.ConsumeBool())
            d.ForceWrite();
    }
    StoreBuilder(project).Program("TESSELLARIUM").Directive("mode").Values(LevelProject, {"fast"});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* traceAll = std::getenv("FUZZ_VALIDATE_TRACE");
    traceEveryInput = tracing = traceAll != nullptr && std::string(traceAll) == "1";
    setenv("PB", "/opt/parts/", 1);
    unsetenv("UNSET_VAR");
    app = new QApplication(*argc, *argv);
    RegisterModuleResources();
    parent = new QWidget;
    parent->resize(700, 600);
    parent->show();
    CQVErrorHandler::SetPresenter([](const std::string& id, const std::vector<std::string>&,
                                     const std::string&) { hostMessages.push_back(id); });
    SetRefusalPresenter([](const RefusalBox&) {});
    const char* tmp = std::getenv("TMPDIR");
    logPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_validate_cpm.log";
    page = new CQVPptDlg;
    if (!page->Create(parent)) {
        std::fprintf(stderr, "fuzz_validate: the page cannot be made\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Refusals append to the log and nothing reads it back; making the file anew for every
    // input would cost as much as the run, so it is cut back now and then.
    static unsigned inputs = 0;
    if (++inputs % 1024 == 1)
        std::remove(logPath.c_str());
    hostMessages.clear();
    currentData = data;
    currentSize = size;
    trace.clear();

    auto context = std::make_unique<SetupContext>();
    BuildStore(in, context->project);
    ResetPage(*context);

    // Uncommitted changes on the page, as its commands leave them.
    ListBox* lists[3] = {&page->PartTableList, &page->ExcludeList, &page->IncludeList};
    int32_t* marks[3] = {&page->pptChanged, &page->excludeChanged, &page->includeChanged};
    int32_t* flags[3] = {&page->matchCaseSensitive, &page->useLibraryPpt, &page->mergePpt};
    for (int l = 0; l < 3; ++l) {
        if (in.ConsumeBool()) {
            for (const std::string& w : Words(in, 2))
                if (!lists[l]->Contains(w))
                    lists[l]->AddString(w);
            *marks[l] = 1;
            page->modified = 1;
        }
        if (in.ConsumeBool()) {
            *flags[l] = !*flags[l];
            page->modified = 1;
        }
    }
    page->UpdateData(false);

    DirectiveEdits edits;
    const int entries = in.ConsumeIntegralInRange(0, 4);
    for (int e = 0; e < entries; ++e) {
        const std::string name = EditName(in);
        const int groups = in.ConsumeIntegralInRange(0, 3);
        if (groups == 0)
            edits.AddEmpty(name);
        for (int g = 0; g < groups; ++g) {
            // Options mostly get the one word they need, so runs are accepted often.
            if (in.ConsumeBool())
                edits.Add(name, {in.ConsumeBool() ? "on" : "OFF"});
            else
                edits.Add(name, Words(in, 3));
        }
    }
    const std::string callerText = in.ConsumeBool() ? "" : "earlier";

    CSpiProject& project = context->project;
    TraceStore("store before", project);
    if (tracing) {
        for (int l = 0; l < 3; ++l)
            trace += std::string("page list ") + kLists[l] + " " + Quoted(Entries(*lists[l])) +
                     " mark " + std::to_string(*marks[l]) + ", option " + kOptions[l] + " " +
                     std::to_string(*flags[l]) + "\n";
        trace += "caller's text \"" + callerText + "\"\n";
        for (const auto& [name, groups] : edits) {
            trace += "edit \"" + name + "\":";
            for (const auto& group : groups)
                trace += " " + Quoted(group);
            trace += "\n";
        }
    }
    const Before before = TakeBefore(project);

    std::string changedNames = callerText;
    const int result = page->ValidateEdits(edits, changedNames);
    Check(result == 0 || result == 1, "the result is 1 or 0");
    if (tracing) {
        trace += "result " + std::to_string(result) + ", changed names \"" + changedNames + "\"\n";
        TraceStore("store after", project);
        for (int l = 0; l < 3; ++l)
            trace +=
                std::string("page list ") + kLists[l] + " " + Quoted(Entries(*lists[l])) + "\n";
    }
    if (result == 0)
        CheckRejected(project, before, changedNames, callerText);
    else
        CheckAccepted(project, before, changedNames, callerText);

    contextSlot = nullptr;
    ClearPage();
    // Whatever the run queued for the event loop (relayouts, deferred deletes) is done now, so
    // that it neither piles up nor reaches the next input.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (traceEveryInput)
        std::fprintf(stderr, "%s\n", trace.c_str());
    return 0;
}
