#include "page/ppt_dlg.h"

#include "host/qvcommon/directive_edits.h"
#include "host/qvcommon/tcl_args_list.h"
#include "host/qverrorhandler/error_handler.h"
#include "host/winmsg/window_message.h"
#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/dlg_add_ppt.h"
#include "page/dlg_exc.h"
#include "page/path_text.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "resources/window_styles.h"
#include "store/project.h"
#include "store/text.h"

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QToolBar>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <tuple>

namespace {

const std::string kGlobal = "GLOBAL";
const std::string kHostProgram = "TESSELLARIUM";
const std::string kMatchCase = "match_case_sensitive_ptf";
const std::string kUseLibrary = "use_library_ppt";
const std::string kMerge = "merge_ppt";
const std::string kPpt = "ppt";
const std::string kExclude = "exclude_ppt";
const std::string kInclude = "include_ppt";

// The host's main window runs the setOptions command it receives with this message.
constexpr uint32_t kSetOptionsMessage = 0x840E;

// The tool bar width; the height comes from the space above the first list.
constexpr int kToolBarWidth = 60;

void AddWord(CTclArgsList& args, const std::string& word) {
    args.StartArgument();
    args.AddToArgument(word.c_str());
    args.EndArgument();
}

// Every changed name is appended the same way, so the caller's text is kept.
void AddChangedName(std::string& changedNames, const std::string& name) {
    if (!changedNames.empty())
        changedNames += ',';
    changedNames += name;
}

std::string Trimmed(const std::string& text) {
    constexpr const char* kWhite = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kWhite);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kWhite);
    return text.substr(first, last - first + 1);
}

bool IsOptionName(const std::string& name) {
    return EqualsNoCase(name, kMatchCase) || EqualsNoCase(name, kUseLibrary) ||
           EqualsNoCase(name, kMerge);
}

// A directive exactly as it stood before a validation run applied an edit: every value and
// control list with its cursor, the winning level, the lock level and the change marks. Putting
// it back bypasses the lock rules, so nothing is copied to another level and nothing is
// reported again.
struct SavedDirective {
    CSpiDirective* directive;
    std::array<CSpiValueList, 8> lists;
    int32_t winningLevel;
    int32_t lockLevel;
    uint8_t changedProject;
    uint8_t changedUser;

    explicit SavedDirective(CSpiDirective& d)
        : directive(&d), winningLevel(d.winningLevel), lockLevel(d.lockLevel),
          changedProject(d.changedProject), changedUser(d.changedUser) {
        for (std::size_t i = 0; i < lists.size(); ++i)
            lists[i] = *d.lists[i];
    }

    void Restore() const {
        CSpiDirective& d = *directive;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (d.lists[i])
                *d.lists[i] = lists[i];
            else
                d.lists[i] = std::make_unique<CSpiValueList>(lists[i]);
        }
        d.winningLevel = winningLevel;
        d.lockLevel = lockLevel;
        d.changedProject = changedProject;
        d.changedUser = changedUser;
    }
};

// The string table has texts for the exclude and include buttons only; the part table file
// buttons get texts of their own.
std::string ToolTipOf(int command) {
    if (std::optional<std::string> text = LoadResourceString(command))
        return *text;
    if (command == ResourceId::CmdAddPpt)
        return "Add part table files or directories";
    if (command == ResourceId::CmdRemovePpt)
        return "Remove the selected part table file";
    return {};
}

} // namespace

CQVPptDlg::CQVPptDlg(QWidget* parent) : TemplateDialog(ResourceId::PptPage, parent) {}

CQVPptDlg::~CQVPptDlg() = default;

// ---- Loading ----

void CQVPptDlg::LoadPage() {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    project->SelectProgram(kGlobal);
    project->GetBool(kMatchCase, matchCaseSensitive, BoolOnOff);
    project->GetBool(kUseLibrary, useLibraryPpt, BoolOnOff);
    project->GetBool(kMerge, mergePpt, BoolOnOff);
    LoadList(kPpt, PartTableList, pptWidth);
    LoadList(kExclude, ExcludeList, excludeWidth);
    LoadList(kInclude, IncludeList, includeWidth);
    UpdateData(false);
}

