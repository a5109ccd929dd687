#include "page/ppt_dlg.h"

#include "host/qvcommon/directive_edits.h"
#include "host/qvcommon/tcl_args_list.h"
#include "host/qverrorhandler/error_handler.h"
#include "host/winmsg/window_message.h"
#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/dlg_add_ppt.h"
#include "page/dlg_exc.h"
#include "page/entry_health.h"
#include "page/lock_state.h"
#include "page/path_text.h"
#include "page/tool_tip.h"
#include "plugin/ppt_module.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "resources/window_styles.h"
#include "store/project.h"
#include "store/text.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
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

// Names a screen reader reads for the tool bar buttons; the tool tips of the part table file
// buttons and the string table's texts are terse.
std::string AccessibleNameOf(int command) {
    switch (command) {
    case ResourceId::CmdAddPpt:
        return "Add part table files";
    case ResourceId::CmdRemovePpt:
        return "Remove part table file";
    case ResourceId::CmdAddExclude:
        return "Add excluded part table";
    case ResourceId::CmdRemoveExclude:
        return "Remove excluded part table";
    case ResourceId::CmdAddInclude:
        return "Add included part table";
    case ResourceId::CmdRemoveInclude:
        return "Remove included part table";
    default:
        return {};
    }
}

std::string ToolBarNameOf(int resourceId) {
    switch (resourceId) {
    case ResourceId::PptToolBar:
        return "Part table file list tools";
    case ResourceId::ExcludeToolBar:
        return "Exclude list tools";
    case ResourceId::IncludeToolBar:
        return "Include list tools";
    default:
        return "Tools";
    }
}

// A small padlock, drawn so the page needs no image resource of its own.
QPixmap LockPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF body(s * 0.15, s * 0.45, s * 0.7, s * 0.5);
    QPen pen(QColor(90, 70, 20), s / 8.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(s * 0.3, s * 0.08, s * 0.4, s * 0.6), 0, 180 * 16);
    painter.drawLine(QPointF(s * 0.3, s * 0.38), QPointF(s * 0.3, s * 0.47));
    painter.drawLine(QPointF(s * 0.7, s * 0.38), QPointF(s * 0.7, s * 0.47));
    painter.setPen(QPen(QColor(90, 70, 20), 1));
    painter.setBrush(QColor(218, 165, 32));
    painter.drawRoundedRect(body, s * 0.08, s * 0.08);
    painter.setBrush(QColor(90, 70, 20));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.66), s * 0.07, s * 0.07);
    return pixmap;
}

// Drops are taken as copies or links: accepting the move a file manager may propose would let
// it delete the dropped files.
std::optional<Qt::DropAction> SafeDropAction(Qt::DropActions possible) {
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
}

// The local files and directories of a drop, as their paths; anything else is left out.
std::vector<std::string> DroppedPaths(const QMimeData& mime) {
    std::vector<std::string> paths;
    if (!mime.hasUrls())
        return paths;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile())
            continue;
        const std::string path = url.toLocalFile().toStdString();
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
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
    RefreshLockMarks();
}

