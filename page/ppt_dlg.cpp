#include "page/ppt_dlg.h"

#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/entry_editor.h"
#include "page/entry_health.h"
#include "page/list_gestures.h"
#include "page/list_load.h"
#include "page/path_text.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qvcommon/set_options_message.h"
#include "platform/qvcommon/tcl_args_list.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "resources/resource_ids.h"
#include "store/directive_snapshot.h"
#include "store/lock_query.h"
#include "store/project.h"
#include "store/text.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>

namespace {

const std::string kGlobal = kPageProgram;
const std::string kHostProgram = "TESSELLARIUM";

// Fewer part table entries than this are checked on the loading thread: a worker would cost
// more than it saves.
constexpr std::size_t kMarkAsideFrom = 256;

// A word ends at its first NUL, as the C string the argument list once took.
void AddWord(CTclArgsList& args, const std::string& word) {
    args.AddArgument(std::string_view(word.c_str()));
}

// Every changed name is appended the same way, so the caller's text is kept.
void AddChangedName(std::string& changedNames, const std::string& name) {
    if (!changedNames.empty())
        changedNames += ',';
    changedNames += name;
}

// A value as the command sends it: backslashes as slashes. `word` is room for a changed copy.
void AddValueWord(CTclArgsList& args, const std::string& text, std::string& word) {
    // Most entries hold no backslash: those are sent as they are, without a copy.
    if (text.find('\\') == std::string::npos) {
        AddWord(args, text);
        return;
    }
    word = text;
    ReplaceChar(word, '\\', '/');
    AddWord(args, word);
}

// Whether `level` gives the directive's values as far as the store tells: values held there, or
// an empty list its file gives, which the level files' loader marks in the host word (bit
// `level`), while no removal from that level is pending.
bool LevelGives(const CSpiDirective& directive, int32_t level) {
    if (directive.Values(level).Count() > 0)
        return true;
    const auto at = static_cast<std::size_t>(level);
    return (directive.hostWord & (1 << level)) != 0 && directive.hostFlags[at] == 0;
}

// Whether `list` shows exactly `values`, each entry standing for its value as written.
bool ShowsValues(const ListBox& list, const std::vector<std::string>& values) {
    if (static_cast<std::size_t>(list.GetCount()) != values.size())
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!list.StoredTextIs(static_cast<int>(i), values[i]))
            return false;
    return true;
}

// The level whose values the directive inherits at `target`: the highest below it that gives
// them; -1 for none.
int32_t InheritedLevel(const CSpiDirective& directive, int32_t target) {
    for (int32_t level = target - 1; level >= LevelInstall; --level)
        if (LevelGives(directive, level))
            return level;
    return -1;
}

} // namespace

CQVPptDlg::CQVPptDlg(QWidget* parent)
    : TemplateDialog(ResourceId::PptPage, parent), gestures_(std::make_unique<ListGestures>(*this)),
      entryEditor_(std::make_unique<EntryEditor>(*this)) {}

CQVPptDlg::~CQVPptDlg() = default;

// ---- Loading ----

void CQVPptDlg::LoadPage() {
    if (SlotProject() == nullptr)
        return;
    LoadValues();
    RefreshLockMarks();
}

void CQVPptDlg::LoadValues() {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    project->SelectProgram(kGlobal);
    for (const PageOption& option : Options())
        project->GetBool(option.directive, this->*option.flag, BoolOnOff);
    reverted_.fill(false);
    {
        // The part table checks start before any list is filled, so that they run beside the
        // whole load; their values are read from the store first, on this thread. The part table
        // lists are filled last, as their marks come: the other lists load meanwhile. The lists
        // are apart, so each ends as it would in any order. The loads lend the store's texts:
        // they end with this scope, before anything writes the store.
        const auto& lists = Lists();
        using Rows = std::remove_cvref_t<decltype(lists)>;
        std::array<std::optional<ListLoad>, std::tuple_size_v<Rows>> loads;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (lists[i].kind != ListKind::PartTableFiles)
                continue;
            loads[i].emplace(project, lists[i].directive);
            StartHealthChecks(this->*lists[i].list, *loads[i]);
        }
        for (const bool partTables : {false, true}) {
            for (std::size_t i = 0; i < lists.size(); ++i) {
                const PageList& row = lists[i];
                if ((row.kind == ListKind::PartTableFiles) != partTables)
                    continue;
                if (!loads[i])
                    loads[i].emplace(project, row.directive);
                FillList(this->*row.list, this->*row.width, *loads[i]);
                loads[i].reset(); // what it read is in the list now
            }
        }
    }
    UpdateData(false);
}

void CQVPptDlg::LoadList(const std::string& directiveName, ListBox& list, int32_t& width) {
    ListLoad load(SlotProject(), directiveName);
    StartHealthChecks(list, load);
    FillList(list, width, load);
}

