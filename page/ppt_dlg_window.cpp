// The page's window: the data exchange, its initialisation (tool bars, list extras, lock marks),
// the message map, the commands behind it and the rules of an entry edited in place.

#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/dlg_add_ppt.h"
#include "page/dlg_exc.h"
#include "page/entry_editor.h"
#include "page/entry_health.h"
#include "page/list_gestures.h"
#include "page/path_text.h"
#include "page/ppt_dlg.h"
#include "platform/qverrorhandler/error_handler.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "resources/window_styles.h"
#include "store/case_blind_index.h"
#include "store/project.h"
#include "store/text.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

// The tool bar width; the height comes from the space above the first list.
constexpr int kToolBarWidth = 60;

// A button's tool tip, from the row; the same kind of text for every button.
std::string ToolTipOf(const PageList& row, int command) {
    const char* text = command == row.addCommand      ? row.addToolTip
                       : command == row.removeCommand ? row.removeToolTip
                                                      : nullptr;
    return text != nullptr ? text : "";
}

// The name a screen reader reads for a button; the tool tips are terse.
std::string AccessibleNameOf(const PageList& row, int command) {
    if (command == row.addCommand)
        return row.addName;
    if (command == row.removeCommand)
        return row.removeName;
    return {};
}

} // namespace

void CQVPptDlg::DoDataExchange(DataExchange& dx) {
    TemplateDialog::DoDataExchange(dx);
    for (const PageList& row : Lists())
        (this->*row.list).Exchange(dx, row.listId);
    for (const PageOption& option : Options())
        dx.Check(option.boxId, this->*option.flag);
}

int CQVPptDlg::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    PrepareLists();
    for (const PageList& row : Lists()) {
        this->*row.toolBar = MakeToolBar(row);
        if (this->*row.toolBar == nullptr)
            return -1;
        FollowSelection(row);
    }
    PlaceToolBars();
    OrderTabs();
    MakeLockMarks();
    MakeStatusLine();
    CaptureGrowth();
    LoadPage();
    modified = 0;
    return 1;
}

void CQVPptDlg::CaptureGrowth() {
    std::vector<std::pair<QWidget*, PageGrowth::Kind>> kinds;
    for (const PageList& row : Lists()) {
        if (QWidget* list = GetDlgItem(row.listId))
            kinds.emplace_back(list, PageGrowth::Kind::Growing);
        if (QToolBar* bar = this->*row.toolBar)
            kinds.emplace_back(bar, PageGrowth::Kind::AtRight);
    }
    if (statusLine_ != nullptr)
        kinds.emplace_back(statusLine_, PageGrowth::Kind::Widening);
    growth_.Capture(*this, kinds);
    // The template's size stays the least: a host may give the page more, never less.
    setMinimumSize(growth_.Least());
    growth_.Apply(size());
}

void CQVPptDlg::resizeEvent(QResizeEvent* event) {
    TemplateDialog::resizeEvent(event);
    growth_.Apply(size());
}

void CQVPptDlg::PrepareLists() {
    for (const PageList& row : Lists()) {
        QListWidget* widget = (this->*row.list).Widget();
        if (widget == nullptr)
            continue;
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(row.labelId))) {
            widget->setAccessibleName(label->text());
            label->setBuddy(widget);
        }
        if (row.kind == ListKind::PartTableFiles) {
            (this->*row.list).ReserveIconSpace();
            // The add command's and the edit's repeat test: paths by their lexically normal form.
            (this->*row.list).SetKeyForm(&WriteLexicallyNormal);
        }
        // Every list scrolls over its extent, whatever scroll bars its template gives it, and
        // a long entry is drawn whole, never shortened with "...".
        widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        widget->setTextElideMode(Qt::ElideNone);
    }
    gestures_->Attach();
    entryEditor_->Attach();
    for (int id : {ResourceId::MatchCaseBox, ResourceId::UseLibraryPptBox, ResourceId::MergePptBox,
                   ResourceId::IdOk, ResourceId::IdCancel}) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
            button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    }
    // The template's OK and Cancel are the host's to show: hidden and out of the tab order, a
    // screen reader does not meet them beside the host's own.
    for (int id : {ResourceId::IdOk, ResourceId::IdCancel}) {
        if (QWidget* button = GetDlgItem(id)) {
            button->setFocusPolicy(Qt::NoFocus);
            button->hide();
        }
    }
}

