/*
 * Describes windows as JSON lines that a test driver can read from a file. Two paths lead to
 * Write: a Show event seen by eventFilter, and SIGUSR1, whose handler only puts a byte in a pipe
 * that a socket notifier reads in the event loop. Write walks the window's child widgets, adds
 * details by widget type, and appends one line. The pipe and the signal handler belong to the
 * process, while each writer has its own notifier and path. The constructor does not install the
 * event filter; shows are seen only for objects the writer is installed on.
 */
#include "host/app/widget_map.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyle>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGUSR1 writes a byte here; the notifier on the other end writes the maps in the event loop.
int requestPipe[2] = {-1, -1};

// A signal handler may call only a few functions, and write is one of them; Qt calls and
// allocation are not. When the pipe is full the byte is dropped, which loses nothing: the bytes
// already waiting will wake the notifier.
void OnRequest(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &byte, 1);
}

} // namespace

WidgetMapWriter::WidgetMapWriter(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {
    if (requestPipe[0] < 0) {
        // The pipe exists before the handler is installed, so the handler has a descriptor to
        // write to. Non-blocking mode keeps the handler from stalling and lets the read loop below
        // end once the pipe is empty. Without a pipe, neither handler nor notifier is set up.
        if (::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = OnRequest;
        sigemptyset(&action.sa_mask);
        // System calls that the signal interrupts are resumed where the system allows it, rather
        // than failing with EINTR in unrelated code.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        // Empties the pipe, since bytes left in it would fire the notifier again. Several signals
        // that arrive close together thus give one round of lines.
        while (::read(requestPipe[0], bytes, sizeof bytes) > 0) {
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                Write(window);
    });
}

bool WidgetMapWriter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Child widgets get Show events as well; only a window starts a line.
        if (widget->isWindow()) {
            // After the show has run its layouts.
            QPointer<QWidget> window(widget);
            // A zero timer fires once control is back in the event loop. By then the window may be
            // deleted, which makes the QPointer null, or hidden again, so both are checked. With
            // `this` as context, the call is dropped if the writer is gone.
            QTimer::singleShot(0, this, [this, window] {
                if (window && window->isVisible())
                    Write(window);
            });
        }
    }
    // The base class returns false, so the event goes on to its widget as usual.
    return QObject::eventFilter(watched, event);
}