void CQVPptDlg::StartHealthChecks(ListBox& list, ListLoad& load) {
    const PageList* row = RowOf(list);
    if (!load.Found() || load.Count() < kMarkAsideFrom || row == nullptr ||
        row->kind != ListKind::PartTableFiles)
        return;
    // The checks are system calls: a worker makes them while this thread loads. The base, the
    // probe and the checks are plain C++ and the worker's alone. A missing file's note is made
    // from its entry when first shown, not kept for every one.
    auto probe = std::make_shared<HealthProbe>();
    const std::string base = ReadCurrentDirectory();
    load.StartMarks(
        list,
        [base, probe](const std::string& text) {
            const EntryHealth health = CheckEntryHealth(text, base, *probe, false);
            if (health.state == EntryHealth::State::Missing && !health.hasReference)
                return PlainMark{true, {}, true};
            return PlainMark{health.state != EntryHealth::State::Present, HealthToolTip(health)};
        },
        [base](const std::string& text) { return MissingToolTip(text, base); });
}

void CQVPptDlg::FillList(ListBox& list, int32_t& width, ListLoad& load) {
    if (!load.Found())
        return;
    // Part table files get their health marks as they are loaded; one base for the list.
    const PageList* row = RowOf(list);
    const bool partTables = row != nullptr && row->kind == ListKind::PartTableFiles;
    std::string base;
    HealthProbe probe;
    ListBox::MarkOf markOf;
    if (partTables && !load.Marking()) {
        base = ReadCurrentDirectory();
        markOf = [&](const std::string& text) {
            return healthMarks_.HealthMark(text, base, &probe);
        };
    }
    width = load.Fill(list, markOf, [this] { return healthMarks_.WarningIcon(); });
    list.SetHorizontalExtent(width + 5);
}

void CQVPptDlg::WidenList(ListBox& list, int32_t& width, const std::string& text) {
    width = std::max(width, list.TextWidth(text));
    list.SetHorizontalExtent(width + 5);
}

// ---- Committing ----

int CQVPptDlg::CommitPage(std::string& changedNames, int32_t sendCommand) {
    if (modified == 0)
        return 0;
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return 0;
    project->SelectProgram(kGlobal);

    auto args = std::make_unique<CTclArgsList>();
    AddWord(*args, "setOptions");
    AddWord(*args, "ppt");

    for (const PageOption& option : Options()) {
        const std::string name = option.directive;
        const int32_t flag = this->*option.flag;
        int32_t stored = 0;
        // A directive that is missing or holds no value has nothing to compare with; the write
        // below creates it, so it counts as changed.
        const bool readable = project->GetBool(name, stored, BoolOnOff) == SpiResult::Found;
        if (!readable || stored != flag) {
            AddChangedName(changedNames, name);
            AddWord(*args, "-" + name);
            AddWord(*args, flag ? "on" : "off");
        }
        project->SetBoolDirective(name, flag, BoolOnOff);
    }

    for (std::size_t i = 0; i < Lists().size(); ++i) {
        const PageList& row = Lists()[i];
        if (this->*row.mark == 0)
            continue;
        // A command nobody is sent needs no words: a validation writes the store alone.
        CTclArgsList* words = sendCommand != 0 ? args.get() : nullptr;
        if (reverted_[i] && CommitRevert(row, words, changedNames))
            continue;
        WriteValues(row.directive, this->*row.list, words);
        AddChangedName(changedNames, row.directive);
    }
    reverted_.fill(false);

    if (sendCommand != 0) {
        // Without a main window there is nobody to run the command.
        if (QWidget* mainWindow = MainWindow())
            SendWindowMessage(mainWindow, kSetOptionsMessage,
                              reinterpret_cast<uintptr_t>(args.get()), 0);
    }
    args.reset();
    modified = 0;
    // The writes may have moved a winning level.
    RefreshLockMarks();
    return 1;
}

void CQVPptDlg::WriteList(const std::string& directiveName, ListBox& list, CTclArgsList& args) {
    WriteValues(directiveName, list, &args);
}