void CQVPptDlg::LoadList(const std::string& directiveName, ListBox& list, int32_t& width) {
    CSpiProject* project = SlotProject();
    if (project == nullptr || project->FindDirective(directiveName) != SpiResult::Found)
        return;
    list.ResetContent();
    width = 0;
    project->ResetValues();
    std::string value;
    while (project->NextValue(value) == SpiResult::Found) {
        if (list.Contains(value))
            continue;
        list.AddString(value);
        width = std::max(width, list.TextWidth(value));
    }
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

    const std::array<std::pair<const std::string*, int32_t*>, 3> options{{
        {&kMatchCase, &matchCaseSensitive},
        {&kUseLibrary, &useLibraryPpt},
        {&kMerge, &mergePpt},
    }};
    for (const auto& [name, flag] : options) {
        int32_t stored = 0;
        // A directive that is missing or holds no value has nothing to compare with; the write
        // below creates it, so it counts as changed.
        const bool readable = project->GetBool(*name, stored, BoolOnOff) == SpiResult::Found;
        if (!readable || stored != *flag) {
            AddChangedName(changedNames, *name);
            AddWord(*args, "-" + *name);
            AddWord(*args, *flag ? "on" : "off");
        }
        project->SetBoolDirective(*name, *flag, BoolOnOff);
    }

    const std::array<std::tuple<const std::string*, ListBox*, int32_t*>, 3> lists{{
        {&kPpt, &PartTableList, &pptChanged},
        {&kExclude, &ExcludeList, &excludeChanged},
        {&kInclude, &IncludeList, &includeChanged},
    }};
    for (const auto& [name, list, mark] : lists) {
        if (*mark == 0)
            continue;
        WriteList(*name, *list, *args);
        AddChangedName(changedNames, *name);
    }

    if (sendCommand != 0) {
        // Without a main window there is nobody to run the command.
        if (QWidget* mainWindow = MainWindow())
            SendWindowMessage(mainWindow, kSetOptionsMessage,
                              reinterpret_cast<uintptr_t>(args.get()), 0);
    }
    args.reset();
    modified = 0;
    return 1;
}

void CQVPptDlg::WriteList(const std::string& directiveName, ListBox& list, CTclArgsList& args) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    if (project->FindDirective(directiveName) == SpiResult::Found)
        project->ClearValues();
    else
        project->FindOrCreateDirective(directiveName);
    AddWord(args, "-" + directiveName);
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        std::string text = list.GetText(i);
        project->AppendValue(text);
        ReplaceChar(text, '\\', '/');
        AddWord(args, text);
    }
}

// ---- Validating ----