void CQVPptDlg::LoadList(const std::string& directiveName, ListBox& list, int32_t& width) {
    CSpiProject* project = SlotProject();
    if (project == nullptr || project->FindDirective(directiveName) != SpiResult::Found)
        return;
    std::vector<std::string> values;
    project->ResetValues();
    std::string value;
    while (project->NextValue(value) == SpiResult::Found)
        values.push_back(std::move(value));
    list.ResetContent();
    width = list.AddStrings(values);
    // Part table files get their health marks as they are loaded; one base for the whole list.
    if (&list == &PartTableList) {
        const std::string base = ReadCurrentDirectory();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto [icon, note] = HealthMark(values[i], base);
            if (!icon.isNull() || !note.empty())
                list.SetMark(static_cast<int>(i), icon, note);
        }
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
    PrepareLists();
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
    MakeLockMarks();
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
    bar->setAccessibleName(QString::fromStdString(ToolBarNameOf(resourceId)));
    // The overflow button, hidden while the bar is wide enough, is a button all the same.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(bar->accessibleName() + QStringLiteral(": more"));
    for (std::size_t i = 0; i < resource->commands.size(); ++i) {
        const int command = resource->commands[i];
        QAction* action = bar->addAction(QIcon(QPixmap::fromImage(images[i])), QString());
        action->setData(command);
        action->setObjectName(QStringLiteral("Command%1").arg(command));
        action->setToolTip(QString::fromStdString(ToolTipOf(command)));
        // A button press reaches the page as its command, as the check box clicks do.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        if (QWidget* button = bar->widgetForAction(action))
            button->setAccessibleName(QString::fromStdString(AccessibleNameOf(command)));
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
    std::vector<std::string> paths(pieces.get(), pieces.get() + count);
    pieces.reset();
    AddPptPaths(paths);
}

void CQVPptDlg::AddPptPaths(const std::vector<std::string>& paths) {
    const std::string base = ReadCurrentDirectory();
    std::vector<std::string> added;
    added.reserve(paths.size());
    for (const std::string& piece : paths) {
        std::string path = base.empty() ? piece : MakeRelative(base, piece);
        ReplaceChar(path, '\\', '/');
        added.push_back(std::move(path));
    }
    // Only an entry equal to one already listed (or added before it) is a repeat: "a.ptf" is not
    // "a.ptf.bak". The new entries go in with one insertion and one measuring, as a load does.
    const int first = PartTableList.GetCount();
    const int widest = PartTableList.AddStrings(added);
    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto [icon, note] = HealthMark(added[i], base);
        if (!icon.isNull() || !note.empty())
            PartTableList.SetMark(first + static_cast<int>(i), icon, note);
    }
    // The extent moves only when something was added, as widening entry by entry moves it.
    if (!added.empty()) {
        pptWidth = std::max(pptWidth, widest);
        PartTableList.SetHorizontalExtent(pptWidth + 5);
    }
    SendChangeNotice(parentWidget(), modified);
    pptChanged = 1;
}

std::pair<QIcon, std::string> CQVPptDlg::HealthMark(const std::string& text,
                                                    const std::string& base) {
    const EntryHealth health = CheckEntryHealth(text, base);
    if (health.state == EntryHealth::State::Present)
        return {QIcon(), HealthToolTip(health)};
    if (warningIcon_.isNull())
        warningIcon_ = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    return {warningIcon_, HealthToolTip(health)};
}

void CQVPptDlg::OnAddExclude() {
    AddNameFromDialog(ExcludeList, excludeWidth, excludeChanged, true);
}

void CQVPptDlg::OnAddInclude() {
    AddNameFromDialog(IncludeList, includeWidth, includeChanged, false);
}

void CQVPptDlg::AddNameFromDialog(ListBox& list, int32_t& width, int32_t& mark, bool exclude) {
    CQVDlgExc dialog(exclude ? 1 : 0, nullptr);
    if (dialog.DoModal() != ResourceId::IdOk)
        return;
    const std::string text = Trimmed(dialog.GetEntryText());
    if (text.empty())
        return;
    AddName(list, width, mark, exclude, text);
}

void CQVPptDlg::AddName(ListBox& list, int32_t& width, int32_t& mark, bool exclude,
                        const std::string& text) {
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

// ---- Order, keyboard, drops ----

CQVPptDlg::ListBinding CQVPptDlg::BindingOf(ListBox& list) {
    if (&list == &ExcludeList)
        return {&ExcludeList,
                &excludeWidth,
                &excludeChanged,
                ResourceId::CmdAddExclude,
                ResourceId::CmdRemoveExclude,
                ResourceId::LabelExclude};
    if (&list == &IncludeList)
        return {&IncludeList,
                &includeWidth,
                &includeChanged,
                ResourceId::CmdAddInclude,
                ResourceId::CmdRemoveInclude,
                ResourceId::LabelInclude};
    return {&PartTableList,           &pptWidth,           &pptChanged, ResourceId::CmdAddPpt,
            ResourceId::CmdRemovePpt, ResourceId::LabelPpt};
}

ListBox* CQVPptDlg::ListOf(const QObject* widget) {
    for (ListBox* list : {&PartTableList, &ExcludeList, &IncludeList}) {
        QListWidget* w = list->Widget();
        if (w != nullptr && widget != nullptr && (widget == w || widget == w->viewport()))
            return list;
    }
    return nullptr;
}

void CQVPptDlg::PrepareLists() {
    for (ListBox* list : {&PartTableList, &ExcludeList, &IncludeList}) {
        QListWidget* widget = list->Widget();
        if (widget == nullptr)
            continue;
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(BindingOf(*list).labelId))) {
            widget->setAccessibleName(label->text());
            label->setBuddy(widget);
        }
        widget->installEventFilter(this);
        // Drops arrive at the viewport; the view's own drop handling knows only item drags.
        widget->viewport()->setAcceptDrops(true);
        widget->viewport()->installEventFilter(this);
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        if (list == &PartTableList)
            list->ReserveIconSpace();
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& pos) { ShowContextMenu(*list, pos); });
    }
    for (int id : {ResourceId::MatchCaseBox, ResourceId::UseLibraryPptBox, ResourceId::MergePptBox,
                   ResourceId::IdOk, ResourceId::IdCancel}) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    }
}

