#include "host/app/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The viewport of a text pane: its focus proxy is the pane, so it would read as focused with it.
class ViewportAccessible final : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
};

QAccessibleInterface* HostAccessible(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A top-level QWidget reads as a filler; the setup window is the application's frame.
    if (className == QLatin1String("SetupWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QWidget") &&
        widget->objectName() == QLatin1String("qt_scrollarea_viewport") &&
        (qobject_cast<QPlainTextEdit*>(widget->parent()) ||
         qobject_cast<QTextEdit*>(widget->parent())))
        return new ViewportAccessible(widget);
    return nullptr;
}

class CurrentWhileFocused final : public QObject {
public:
    explicit CurrentWhileFocused(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    if (!current.isValid())
                        return;
                    if (focusComing_) {
                        // The view makes its first entry current as the focus comes.
                        focusComing_ = false;
                        Clear();
                    } else if (!view_->hasFocus()) {
                        Park();
                    }
                });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view being destroyed loses the focus when it is a view no longer (the cast fails).
        if (qobject_cast<QAbstractItemView*>(watched) == nullptr)
            return QObject::eventFilter(watched, event);
        // Before the view sees the focus come, so that it finds its current entry.
        if (event->type() == QEvent::FocusIn) {
            Restore();
            // A click makes its own entry current; the keyboard's focus would make the first.
            focusComing_ = !view_->currentIndex().isValid() &&
                           static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason;
            if (focusComing_)
                QMetaObject::invokeMethod(
                    this, [this] { focusComing_ = false; }, Qt::QueuedConnection);
        } else {
            focusComing_ = false;
            if (event->type() == QEvent::FocusOut)
                Park();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Clear() {
        view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    void Park() {
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            return;
        parked_ = current;
        Clear();
    }
    void Restore() {
        if (parked_.isValid() && !view_->currentIndex().isValid())
            view_->selectionModel()->setCurrentIndex(parked_, QItemSelectionModel::NoUpdate);
        parked_ = QPersistentModelIndex();
    }

    QAbstractItemView* view_;
    QPersistentModelIndex parked_;
    bool focusComing_ = false; // from the focus-in until the view's next event
};

} // namespace

void InstallHostAccessibility() {
    static const bool installed = (QAccessible::installFactory(&HostAccessible), true);
    (void)installed;
}

void KeepCurrentWhileFocused(QAbstractItemView* view) {
    new CurrentWhileFocused(view);
}
