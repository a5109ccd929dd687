#include "page/entry_editor.h"

#include "page/ppt_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <string>

EntryEditor::EntryEditor(CQVPptDlg& page) : QObject(nullptr), page_(page) {}

EntryEditor::~EntryEditor() {
    // The editor would end the edit as it loses its focus, on a page that is going.
    if (editor_) {
        editor_->disconnect(this);
        delete editor_.data();
    }
}

QLineEdit* EntryEditor::Editor() const {
    return editor_.data();
}

void EntryEditor::Attach() {
    for (const PageList& row : CQVPptDlg::Lists()) {
        QListWidget* widget = (page_.*row.list).Widget();
        if (widget == nullptr)
            continue;
        // The page edits the entry itself: the view's own editing would change the item behind
        // the list's back.
        widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        widget->installEventFilter(this);
        connect(widget, &QListWidget::itemDoubleClicked, this,
                [this, &row, widget](QListWidgetItem* item) { Begin(row, widget->row(item)); });
    }
}

const PageList* EntryEditor::RowOf(const QObject* widget) const {
    for (const PageList& row : CQVPptDlg::Lists())
        if (widget != nullptr && (page_.*row.list).Widget() == widget)
            return &row;
    return nullptr;
}

bool EntryEditor::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key)
        return QObject::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
    if (watched == editor_.data()) {
        // Return and Escape end the edit here; passed on, they would press the host window's
        // default button or close it.
        const int k = press->key();
        const bool ends = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
        if (!ends || modifiers != Qt::NoModifier)
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            Finish(k != Qt::Key_Escape);
        return true;
    }
    const PageList* row = RowOf(watched);
    if (row == nullptr || press->key() != Qt::Key_F2 || modifiers != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress)
        Begin(*row, (page_.*row->list).GetCurSel());
    return true;
}

bool EntryEditor::Begin(const PageList& list, int row) {
    QListWidget* widget = (page_.*list.list).Widget();
    if (widget == nullptr || row < 0 || row >= widget->count())
        return false;
    Finish(true);
    QListWidgetItem* item = widget->item(row);
    widget->scrollToItem(item);
    (page_.*list.list).SetCurSel(row);
    row_ = &list;
    index_ = QPersistentModelIndex(widget->indexFromItem(item));
    // The text as written, whole: a reference rather than its expansion, a long entry not
    // shortened as the list shows it.
    original_ = QString::fromStdString((page_.*list.list).GetStoredText(row));

    auto* editor = new QLineEdit(widget->viewport());
    // A line edit cuts its text at 32767 characters unless told otherwise.
    editor->setMaxLength(std::numeric_limits<int>::max());
    editor->setText(original_);
    editor->setObjectName(QStringLiteral("EntryEditor"));
    editor->setAccessibleName(widget->accessibleName() + QStringLiteral(": edit entry"));
    editor->setFrame(false);
    const QRect r = widget->visualItemRect(item);
    // From the entry's left edge to the visible right edge, at least as tall as the editor needs.
    const int height = std::max(r.height(), editor->sizeHint().height());
    editor->setGeometry(r.left(), r.top() + (r.height() - height) / 2,
                        std::max(widget->viewport()->width() - r.left(), r.width()), height);
    editor->selectAll();
    editor->installEventFilter(this);
    // Leaving the editor ends the edit and keeps its text, as the view's own editors do.
    connect(editor, &QLineEdit::editingFinished, this, [this] { Finish(true); });
    editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void EntryEditor::Finish(bool accept) {
    if (!editor_)
        return;
    QLineEdit* editor = editor_.data();
    editor_.clear();
    editor->disconnect(this);
    const QString text = editor->text();
    const PageList* row = row_;
    const QPersistentModelIndex index = index_;
    row_ = nullptr;
    index_ = QPersistentModelIndex();
    QListWidget* widget = (page_.*row->list).Widget();
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (widget != nullptr && hadFocus)
        widget->setFocus(Qt::OtherFocusReason);
    // Unchanged, the entry is left exactly as it is, stored text and all.
    if (!accept || !index.isValid() || widget == nullptr || text == original_)
        return;
    const CQVPptDlg::EntryEdit result =
        page_.EditEntry(page_.*row->list, index.row(), text.toStdString());
    if (result == CQVPptDlg::EntryEdit::Duplicate)
        ShowNote(*widget, index, tr("Already in the list: not changed"));
}

void EntryEditor::ShowNote(QListWidget& widget, const QModelIndex& index, const QString& note) {
    const QRect r = widget.visualRect(index);
    QToolTip::showText(widget.viewport()->mapToGlobal(r.bottomLeft()), note, widget.viewport(), r);
}