bool CQVPptDlg::eventFilter(QObject* watched, QEvent* event) {
    ListBox* list = ListOf(watched);
    if (list == nullptr)
        return TemplateDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (watched == list->Widget() && HandleListKey(*list, event))
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (watched == list->Widget()->viewport())
            return HandleDrop(*list, event);
        break;
    default:
        break;
    }
    return TemplateDialog::eventFilter(watched, event);
}

bool CQVPptDlg::HandleListKey(ListBox& list, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    std::optional<ListCommand> command;
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Delete)
        command = ListCommand::Remove;
    else if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Insert)
        command = ListCommand::Add;
    else if (modifiers == Qt::AltModifier && key->key() == Qt::Key_Up)
        command = ListCommand::MoveUp;
    else if (modifiers == Qt::AltModifier && key->key() == Qt::Key_Down)
        command = ListCommand::MoveDown;
    if (!command)
        return false;
    // Claiming the override keeps a window shortcut on the same key from taking it.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        RunListCommand(list, *command);
    return true;
}

bool CQVPptDlg::HandleDrop(ListBox& list, QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const std::optional<Qt::DropAction> action = SafeDropAction(drop->possibleActions());
    std::vector<std::string> paths;
    std::string name;
    if (mime != nullptr && action) {
        if (&list == &PartTableList) {
            paths = DroppedPaths(*mime);
        } else if (mime->hasText() && !mime->hasUrls()) {
            // Files are no part table names (Qt offers dropped URLs as text too). One name, as
            // the entry dialog takes one line; several lines are no name.
            name = Trimmed(mime->text().toStdString());
            if (name.find_first_of("\r\n") != std::string::npos)
                name.clear();
        }
    }
    if (paths.empty() && name.empty()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(*action);
    drop->accept();
    if (event->type() != QEvent::Drop)
        return true;
    // The addition runs after the drop has been answered: the source waits for that answer, and
    // the exclusion warning would hold it for as long as the box is open.
    QTimer::singleShot(0, this, [this, target = &list, paths, name] {
        if (target == &PartTableList) {
            AddPptPaths(paths);
        } else {
            const ListBinding b = BindingOf(*target);
            AddName(*target, *b.width, *b.mark, target == &ExcludeList, name);
        }
    });
    return true;
}

QMenu* CQVPptDlg::MakeContextMenu(ListBox& list) {
    auto* menu = new QMenu(this);
    const int selected = list.GetCurSel();
    const int count = list.GetCount();
    auto add = [menu](const QString& text, ListCommand command, QKeySequence keys, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(static_cast<int>(command));
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    add(tr("&Add..."), ListCommand::Add, QKeySequence(Qt::Key_Insert), true);
    add(tr("&Remove"), ListCommand::Remove, QKeySequence(Qt::Key_Delete), selected >= 0);
    menu->addSeparator();
    add(tr("Move &Up"), ListCommand::MoveUp, QKeySequence(Qt::ALT | Qt::Key_Up), selected > 0);
    add(tr("Move &Down"), ListCommand::MoveDown, QKeySequence(Qt::ALT | Qt::Key_Down),
        selected >= 0 && selected < count - 1);
    return menu;
}

void CQVPptDlg::ShowContextMenu(ListBox& list, const QPoint& viewportPos) {
    QListWidget* widget = list.Widget();
    if (widget == nullptr)
        return;
    // The menu works on the entry under the pointer.
    if (QListWidgetItem* item = widget->itemAt(viewportPos))
        list.SetCurSel(widget->row(item));
    std::unique_ptr<QMenu> menu(MakeContextMenu(list));
    // The chosen command runs after the menu has closed, so the add dialog it may open is not
    // nested in the menu's loop.
    QAction* chosen = menu->exec(widget->viewport()->mapToGlobal(viewportPos));
    if (chosen == nullptr)
        return;
    const auto command = static_cast<ListCommand>(chosen->data().toInt());
    menu.reset();
    RunListCommand(list, command);
}

void CQVPptDlg::RunListCommand(ListBox& list, ListCommand command) {
    const ListBinding b = BindingOf(list);
    switch (command) {
    case ListCommand::Add:
        OnCommand(b.addCommand);
        break;
    case ListCommand::Remove:
        OnCommand(b.removeCommand);
        break;
    case ListCommand::MoveUp:
        MoveSelected(list, -1);
        break;
    case ListCommand::MoveDown:
        MoveSelected(list, 1);
        break;
    }
}

void CQVPptDlg::MoveSelected(ListBox& list, int delta) {
    const int index = list.GetCurSel();
    const int to = index + delta;
    if (index < 0 || to < 0 || to >= list.GetCount())
        return;
    list.MoveString(index, to);
    list.SetCurSel(to);
    SendChangeNotice(parentWidget(), modified);
    *BindingOf(list).mark = 1;
}

// ---- Lock marks ----

void CQVPptDlg::MakeLockMarks() {
    lockMarks_ = {
        {kPpt, ResourceId::LabelPpt},         {kExclude, ResourceId::LabelExclude},
        {kInclude, ResourceId::LabelInclude}, {kUseLibrary, ResourceId::UseLibraryPptBox},
        {kMerge, ResourceId::MergePptBox},    {kMatchCase, ResourceId::MatchCaseBox},
    };
    for (LockMarkSlot& slot : lockMarks_) {
        QWidget* anchor = GetDlgItem(slot.anchorId);
        if (anchor == nullptr)
            continue;
        const QRect r(anchor->mapTo(this, QPoint(0, 0)), anchor->size());
        // Beside the text itself, which is narrower than the control for most captions.
        int textRight = r.width();
        if (auto* label = qobject_cast<QLabel*>(anchor))
            textRight = std::min(r.width(), label->fontMetrics().horizontalAdvance(label->text()));
        else
            textRight = std::min(r.width(), anchor->sizeHint().width());
        const int size = std::max(10, std::min(14, r.height() + 2));
        auto* mark = new QLabel(this);
        mark->setObjectName(QString::fromStdString("LockMark_" + slot.directive));
        mark->setPixmap(LockPixmap(size));
        mark->setGeometry(r.left() + textRight + 4, r.top() + (r.height() - size) / 2, size, size);
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(anchor))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(anchor))
            caption = button->text();
        mark->setAccessibleName(tr("Lock of %1").arg(caption));
        mark->hide();
        slot.mark = mark;
    }
}