QToolBar* CQVPptDlg::MakeToolBar(const PageList& row) {
    const std::optional<ToolBarResource> resource = FindToolBar(row.toolBarId);
    if (!resource)
        return nullptr;
    const std::vector<QImage> images = LoadToolBarButtonImages(row.toolBarId);
    if (images.size() < resource->commands.size())
        return nullptr;
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(row.toolBarId));
    bar->setProperty("controlId", ResourceId::ToolBarControlId);
    bar->setProperty("windowStyle", WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
    bar->setAccessibleName(QString::fromUtf8(row.toolBarName));
    // The overflow button, hidden while the bar is wide enough, is a button all the same.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(bar->accessibleName() + QStringLiteral(": more"));
    for (std::size_t i = 0; i < resource->commands.size(); ++i) {
        const int command = resource->commands[i];
        QAction* action = bar->addAction(QIcon(QPixmap::fromImage(images[i])), QString());
        action->setData(command);
        action->setObjectName(QStringLiteral("Command%1").arg(command));
        action->setToolTip(QString::fromStdString(ToolTipOf(row, command)));
        // A button press reaches the page as its command, as the check box clicks do. An add
        // opens a modal dialog: it runs from the event loop, so that the press (an
        // accessibility client's too) returns before the dialog's own loop starts.
        connect(
            action, &QAction::triggered, this, [this, command] { OnCommand(command); },
            command == row.addCommand ? Qt::QueuedConnection : Qt::AutoConnection);
        if (QWidget* button = bar->widgetForAction(action)) {
            button->setAccessibleName(QString::fromStdString(AccessibleNameOf(row, command)));
            // Reachable by Tab and pressed by Space, as every other button of the page.
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
    bar->show();
    return bar;
}

void CQVPptDlg::FollowSelection(const PageList& row) {
    ListBox* list = &(this->*row.list);
    QListWidget* widget = list->Widget();
    QToolBar* bar = this->*row.toolBar;
    if (widget == nullptr || bar == nullptr)
        return;
    for (QAction* action : bar->actions()) {
        if (action->data().toInt() != row.removeCommand)
            continue;
        // Remove acts on the selected entry: enabled only while there is one, as in the
        // toolkit's own item views. A reload or a removal changes the entries without a
        // selection signal.
        auto follow = [list, action] { action->setEnabled(list->GetCurSel() >= 0); };
        connect(widget->selectionModel(), &QItemSelectionModel::selectionChanged, &selectionWatch_,
                follow);
        connect(widget->model(), &QAbstractItemModel::modelReset, &selectionWatch_, follow);
        connect(widget->model(), &QAbstractItemModel::rowsRemoved, &selectionWatch_, follow);
        follow();
    }
}

void CQVPptDlg::PlaceToolBars() {
    QWidget* first = GetDlgItem(Lists().front().listId);
    if (first == nullptr)
        return;
    // Rectangles in the page's client coordinates; a rectangle's right edge is left + width.
    auto rectOf = [this](QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
    const int height = rectOf(first).top() - rect().top() - 2;
    for (const PageList& row : Lists()) {
        QToolBar* bar = this->*row.toolBar;
        QWidget* list = GetDlgItem(row.listId);
        if (bar == nullptr || list == nullptr)
            continue;
        const QRect r = rectOf(list);
        bar->setGeometry(r.left() + r.width() - kToolBarWidth, r.top() - height, kToolBarWidth,
                         height);
        bar->update();
    }
}

void CQVPptDlg::OrderTabs() {
    // Reading order: each list, then its tool bar's buttons, then the options top to bottom.
    std::vector<QWidget*> order;
    for (const PageList& row : Lists()) {
        if (QWidget* list = GetDlgItem(row.listId))
            order.push_back(list);
        if (QToolBar* bar = this->*row.toolBar)
            for (QAction* action : bar->actions())
                if (QWidget* button = bar->widgetForAction(action))
                    order.push_back(button);
    }
    std::vector<QWidget*> boxes;
    for (const PageOption& option : Options())
        if (QWidget* box = GetDlgItem(option.boxId))
            boxes.push_back(box);
    std::stable_sort(boxes.begin(), boxes.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    order.insert(order.end(), boxes.begin(), boxes.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CQVPptDlg::MakeLockMarks() {
    std::vector<LockMarks::Anchor> anchors;
    for (const PageList& row : Lists())
        anchors.push_back({row.directive, GetDlgItem(row.labelId)});
    for (const PageOption& option : Options())
        anchors.push_back({option.directive, GetDlgItem(option.boxId)});
    lockMarks_.Make(*this, anchors);
}

void CQVPptDlg::RefreshLockMarks() {
    lockMarks_.Refresh(SlotProject(), kPageProgram);
}

QLabel* CQVPptDlg::LockMark(const std::string& directiveName) const {
    return lockMarks_.Mark(directiveName);
}

void CQVPptDlg::ConnectCommands() {
    // The adds, the removes, then the check boxes; each id once, so the order decides nothing.
    messageMap_.clear();
    for (const PageList& row : Lists())
        messageMap_.emplace_back(row.addCommand, [this, &row] { (this->*row.onAdd)(); });
    for (const PageList& row : Lists())
        messageMap_.emplace_back(row.removeCommand, [this, &row] { (this->*row.onRemove)(); });
    for (const PageOption& option : Options())
        messageMap_.emplace_back(option.boxId, [this, &option] { OnOptionClicked(option); });
    // The check boxes send their clicks as commands; the tool bar buttons do so when the bars
    // are made.
    for (const PageOption& option : Options()) {
        const int boxId = option.boxId;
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

QMenu* CQVPptDlg::MakeContextMenu(ListBox& list) {
    return gestures_->MakeContextMenu(list);
}

bool CQVPptDlg::EditSelected(ListBox& list) {
    const PageList* row = RowOf(list);
    return row != nullptr && entryEditor_->Begin(*row, list.GetCurSel());
}

void CQVPptDlg::MoveSelected(ListBox& list, int delta) {
    gestures_->MoveSelected(list, delta);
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
    // A repeat is a path spelled as an entry (or a path before it) is, up to letter case and
    // the lexical normal form: "parts/a.ptf" repeats "./parts/a.ptf", "a.ptf" is not
    // "a.ptf.bak". The key of each entry goes in once, with the index it names.
    // The list keeps its entries by that form (SetKeyForm), so only the paths of this command
    // go into a table of their own.
    const int first = PartTableList.GetCount();
    // The paths added so far by the hash of their normal form (letter case ignored, the hash the
    // list keeps its entries under, which FindKey gives), each by its place in `added`, which
    // never grows past the room made for it: no path costs an allocation of its own, and normal
    // forms are made only on a hash's match.
    CaseBlindIndex<const std::string> batch;
    batch.reserve(paths.size());
    std::string key;
    std::string other;
    std::vector<std::string> added;
    added.reserve(paths.size());
    std::vector<std::uint64_t> hashes;
    hashes.reserve(paths.size());
    int repeated = -1;
    int repeats = 0;
    for (const std::string& piece : paths) {
        std::string path = base.empty() ? piece : MakeRelative(base, piece);
        ReplaceChar(path, '\\', '/');
        std::uint64_t hash = 0;
        const int listed = PartTableList.FindKey(path, -1, &hash);
        if (listed >= 0) {
            repeated = listed;
            ++repeats;
            continue;
        }
        added.push_back(std::move(path));
        bool keyMade = false;
        const std::string* earlier = batch.EmplaceUnless(
            hash, &added.back(), [&key, &other, &keyMade, &added](const std::string& was) {
                if (!keyMade) {
                    WriteLexicallyNormal(added.back(), key);
                    keyMade = true;
                }
                WriteLexicallyNormal(was, other);
                return EqualsNoCase(other, key);
            });
        if (earlier != nullptr) {
            repeated = first + static_cast<int>(earlier - added.data());
            added.pop_back();
            ++repeats;
            continue;
        }
        hashes.push_back(hash);
    }
    // The new entries go in with one insertion and one measuring, as a load does.
    HealthProbe probe;
    const int widest = PartTableList.AddNewStrings(
        added, [&](const std::string& text) { return healthMarks_.HealthMark(text, base, &probe); },
        &hashes);
    // The extent moves only when something was added, as widening entry by entry moves it.
    if (!added.empty()) {
        pptWidth = std::max(pptWidth, widest);
        PartTableList.SetHorizontalExtent(pptWidth + 5);
    }
    // The user sees where the paths went: the last entry added, else the one last repeated.
    const int shown = !added.empty() ? PartTableList.GetCount() - 1 : repeated;
    if (shown >= 0)
        PartTableList.SetCurSel(shown);
    NoteRepeats(PartTableList, repeated, repeats);
    SendChangeNotice(parentWidget(), modified);
    pptChanged = 1;
}

void CQVPptDlg::OnAddExclude() {
    AddNameFromDialog(*RowOf(ExcludeList));
}

void CQVPptDlg::OnAddInclude() {
    AddNameFromDialog(*RowOf(IncludeList));
}

void CQVPptDlg::AddNameFromDialog(const PageList& row) {
    CQVDlgExc dialog(row.kind == ListKind::ExcludedTables ? 1 : 0, nullptr);
    if (dialog.DoModal() != ResourceId::IdOk)
        return;
    const std::string text = Trimmed(dialog.GetEntryText());
    if (text.empty())
        return;
    AddName(this->*row.list, text);
}

void CQVPptDlg::AddName(ListBox& list, const std::string& text) {
    const PageList* row = RowOf(list);
    if (row == nullptr)
        return;
    int shown = list.FindStringExact(text);
    const bool repeat = shown >= 0;
    if (!repeat) {
        shown = list.AddString(text);
        WidenList(list, this->*row->width, text);
    }
    // The new entry, or the one the name repeats, is where the user looks next.
    list.SetCurSel(shown);
    NoteRepeats(list, shown, repeat ? 1 : 0);
    if (row->kind == ListKind::ExcludedTables && useLibraryPpt == 0 &&
        PartTableList.GetCount() == 0)
        CQVErrorHandler::MessageBoxOk("PPTSTP-101");
    SendChangeNotice(parentWidget(), modified);
    this->*row->mark = 1;
}

void CQVPptDlg::OnRemoveExclude() {
    RemoveSelected(*RowOf(ExcludeList));
}

void CQVPptDlg::OnRemoveInclude() {
    RemoveSelected(*RowOf(IncludeList));
}

void CQVPptDlg::OnRemovePpt() {
    RemoveSelected(*RowOf(PartTableList));
}

void CQVPptDlg::RemoveSelected(const PageList& row) {
    ListBox& list = this->*row.list;
    const int index = list.GetCurSel();
    if (index < 0)
        return;
    list.DeleteString(index);
    ShowStatus({}, {});
    const int count = list.GetCount();
    list.SetCurSel(index < count ? index : count - 1);
    SendChangeNotice(parentWidget(), modified);
    this->*row.mark = 1;
}

void CQVPptDlg::OnOptionClicked(const PageOption& option) {
    if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(option.boxId)))
        this->*option.flag = box->isChecked() ? 1 : 0;
    SendChangeNotice(parentWidget(), modified);
}

// ---- Editing in place: the rules an edited text goes through ----

CQVPptDlg::EntryEdit CQVPptDlg::EditEntry(ListBox& list, int index, const std::string& text) {
    const PageList* row = RowOf(list);
    if (row == nullptr || index < 0 || index >= list.GetCount())
        return EntryEdit::Unchanged;
    std::string entry = Trimmed(text);
    // An emptied entry is no edit: removing is the remove command's.
    if (entry.empty())
        return EntryEdit::Unchanged;
    const bool files = row->kind == ListKind::PartTableFiles;
    const std::string base = files ? ReadCurrentDirectory() : std::string();
    if (files) {
        if (!base.empty())
            entry = MakeRelative(base, entry);
        ReplaceChar(entry, '\\', '/');
    }
    // The edit is of the text as written.
    if (entry == list.GetStoredText(index))
        return EntryEdit::Unchanged;
    // The list shows the entry as it shows the others: expanded when the store expands, with
    // the text as written kept for the commit.
    std::string shown = entry;
    if (const CSpiProject* project = SlotProject()) {
        std::string expanded;
        if (project->ExpansionOf(entry, expanded))
            shown = std::move(expanded);
    }
    // The add commands' own tests, on the entries as shown: part table files by their lexically
    // normal form, names as written; letter case ignored in both, and the entry itself is no
    // other entry.
    if (files) {
        if (list.FindKey(shown, index) >= 0)
            return EntryEdit::Duplicate;
    } else if (list.Contains(shown) && !EqualsNoCase(shown, list.GetText(index))) {
        return EntryEdit::Duplicate;
    }

    const bool selected = list.GetCurSel() == index;
    list.DeleteString(index);
    if (files) {
        const auto [icon, note] = healthMarks_.HealthMark(shown, base);
        list.AddString(shown, icon, note);
    } else {
        list.AddString(shown);
    }
    list.MoveString(list.GetCount() - 1, index);
    list.SetStoredText(index, entry);
    if (selected)
        list.SetCurSel(index);
    WidenList(list, this->*row->width, shown);
    if (row->kind == ListKind::ExcludedTables && useLibraryPpt == 0 &&
        PartTableList.GetCount() == 0)
        CQVErrorHandler::MessageBoxOk("PPTSTP-101");
    SendChangeNotice(parentWidget(), modified);
    this->*row->mark = 1;
    return EntryEdit::Replaced;
}