void WidgetMapWriter::Write(QWidget* window) {
    QJsonArray widgets;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo leaves out widgets hidden inside the window, such as those on a tab not
        // shown. A child that is itself a window, such as a dialog, is no entry here; it gets its
        // own line when shown.
        if (!widget->isVisibleTo(window) || widget->isWindow())
            continue;
        QJsonObject entry;
        entry["class"] = QString::fromLatin1(widget->metaObject()->className());
        entry["name"] = widget->objectName();
        entry["enabled"] = widget->isEnabled();
        // As set: a tool tip may be markup that shows its text exactly.
        entry["toolTip"] = widget->toolTip();
        entry["accessibleDescription"] = widget->accessibleDescription();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            entry["text"] = button->text();
            if (button->isCheckable())
                entry["checked"] = button->isChecked();
            // The default action's text and tool tip replace the button's own, set above, so this
            // must come after them. The action's object name and data help tell apart buttons that
            // show only icons.
            if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->defaultAction()) {
                QAction* action = tool->defaultAction();
                entry["text"] = action->text();
                entry["action"] = action->objectName();
                entry["data"] = action->data().toString();
                entry["toolTip"] = action->toolTip();
            }
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            entry["text"] = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            entry["text"] = edit->text();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
            // Whether the end of the text is in view, for a driver that waits for new lines.
            entry["lastLine"] = text->document()->lastBlock().text();
            QTextCursor end(text->document());
            end.movePosition(QTextCursor::End);
            // The rectangle is in viewport coordinates. In a viewport 200 high, an end line at top
            // 184 and bottom 199 is in view; scrolled 16 lower, its bottom is 215 and it is not.
            const QRect at = text->cursorRect(end);
            entry["endInView"] = at.top() >= 0 && at.bottom() < text->viewport()->height();
        } else if (auto* table = qobject_cast<QTableView*>(widget); table && table->model()) {
            // Where the rows' labels and the columns lie in the window, and the part of it
            // that shows cells.
            const QAbstractItemModel& model = *table->model();
            // The viewport begins after the headers, so this is the window position of the area
            // that shows cells.
            const QPoint cells = table->viewport()->mapTo(window, QPoint(0, 0));
            entry["cellsX"] = cells.x();
            entry["cellsY"] = cells.y();
            entry["cellsW"] = table->viewport()->width();
            entry["cellsH"] = table->viewport()->height();
            const QHeaderView& side = *table->verticalHeader();
            QJsonArray rows;
            for (int r = 0; r < model.rowCount(); ++r) {
                const QString name = model.headerData(r, Qt::Vertical).toString();
                // The header gives positions relative to the scrolled view, so adding cells.y()
                // makes them window coordinates: 40 + 60 puts a row at 100. Rows scrolled out of
                // view are listed too; compare y with cellsY and cellsH before clicking.
                const QRect section(0, cells.y() + side.sectionViewportPosition(r), side.width(),
                                    side.sectionSize(r));
                // Places the text as the header's default alignment does. A label 16 high, centred
                // vertically in a section at 100 that is 30 high, gets labelY 107. boundedTo keeps
                // a large label within its section.
                const QRect drawn = QStyle::alignedRect(
                    side.layoutDirection(), side.defaultAlignment(),
                    side.fontMetrics().size(0, name).boundedTo(section.size()), section);
                rows.append(QJsonObject{{"text", name},
                                        {"y", section.y()},
                                        {"h", section.height()},
                                        {"labelY", drawn.y()},
                                        {"labelH", drawn.height()}});
            }
            entry["rows"] = rows;
            const QHeaderView& top = *table->horizontalHeader();
            QJsonArray columns;
            for (int c = 0; c < model.columnCount(); ++c)
                columns.append(QJsonObject{{"text", model.headerData(c, Qt::Horizontal).toString()},
                                           {"x", cells.x() + top.sectionViewportPosition(c)},
                                           {"w", top.sectionSize(c)}});
            entry["columns"] = columns;
            // What each cell says, row by row, for a driver that reads the table.
            QJsonArray texts;
            // Read from the model, so cells scrolled out of view are included. A cell without
            // display data gives an empty string, which keeps the column positions in step.
            for (int r = 0; r < model.rowCount(); ++r) {
                QJsonArray row;
                for (int c = 0; c < model.columnCount(); ++c)
                    row.append(model.data(model.index(r, c)).toString());
                texts.append(row);
            }
            entry["cells"] = texts;
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QJsonArray items;
            for (int i = 0; i < list->count(); ++i)
                items.append(list->item(i)->text());
            entry["items"] = items;
        }
        QVariant id = widget->property("controlId");
        // A widget without the property gives an invalid variant and gets no id key, so a missing
        // id differs from id 0.
        if (id.isValid())
            entry["id"] = id.toInt();
        // mapTo needs `window` to be an ancestor, which holds for whatever findChildren returns.
        QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
        entry["x"] = topLeft.x();
        entry["y"] = topLeft.y();
        entry["w"] = widget->width();
        entry["h"] = widget->height();
        widgets.append(entry);
    }
    QJsonObject line;
    line["title"] = window->windowTitle();
    line["class"] = QString::fromLatin1(window->metaObject()->className());
    // Written as text because many JSON readers hold numbers as doubles, exact only up to 2^53.
    // winId() creates the native window if there is none yet.
    line["wid"] = QString::number(window->winId());
    line["w"] = window->width();
    line["h"] = window->height();
    // A tool tip's window is the label that shows it.
    if (auto* label = qobject_cast<QLabel*>(window))
        line["text"] = label->text();
    line["widgets"] = widgets;

    // Appending keeps earlier lines, so the newest state of a window is its last line. Compact
    // JSON has no line breaks of its own, and closing the file on return flushes the line for the
    // driver.
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
