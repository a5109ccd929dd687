#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSpiProject;
class QLabel;
class QWidget;
struct DirectiveLock;

// The padlocks of a page: one beside the control of each directive, shown while a write of that
// directive at its target level would be refused, with a tool tip naming the level file. The
// control itself tells where its values in force come from and, while locked, the same as its
// mark. They ask the store (QueryDirectiveLock, QueryValueOrigin) and never change it.
class LockMarks {
    Q_DECLARE_TR_FUNCTIONS(LockMarks)

public:
    // The control a directive's mark sits beside: a list's label or an option's box.
    struct Anchor {
        std::string directive;
        QWidget* control;
    };

    // Makes a hidden mark on `page` beside the text of each anchor's control; anchors without a
    // control get none. Replaces marks made before.
    void Make(QWidget& page, const std::vector<Anchor>& anchors);
    // Shows or hides each mark for `program` of `project` (all hidden without a store) and gives
    // the control a tool tip and description of the origin and the lock (a label's buddy list the
    // description too); without a store, none.
    void Refresh(const CSpiProject* project, std::string_view program);
    // The mark of `directive` (letter case ignored); null before Make or for another directive.
    QLabel* Mark(std::string_view directive) const;

private:
    struct Slot {
        std::string directive;
        QWidget* anchor;
        QLabel* mark;
        // The texts of the last refresh, plain and as set, so that an unchanged store builds
        // no text for the widgets.
        bool told = false;
        std::string lockTip;
        std::string controlTip;
        QString markTip;
        QString markDescription;
        QString controlToolTip;
        QString controlDescription;
    };
    std::vector<Slot> slots_;
};

// What the page tells the user about a refused write, naming the level file as the store names
// it; empty when the write is free.
std::string LockToolTip(const CSpiProject& project, const DirectiveLock& lock);
// Where the values in force come from, `origin` being a level (or -1) as QueryValueOrigin gives
// it: "Values from site.cpm (site level)", or that they are not set at any level.
std::string OriginToolTip(const CSpiProject& project, int32_t origin);
