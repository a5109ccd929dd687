#include "page/list_gestures.h"

#include "page/change_notice.h"
#include "page/path_text.h"
#include "page/ppt_dlg.h"

#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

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

ListGestures::ListGestures(CQVPptDlg& page) : QObject(nullptr), page_(page) {}

ListBox& ListGestures::ListOf(const PageList& row) const {
    return page_.*row.list;
}

void ListGestures::Attach() {
    for (const PageList& row : CQVPptDlg::Lists()) {
        QListWidget* widget = ListOf(row).Widget();
        if (widget == nullptr)
            continue;
        widget->installEventFilter(this);
        // Drops arrive at the viewport; the view's own drop handling knows only item drags.
        widget->viewport()->setAcceptDrops(true);
        widget->viewport()->installEventFilter(this);
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, &row](const QPoint& pos) { ShowContextMenu(row, pos, true); });
    }
}

const PageList* ListGestures::RowAt(const QObject* widget) const {
    if (widget == nullptr)
        return nullptr;
    for (const PageList& row : CQVPptDlg::Lists()) {
        QListWidget* w = ListOf(row).Widget();
        if (w != nullptr && (widget == w || widget == w->viewport()))
            return &row;
    }
    return nullptr;
}

bool ListGestures::eventFilter(QObject* watched, QEvent* event) {
    const PageList* row = RowAt(watched);
    if (row == nullptr)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (watched == ListOf(*row).Widget() && HandleKey(*row, event))
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (watched == ListOf(*row).Widget()->viewport())
            return HandleDrop(*row, event);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ListGestures::HandleKey(const PageList& row, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    std::optional<Gesture> gesture;
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Delete)
        gesture = Gesture::Remove;
    else if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Insert)
        gesture = Gesture::Add;
    else if (modifiers == Qt::AltModifier && key->key() == Qt::Key_Up)
        gesture = Gesture::MoveUp;
    else if (modifiers == Qt::AltModifier && key->key() == Qt::Key_Down)
        gesture = Gesture::MoveDown;
    const bool menu = (modifiers == Qt::ShiftModifier && key->key() == Qt::Key_F10) ||
                      (modifiers == Qt::NoModifier && key->key() == Qt::Key_Menu);
    if (!gesture && !menu)
        return false;
    // Claiming the override keeps a window shortcut on the same key from taking it.
    event->accept();
    if (event->type() != QEvent::KeyPress)
        return true;
    if (menu) {
        // The keyboard's menu works on the current entry and opens beside it.
        QListWidget* widget = ListOf(row).Widget();
        QListWidgetItem* current = widget != nullptr ? widget->currentItem() : nullptr;
        const QPoint at =
            current != nullptr ? widget->visualItemRect(current).center() : QPoint(0, 0);
        ShowContextMenu(row, at, false);
    } else {
        Run(row, *gesture);
    }
    return true;
}

bool ListGestures::HandleDrop(const PageList& row, QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    const std::optional<Qt::DropAction> action = SafeDropAction(drop->possibleActions());
    const bool files = row.kind == ListKind::PartTableFiles;
    std::vector<std::string> paths;
    std::string name;
    if (mime != nullptr && action) {
        if (files) {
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
    QTimer::singleShot(0, this, [this, &row, files, paths, name] {
        if (files)
            page_.AddPptPaths(paths);
        else
            page_.AddName(ListOf(row), name);
    });
    return true;
}

QMenu* ListGestures::MakeContextMenu(ListBox& list) {
    auto* menu = new QMenu(&page_);
    const int selected = list.GetCurSel();
    const int count = list.GetCount();
    auto add = [menu](const QString& text, Gesture gesture, QKeySequence keys, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(static_cast<int>(gesture));
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    add(tr("&Add..."), Gesture::Add, QKeySequence(Qt::Key_Insert), true);
    add(tr("&Edit"), Gesture::Edit, QKeySequence(Qt::Key_F2), selected >= 0);
    add(tr("&Remove"), Gesture::Remove, QKeySequence(Qt::Key_Delete), selected >= 0);
    menu->addSeparator();
    add(tr("Move &up"), Gesture::MoveUp, QKeySequence(Qt::ALT | Qt::Key_Up), selected > 0);
    add(tr("Move &down"), Gesture::MoveDown, QKeySequence(Qt::ALT | Qt::Key_Down),
        selected >= 0 && selected < count - 1);
    menu->addSeparator();
    add(tr("Revert to &inherited values"), Gesture::Revert, QKeySequence(), page_.CanRevert(list));
    return menu;
}

void ListGestures::ShowContextMenu(const PageList& row, const QPoint& viewportPos, bool atPointer) {
    ListBox& list = ListOf(row);
    QListWidget* widget = list.Widget();
    if (widget == nullptr)
        return;
    // The menu works on the entry under the pointer.
    if (QListWidgetItem* item = atPointer ? widget->itemAt(viewportPos) : nullptr)
        list.SetCurSel(widget->row(item));
    std::unique_ptr<QMenu> menu(MakeContextMenu(list));
    // The chosen gesture runs after the menu has closed, so the add dialog it may open is not
    // nested in the menu's loop.
    QAction* chosen = menu->exec(widget->viewport()->mapToGlobal(viewportPos));
    if (chosen == nullptr)
        return;
    const auto gesture = static_cast<Gesture>(chosen->data().toInt());
    menu.reset();
    Run(row, gesture);
}

void ListGestures::Run(const PageList& row, Gesture gesture) {
    switch (gesture) {
    case Gesture::Add:
        page_.OnCommand(row.addCommand);
        break;
    case Gesture::Remove:
        page_.OnCommand(row.removeCommand);
        break;
    case Gesture::MoveUp:
        MoveSelected(ListOf(row), -1);
        break;
    case Gesture::MoveDown:
        MoveSelected(ListOf(row), 1);
        break;
    case Gesture::Edit:
        page_.EditSelected(ListOf(row));
        break;
    case Gesture::Revert:
        page_.RevertList(ListOf(row));
        break;
    }
}

void ListGestures::MoveSelected(ListBox& list, int delta) {
    const PageList* row = page_.RowOf(list);
    const int index = list.GetCurSel();
    const int to = index + delta;
    if (row == nullptr || index < 0 || to < 0 || to >= list.GetCount())
        return;
    list.MoveString(index, to);
    list.SetCurSel(to);
    SendChangeNotice(page_.parentWidget(), page_.modified);
    page_.*row->mark = 1;
}