int CQVPptDlg::ValidateEdits(const DirectiveEdits& edits, std::string& changedNames) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return 0;
    project->SelectProgram(kGlobal);

    // One saved state per directive, the first one taken: two entries whose names differ only
    // in letter case edit the same directive, and the store must come back as it was before
    // either.
    std::vector<SavedDirective> saved;
    auto restoreAll = [&saved] {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->Restore();
        saved.clear();
    };

    for (const auto& [name, groups] : edits) {
        std::vector<std::string> newValues;
        int32_t* mark = nullptr;
        if (EqualsNoCase(name, kPpt))
            mark = &pptChanged;
        else if (EqualsNoCase(name, kExclude))
            mark = &excludeChanged;
        else if (EqualsNoCase(name, kInclude))
            mark = &includeChanged;

        bool accepted = mark != nullptr || IsOptionName(name);
        if (mark != nullptr) {
            // A list entry without groups empties the list.
            for (const auto& group : groups)
                newValues.insert(newValues.end(), group.begin(), group.end());
            *mark = 1;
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
        bool known = false;
        for (const SavedDirective& s : saved)
            known = known || s.directive == directive;
        if (directive != nullptr && !known)
            saved.emplace_back(*directive);
        if (exists)
            project->ClearValues();
        ReplaceValues(name, newValues);
    }

    LoadPage();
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

void CQVPptDlg::ReplaceValues(const std::string& directiveName,
                              const std::vector<std::string>& values) {
    CSpiProject* project = SlotProject();
    if (project == nullptr)
        return;
    if (project->FindDirective(directiveName) == SpiResult::Found)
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

// ---- Window ----

void CQVPptDlg::DoDataExchange(DataExchange& dx) {
    TemplateDialog::DoDataExchange(dx);
    PartTableList.Exchange(dx, ResourceId::PptList);
    IncludeList.Exchange(dx, ResourceId::IncludeList);
    ExcludeList.Exchange(dx, ResourceId::ExcludeList);
    dx.Check(ResourceId::MatchCaseBox, matchCaseSensitive);
    dx.Check(ResourceId::UseLibraryPptBox, useLibraryPpt);
    dx.Check(ResourceId::MergePptBox, mergePpt);
}

int CQVPptDlg::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    pptToolBar = MakeToolBar(ResourceId::PptToolBar);
    if (pptToolBar == nullptr)
        return -1;
    excludeToolBar = MakeToolBar(ResourceId::ExcludeToolBar);
    if (excludeToolBar == nullptr)
        return -1;
    includeToolBar = MakeToolBar(ResourceId::IncludeToolBar);
    if (includeToolBar == nullptr)
        return -1;
    PlaceToolBars();
    LoadPage();
    modified = 0;
    return 1;
}

QToolBar* CQVPptDlg::MakeToolBar(int resourceId) {
    const std::optional<ToolBarResource> resource = FindToolBar(resourceId);
    if (!resource)
        return nullptr;
    const std::vector<QImage> images = LoadToolBarButtonImages(resourceId);
    if (images.size() < resource->commands.size())
        return nullptr;
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(resourceId));
    bar->setProperty("controlId", ResourceId::ToolBarControlId);
    bar->setProperty("windowStyle", WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
    for (std::size_t i = 0; i < resource->commands.size(); ++i) {
        const int command = resource->commands[i];
        QAction* action = bar->addAction(QIcon(QPixmap::fromImage(images[i])), QString());
        action->setData(command);
        action->setObjectName(QStringLiteral("Command%1").arg(command));
        action->setToolTip(QString::fromStdString(ToolTipOf(command)));
        // A button press reaches the page as its command, as the check box clicks do.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    bar->show();
    return bar;
}

void CQVPptDlg::PlaceToolBars() {
    QWidget* first = GetDlgItem(ResourceId::PptList);
    if (first == nullptr)
        return;
    // Rectangles in the page's client coordinates; a rectangle's right edge is left + width.
    auto rectOf = [this](QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
    const int height = rectOf(first).top() - rect().top() - 2;
    const std::array<std::pair<QToolBar*, int>, 3> bars{{
        {pptToolBar, ResourceId::PptList},
        {excludeToolBar, ResourceId::ExcludeList},
        {includeToolBar, ResourceId::IncludeList},
    }};
    for (const auto& [bar, listId] : bars) {
        QWidget* list = GetDlgItem(listId);
        if (bar == nullptr || list == nullptr)
            continue;
        const QRect r = rectOf(list);
        bar->setGeometry(r.left() + r.width() - kToolBarWidth, r.top() - height, kToolBarWidth,
                         height);
        bar->update();
    }
}

void CQVPptDlg::ConnectCommands() {
    messageMap_ = {
        {ResourceId::CmdAddPpt, [this] { OnAddPpt(); }},
        {ResourceId::CmdAddExclude, [this] { OnAddExclude(); }},
        {ResourceId::CmdAddInclude, [this] { OnAddInclude(); }},
        {ResourceId::CmdRemoveExclude, [this] { OnRemoveExclude(); }},
        {ResourceId::CmdRemoveInclude, [this] { OnRemoveInclude(); }},
        {ResourceId::CmdRemovePpt, [this] { OnRemovePpt(); }},
        {ResourceId::MatchCaseBox,
         [this] { OnOptionClicked(ResourceId::MatchCaseBox, matchCaseSensitive); }},
        {ResourceId::UseLibraryPptBox,
         [this] { OnOptionClicked(ResourceId::UseLibraryPptBox, useLibraryPpt); }},
        {ResourceId::MergePptBox, [this] { OnOptionClicked(ResourceId::MergePptBox, mergePpt); }},
    };
    // The check boxes send their clicks as commands; the tool bar buttons do so when the bars
    // are made.
    for (int boxId :
         {ResourceId::MatchCaseBox, ResourceId::UseLibraryPptBox, ResourceId::MergePptBox}) {
        if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(boxId)))
            connect(box, &QCheckBox::clicked, this, [this, boxId] { OnCommand(boxId); });
    }
}

void CQVPptDlg::OnCommand(int commandId) {
    for (const auto& [id, handler] : messageMap_) {
        if (id == commandId) {
            handler();
            return;
        }
    }
}

// ---- Commands ----

void CQVPptDlg::OnAddPpt() {
    CQVDlgAddPpt dialog(nullptr);
    if (dialog.DoModal() != ResourceId::IdOk)
        return;
    const std::string text = Trimmed(dialog.entryText);
    if (text.empty())
        return;
    int count = 0;
    std::unique_ptr<char*[]> pieces;
    SplitQuotedPaths(text.c_str(), count, pieces);
    const std::string base = ReadCurrentDirectory();
    for (int i = 0; i < count; ++i) {
        std::string path = base.empty() ? std::string(pieces[i]) : MakeRelative(base, pieces[i]);
        ReplaceChar(path, '\\', '/');
        // Only an entry equal to one already listed is a repeat: "a.ptf" is not "a.ptf.bak".
        if (PartTableList.Contains(path))
            continue;
        PartTableList.AddString(path);
        WidenList(PartTableList, pptWidth, path);
    }
    pieces.reset();
    SendChangeNotice(parentWidget(), modified);
    pptChanged = 1;
}

void CQVPptDlg::OnAddExclude() {
    AddName(ExcludeList, excludeWidth, excludeChanged, true);
}

void CQVPptDlg::OnAddInclude() {
    AddName(IncludeList, includeWidth, includeChanged, false);
}

void CQVPptDlg::AddName(ListBox& list, int32_t& width, int32_t& mark, bool exclude) {
    CQVDlgExc dialog(exclude ? 1 : 0, nullptr);
    if (dialog.DoModal() != ResourceId::IdOk)
        return;
    const std::string text = Trimmed(dialog.GetEntryText());
    if (text.empty())
        return;
    if (!list.Contains(text)) {
        list.AddString(text);
        WidenList(list, width, text);
    }
    if (exclude && useLibraryPpt == 0 && PartTableList.GetCount() == 0)
        CQVErrorHandler::MessageBoxOk("PPTSTP-101");
    SendChangeNotice(parentWidget(), modified);
    mark = 1;
}

void CQVPptDlg::OnRemoveExclude() {
    RemoveSelected(ExcludeList, excludeChanged);
}

void CQVPptDlg::OnRemoveInclude() {
    RemoveSelected(IncludeList, includeChanged);
}

void CQVPptDlg::OnRemovePpt() {
    RemoveSelected(PartTableList, pptChanged);
}

void CQVPptDlg::RemoveSelected(ListBox& list, int32_t& mark) {
    const int index = list.GetCurSel();
    if (index < 0)
        return;
    list.DeleteString(index);
    const int count = list.GetCount();
    list.SetCurSel(index < count ? index : count - 1);
    SendChangeNotice(parentWidget(), modified);
    mark = 1;
}

void CQVPptDlg::OnOptionClicked(int boxId, int32_t& flag) {
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(boxId)))
        flag = box->isChecked() ? 1 : 0;
    SendChangeNotice(parentWidget(), modified);
}
