#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QObject>
#include <QPersistentModelIndex>

// Keeps a view's current entry only while the view has the focus, and makes none when the focus
// alone would (a list with the focus and no entry of the user's choosing reads as the list).
// Assistive technology reads the current entry of every view as focused, with the focus or
// without it; a view without the focus keeps its current entry aside (the selection stays) and
// takes it back with the focus. Header only, so that the host's own views (which do not link the
// page) behave as the page's lists do.
class CurrentWhileFocused final : public QObject {
public:
    static constexpr const char* kName = "currentWhileFocused";
    explicit CurrentWhileFocused(QAbstractItemView* view) : QObject(view), view_(view) {
        setObjectName(QLatin1String(kName));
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

// Installs a CurrentWhileFocused on `view`, once.
inline void KeepCurrentWhileFocused(QAbstractItemView* view) {
    if (view->findChild<QObject*>(CurrentWhileFocused::kName, Qt::FindDirectChildrenOnly) ==
        nullptr)
        new CurrentWhileFocused(view);
}
