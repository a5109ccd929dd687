// The page's status line: what a command did that the lists alone do not show (an added entry
// that was listed already), under the lists, and told to a screen reader.

#include "page/ppt_dlg.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <algorithm>

void CQVPptDlg::MakeStatusLine() {
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setWordWrap(true);
    statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The template leaves the room under the lists and right of the options free: the line
    // goes there, clear of the options' texts and of their lock marks, so the page keeps its
    // size.
    const int gap = MapDialogRect(0, 0, 4, 3).width();
    int listsBottom = 0;
    int listsRight = 0;
    for (const PageList& row : Lists())
        if (QWidget* list = GetDlgItem(row.listId)) {
            listsBottom = std::max(listsBottom, list->geometry().bottom());
            listsRight = std::max(listsRight, list->geometry().right());
        }
    int left = 0;
    for (const PageOption& option : Options()) {
        if (QWidget* box = GetDlgItem(option.boxId))
            left = std::max(left, box->x() + std::min(box->width(), box->sizeHint().width()));
        if (QLabel* mark = LockMark(option.directive))
            left = std::max(left, mark->geometry().right() + 1);
    }
    left += gap;
    const int top = listsBottom + 1 + MapDialogRect(0, 0, 0, 3).height();
    statusLine_->setGeometry(left, top, std::max(0, listsRight + 1 - left),
                             std::max(0, height() - top));
    statusLine_->hide();
}

void CQVPptDlg::ShowStatus(const QString& shown, const QString& whole) {
    if (statusLine_ == nullptr)
        return;
    statusLine_->setText(shown);
    // The whole text, where the line may shorten a long name; setting it tells a screen reader
    // that the name changed.
    statusLine_->setAccessibleName(whole);
    statusLine_->setVisible(!whole.isEmpty());
    if (whole.isEmpty())
        return;
    // A notice the user did not move to: told at once, not only when the line is read.
    QAccessibleEvent alert(statusLine_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(statusLine_, whole);
    QAccessible::updateAccessibility(&announcement);
#endif
}

void CQVPptDlg::NoteRepeats(const ListBox& list, int index, int repeats) {
    if (repeats <= 0 || index < 0) {
        ShowStatus({}, {});
        return;
    }
    const QString name = QString::fromStdString(list.GetText(index));
    const QString rest = repeats == 1 ? tr(" is already in the list")
                                      : tr(" and %1 more are already in the list").arg(repeats - 1);
    const QString whole = QStringLiteral("\u201C%1\u201D").arg(name) + rest;
    // A long path keeps its start and end on the line's first row; the rest of the text wraps.
    const QFontMetrics metrics =
        statusLine_ != nullptr ? statusLine_->fontMetrics() : fontMetrics();
    const int room = statusLine_ != nullptr ? statusLine_->width() : width();
    const QString quotes = QStringLiteral("\u201C\u201D");
    const QString shortened = metrics.elidedText(
        name, Qt::ElideMiddle, std::max(0, room - metrics.horizontalAdvance(quotes)));
    ShowStatus(QStringLiteral("\u201C%1\u201D").arg(shortened) + rest, whole);
}