QLabel* CQVPptDlg::LockMark(const std::string& directiveName) const {
    for (const LockMarkSlot& slot : lockMarks_)
        if (EqualsNoCase(slot.directive, directiveName))
            return slot.mark;
    return nullptr;
}

void CQVPptDlg::RefreshLockMarks() {
    const CSpiProject* project = SlotProject();
    for (const LockMarkSlot& slot : lockMarks_) {
        if (slot.mark == nullptr)
            continue;
        std::string tip;
        if (project != nullptr) {
            if (const std::optional<DirectiveLock> lock =
                    QueryDirectiveLock(*project, kGlobal, slot.directive))
                tip = LockToolTip(*project, *lock);
        }
        const QString plain = QString::fromStdString(tip);
        slot.mark->setToolTip(ToolTipMarkup(plain));
        slot.mark->setAccessibleDescription(plain);
        slot.mark->setVisible(!tip.empty());
        // The control itself tells the same, to the pointer and to a screen reader.
        QWidget* anchor = GetDlgItem(slot.anchorId);
        if (anchor != nullptr)
            anchor->setToolTip(ToolTipMarkup(plain));
        QWidget* described = anchor;
        if (auto* label = qobject_cast<QLabel*>(anchor); label != nullptr && label->buddy())
            described = label->buddy();
        if (described != nullptr)
            described->setAccessibleDescription(plain);
    }
}
