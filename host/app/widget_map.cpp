#include "host/app/widget_map.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

WidgetMapWriter::WidgetMapWriter(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {}

bool WidgetMapWriter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            // After the show has run its layouts.
            QPointer<QWidget> window(widget);
            QTimer::singleShot(0, this, [this, window] {
                if (window && window->isVisible())
                    Write(window);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void WidgetMapWriter::Write(QWidget* window) {
    QJsonArray widgets;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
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
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QJsonArray items;
            for (int i = 0; i < list->count(); ++i)
                items.append(list->item(i)->text());
            entry["items"] = items;
        }
        QVariant id = widget->property("controlId");
        if (id.isValid())
            entry["id"] = id.toInt();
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
    line["wid"] = QString::number(window->winId());
    line["w"] = window->width();
    line["h"] = window->height();
    line["widgets"] = widgets;

    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
