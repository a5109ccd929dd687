#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

// Lays a page's children out again for a size at least the one they were placed at. The growing
// controls (the lists, top to bottom) take all the extra width and share the extra height; a
// control below a growing one moves down by what those above it grew, a control kept at the
// right edge (a list's tool bar) moves right by the extra width, and one that spans the lists
// (the status line) widens with them. At the placed size every child is where it was placed.
class PageGrowth {
public:
    enum class Kind { Fixed, Growing, AtRight, Widening };

    // Takes the page's size as its least and the geometry of each of its children (not windows)
    // as placed at that size; `kinds` names the children that are not Fixed.
    void Capture(QWidget& page, const std::vector<std::pair<QWidget*, Kind>>& kinds);
    // Places the captured children for `size` (never less than the least).
    void Apply(QSize size) const;
    QSize Least() const { return least_; }

private:
    struct Child {
        QPointer<QWidget> widget; // null once the child is gone
        QRect placed;
        Kind kind;
    };
    std::vector<Child> children_;
    QSize least_;
};
