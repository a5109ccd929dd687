#include "page/lock_marks.h"

#include "page/tool_tip.h"
#include "store/lock_query.h"
#include "store/origin_query.h"
#include "store/project.h"
#include "store/text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>
#include <optional>

namespace {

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

void SetToolTip(QWidget& widget, const QString& tip) {
    if (widget.toolTip() != tip)
        widget.setToolTip(tip);
}

void SetDescription(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description)
        widget.setAccessibleDescription(description);
}

} // namespace

void LockMarks::Make(QWidget& page, const std::vector<Anchor>& anchors) {
    slots_.clear();
    for (const Anchor& a : anchors) {
        QWidget* anchor = a.control;
        if (anchor == nullptr)
            continue;
        const QRect r(anchor->mapTo(&page, QPoint(0, 0)), anchor->size());
        // Beside the text itself, which is narrower than the control for most captions.
        int textRight = r.width();
        if (auto* label = qobject_cast<QLabel*>(anchor))
            textRight = std::min(r.width(), label->fontMetrics().horizontalAdvance(label->text()));
        else
            textRight = std::min(r.width(), anchor->sizeHint().width());
        const int size = std::max(10, std::min(14, r.height() + 2));
        auto* mark = new QLabel(&page);
        mark->setObjectName(QString::fromStdString("LockMark_" + a.directive));
        mark->setPixmap(LockPixmap(size));
        mark->setGeometry(r.left() + textRight + 4, r.top() + (r.height() - size) / 2, size, size);
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(anchor))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(anchor))
            caption = button->text();
        mark->setAccessibleName(tr("Lock of %1").arg(caption));
        mark->hide();
        slots_.push_back({a.directive, anchor, mark, false, {}, {}, {}, {}, {}, {}});
    }
}

QLabel* LockMarks::Mark(std::string_view directive) const {
    for (const Slot& slot : slots_)
        if (EqualsNoCase(slot.directive, directive))
            return slot.mark;
    return nullptr;
}

void LockMarks::Refresh(const CSpiProject* project, std::string_view program) {
    for (Slot& slot : slots_) {
        std::string lockTip;
        std::string controlTip;
        if (project != nullptr) {
            if (const std::optional<DirectiveLock> lock =
                    QueryDirectiveLock(*project, program, slot.directive))
                lockTip = LockToolTip(*project, *lock);
            controlTip =
                OriginToolTip(*project, QueryValueOrigin(*project, program, slot.directive));
            if (!lockTip.empty())
                controlTip += "\n" + lockTip;
        }
        // The widgets' texts are made only when the store tells something new; a load and a
        // commit refresh every mark, mostly with nothing changed.
        if (!slot.told || lockTip != slot.lockTip || controlTip != slot.controlTip) {
            slot.markDescription = QString::fromStdString(lockTip);
            slot.markTip = ToolTipMarkup(slot.markDescription);
            slot.controlDescription = QString::fromStdString(controlTip);
            slot.controlToolTip = ToolTipMarkup(slot.controlDescription);
            slot.lockTip = std::move(lockTip);
            slot.controlTip = std::move(controlTip);
            slot.told = true;
        }
        // Each text is set only when it changes: every setting is an event to the widget and an
        // update to any screen reader. Compared with the widget's own, so that a text changed
        // elsewhere is put back.
        SetToolTip(*slot.mark, slot.markTip);
        SetDescription(*slot.mark, slot.markDescription);
        if (slot.mark->isHidden() != slot.lockTip.empty())
            slot.mark->setVisible(!slot.lockTip.empty());
        // The control tells its origin and lock, to the pointer and to a screen reader; a label
        // tells them for the list it names, which a screen reader reads on its own.
        SetToolTip(*slot.anchor, slot.controlToolTip);
        SetDescription(*slot.anchor, slot.controlDescription);
        if (auto* label = qobject_cast<QLabel*>(slot.anchor); label != nullptr && label->buddy())
            SetDescription(*label->buddy(), slot.controlDescription);
    }
}

std::string LockToolTip(const CSpiProject& project, const DirectiveLock& lock) {
    if (!lock.locked)
        return {};
    if (lock.level != -1)
        return "Locked by " + project.LevelFileName(lock.level) + ": changes here cannot be saved";
    return "Kept in " + project.LevelFileName(LevelUser) + ", which neither " +
           project.LevelFileName(LevelInstall) + " nor " + project.LevelFileName(LevelSite) +
           " opens with \"allow_user_cpm\": changes here cannot be saved";
}

std::string OriginToolTip(const CSpiProject& project, int32_t origin) {
    static constexpr const char* kLevelNames[] = {"installation", "site", "project", "user"};
    if (origin < 0 || origin >= static_cast<int32_t>(std::size(kLevelNames)))
        return "Values not set at any level";
    return "Values from " + project.LevelFileName(origin) + " (" +
           kLevelNames[static_cast<std::size_t>(origin)] + " level)";
}