void CQVPptDlg::WriteValues(const std::string& directiveName, ListBox& list, CTclArgsList* args) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    const int count = list.GetCount();
    // The entries that match the values in force from the first on stay in the store as they
    // are: the same store as clearing the list and appending them again, without copying each.
    std::size_t kept = 0;
    // Past those, the positions in force of the entries that follow when some values between
    // them are gone (the case-only repeats a load drops, removed entries); they stay too.
    std::vector<std::size_t> keptAt;
    bool refused = false;
    if (project->FindDirective(directiveName) == SpiResult::Found) {
        const std::vector<std::string>& inForce =
            project->currentDirective->WinningValues().Values();
        const auto entries = static_cast<std::size_t>(count);
        while (kept < inForce.size() && kept < entries &&
               list.StoredTextIs(static_cast<int>(kept), inForce[kept]))
            ++kept;
        // Where `entry`'s value stands among the values in force from `from` on; their count
        // when it is none of them. Most often it is the first one asked (one value gone between,
        // a repeat the load dropped): asked in place, the entry's text need not be made.
        auto findFrom = [&](std::size_t entry, std::size_t from) {
            const int row = static_cast<int>(entry);
            if (from >= inForce.size() || list.StoredTextIs(row, inForce[from]))
                return from;
            const std::string text = list.GetStoredText(row);
            do
                ++from;
            while (from < inForce.size() && inForce[from] != text);
            return from;
        };
        // Each further entry is looked for among the values after the last one kept; the first
        // that is none of them, and all after it, are appended.
        for (std::size_t at = kept, entry = kept; entry < entries && at < inForce.size();
             ++at, ++entry) {
            if (!list.StoredTextIs(static_cast<int>(entry), inForce[at])) {
                at = findFrom(entry, at + 1);
                if (at == inForce.size())
                    break;
            }
            if (keptAt.empty()) {
                // One position for each entry at most: no copies as it grows.
                keptAt.reserve(std::min(entries, inForce.size()));
                keptAt.resize(kept);
                std::iota(keptAt.begin(), keptAt.end(), std::size_t{0});
            }
            keptAt.push_back(at);
        }
        // Refused, the store has reported the clear and each kept value as refused appends.
        if (keptAt.empty()) {
            refused = project->KeepValues(kept) != SpiResult::Found;
        } else {
            kept = keptAt.size();
            refused = project->KeepValuesAt(keptAt) != SpiResult::Found;
        }
    } else {
        project->FindOrCreateDirective(directiveName);
    }
    if (args != nullptr)
        AddWord(*args, "-" + directiveName);
    std::string word;
    auto addWord = [args, &word](const std::string& text) { AddValueWord(*args, text, word); };
    if (args != nullptr && kept > 0) {
        // A refused write leaves the values in force as they were, so the kept ones are where
        // they were; a write that went through moved them to the front.
        const std::vector<std::string>& inForce =
            project->currentDirective->WinningValues().Values();
        for (std::size_t i = 0; i < kept; ++i)
            addWord(inForce[refused && !keptAt.empty() ? keptAt[i] : i]);
    }
    std::vector<std::string> added;
    added.reserve(static_cast<std::size_t>(count) - kept);
    for (int i = static_cast<int>(kept); i < count; ++i) {
        added.push_back(list.GetStoredText(i));
        if (args != nullptr)
            addWord(added.back());
    }
    refused = project->AppendValues(std::move(added)) != SpiResult::Found || refused;
    if (!refused) {
        // The level gives these values now: a removal still pending from a revert is off.
        CSpiDirective& directive = *project->currentDirective;
        directive.hostFlags[static_cast<std::size_t>(directive.winningLevel)] = 0;
    }
}

bool CQVPptDlg::CanRevert(const ListBox& list) const {
    const CSpiProject* project = SlotProject();
    const PageList* row = RowOf(list);
    if (project == nullptr || row == nullptr)
        return false;
    const CSpiDirective* directive = PeekDirective(*project, kGlobal, row->directive);
    if (directive == nullptr)
        return false;
    const int32_t target = directive->TargetLevel();
    if (InheritedLevel(*directive, target) < 0)
        return false;
    // Nothing to take away while the level below is in force and the list shows its values.
    if (directive->winningLevel != target &&
        ShowsValues(list, directive->Values(directive->winningLevel).Values()))
        return false;
    const std::optional<DirectiveLock> lock = QueryDirectiveLock(*project, kGlobal, row->directive);
    return lock && !lock->locked;
}

void CQVPptDlg::RevertList(ListBox& list) {
    const PageList* row = RowOf(list);
    CSpiProject* project = SlotProject();
    if (row == nullptr || project == nullptr || !CanRevert(list))
        return;
    project->SelectProgram(kGlobal);
    if (project->FindDirective(row->directive) != SpiResult::Found)
        return;
    const CSpiDirective& directive = *project->currentDirective;
    {
        ListLoad load(project, row->directive, InheritedLevel(directive, directive.TargetLevel()));
        StartHealthChecks(list, load);
        FillList(list, this->*row->width, load);
    }
    ShowStatus({}, {});
    reverted_[static_cast<std::size_t>(row - Lists().data())] = true;
    SendChangeNotice(parentWidget(), modified);
    this->*row->mark = 1;
}

