/*
 * Stretches a page's children when the page grows past its captured size. Capture records that
 * size and each child's geometry and kind; Apply works out each rectangle from these records, not
 * from the current positions, so repeated resizes do not add up. Capture must therefore run while
 * the page still has its original layout.
 */
#include "page/page_growth.h"

#include <QWidget>
#include <algorithm>

void PageGrowth::Capture(QWidget& page, const std::vector<std::pair<QWidget*, Kind>>& kinds) {
    children_.clear();
    least_ = page.size();
    for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        Kind kind = Kind::Fixed;
        for (const auto& [widget, named] : kinds)
            if (widget == child)
                kind = named;
        children_.push_back({child, child->geometry(), kind});
    }
}

void PageGrowth::Apply(QSize size) const {
    // A smaller width or height is raised to the captured one, so neither difference below is
    // negative.
    const QSize grown = size.expandedTo(least_);
    const int wider = grown.width() - least_.width();
    const int taller = grown.height() - least_.height();
    // The growing controls top to bottom, each with its share of the height; the first takes
    // what does not divide evenly.
    std::vector<const Child*> growing;
    for (const Child& child : children_)
        if (child.kind == Kind::Growing)
            growing.push_back(&child);
    std::sort(growing.begin(), growing.end(),
              [](const Child* a, const Child* b) { return a->placed.top() < b->placed.top(); });
    const int count = static_cast<int>(growing.size());
    auto shareOf = [&](std::size_t index) {
        if (count == 0)
            return 0;
        // With 11 extra pixels and three growing controls, the first gets 3 + 2 = 5 and the others
        // 3 each, 11 in all.
        return taller / count + (index == 0 ? taller % count : 0);
    };
    for (const Child& child : children_) {
        // Down by what the growing controls above it grew; a growing control also by its own
        // share in height.
        int down = 0;
        int own = 0;
        // Only a growing control that ends above this child's top pushes it down; one beside or
        // overlapping it does not.
        for (std::size_t i = 0; i < growing.size(); ++i) {
            if (growing[i] == &child)
                own = shareOf(i);
            else if (growing[i]->placed.bottom() < child.placed.top())
                down += shareOf(i);
        }
        QRect r = child.placed.translated(0, down);
        switch (child.kind) {
        case Kind::Growing:
            r.setWidth(r.width() + wider);
            r.setHeight(r.height() + own);
            break;
        case Kind::AtRight:
            r.translate(wider, 0);
            break;
        case Kind::Widening:
            r.setWidth(r.width() + wider);
            break;
        case Kind::Fixed:
            break;
        }
        if (child.widget != nullptr && child.widget->geometry() != r)
            child.widget->setGeometry(r);
    }
}