bool CQVPptDlg::CommitRevert(const PageList& row, CTclArgsList* args, std::string& changedNames) {
    CSpiProject* project = SlotProject();
    if (project == nullptr || project->FindDirective(row.directive) != SpiResult::Found)
        return false;
    CSpiDirective& directive = *project->currentDirective;
    const int32_t target = directive.TargetLevel();
    const int32_t inherited = InheritedLevel(directive, target);
    if (inherited < 0)
        return false;
    if (!ShowsValues(this->*row.list, directive.Values(inherited).Values()))
        return false;
    if (directive.winningLevel == target) {
        // Emptied through the store, so that its lock rules apply; the save then takes the
        // directive out of the level's file, and the level below is in force meanwhile.
        if (project->ClearValues() == SpiResult::Found) {
            const auto at = static_cast<std::size_t>(target);
            directive.hostFlags[at] = 1;
            directive.hostWord &= ~(1 << target);
            directive.winningLevel = inherited;
        }
        AddChangedName(changedNames, row.directive);
    }
    if (args != nullptr) {
        // The values in force, as a refused write sends them too.
        AddWord(*args, std::string("-") + row.directive);
        std::string word;
        for (const std::string& value : directive.WinningValues().Values())
            AddValueWord(*args, value, word);
    }
    return true;
}

// ---- Validating ----

int CQVPptDlg::ValidateEdits(const DirectiveEdits& edits, std::string& changedNames) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return 0;
    project->SelectProgram(kGlobal);

    // One snapshot per directive, the first one taken: two entries whose names differ only in
    // letter case edit the same directive, and the store must come back as it was before either.
    // Putting a snapshot back bypasses the lock rules, so nothing is copied to another level and
    // nothing is reported again.
    std::vector<std::pair<CSpiDirective*, DirectiveSnapshot>> saved;
    auto restoreAll = [&saved] {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            std::move(it->second).Restore(*it->first);
        saved.clear();
    };

    for (const auto& [name, groups] : edits) {
        std::vector<std::string> newValues;
        const PageList* list = nullptr;
        const PageOption* option = nullptr;
        for (const PageList& row : Lists())
            if (list == nullptr && EqualsNoCase(name, row.directive))
                list = &row;
        for (const PageOption& o : Options())
            if (option == nullptr && EqualsNoCase(name, o.directive))
                option = &o;

        bool accepted = list != nullptr || option != nullptr;
        if (list != nullptr) {
            // A list entry without groups empties the list.
            for (const auto& group : groups)
                newValues.insert(newValues.end(), group.begin(), group.end());
            this->*list->mark = 1;
        } else if (accepted) {
            // An option needs "ON" or "OFF"; an entry without groups holds neither.
            accepted = !groups.empty();
            for (const auto& group : groups) {
                if (group.size() != 1 ||
                    !(EqualsNoCase(group[0], "ON") || EqualsNoCase(group[0], "OFF"))) {
                    accepted = false;
                    break;
                }
                newValues.push_back(group[0]);
            }
        }
        if (!accepted) {
            CQVErrorHandler::MessageBoxOk("PPTSTP-102");
            restoreAll();
            project->SelectProgram(kHostProgram);
            return 0;
        }

        const bool exists = project->FindDirective(name) == SpiResult::Found;
        if (!exists)
            project->FindOrCreateDirective(name);
        CSpiDirective* directive = project->currentDirective;
        const bool known = std::any_of(saved.begin(), saved.end(),
                                       [directive](const auto& s) { return s.first == directive; });
        if (directive != nullptr && !known)
            saved.emplace_back(directive, DirectiveSnapshot(*directive));
        if (exists)
            project->ClearValues();
        ReplaceValues(name, std::move(newValues));
    }

    // The commit below always runs to its end (modified is set, the store is there) and
    // refreshes the lock marks for the store as it leaves it, so the load need not.
    LoadValues();
    restoreAll();
    modified = 1;
    const int result = CommitPage(changedNames, 0);
    project->SelectProgram(kHostProgram);
    return result;
}

bool CQVPptDlg::ReadAllValues(const std::string& directiveName, std::vector<std::string>& values) {
    CSpiProject* project = SlotProject();
    if (project == nullptr || project->FindDirective(directiveName) != SpiResult::Found)
        return false;
    project->ResetValues();
    std::string value;
    while (project->NextValue(value) == SpiResult::Found)
        values.push_back(value);
    return true;
}

void CQVPptDlg::ReplaceValues(const std::string& directiveName, std::vector<std::string> values) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    const bool found = project->FindDirective(directiveName) == SpiResult::Found;
    if (found && values.size() != 1) {
        project->AssignValues(std::move(values));
        return;
    }
    if (found)
        project->ClearValues();
    else
        project->FindOrCreateDirective(directiveName);
    if (values.size() == 1) {
        project->SetDirective(directiveName, values.front());
    } else {
        for (const std::string& value : values)
            project->AppendValue(value);
    }
}
