#pragma once

#include "store/program.h"

#include <cstdint>

class CQVPptDlg;
class ListBox;
class QToolBar;

// The program section that holds the page's directives.
inline constexpr const char* kPageProgram = kGlobalProgram;

// What sets a list apart beyond its row: part table files are paths (made relative, marked by
// their health, dropped as files, added through the file dialog); excluded and included part
// tables are names (typed or dropped as text), and an exclusion warns while no file is listed.
enum class ListKind { PartTableFiles, ExcludedTables, IncludedTables };

// One of the page's three lists, described once: its directive, the page members that hold its
// state, its controls and commands, and the texts of its tool bar. Loading, committing,
// validation, the data exchange, the tool bars, the lock marks, the message map and the list
// gestures all walk CQVPptDlg::Lists(); a new per-list property is a new field here and a value
// in each row (page/ppt_dlg_lists.cpp).
struct PageList {
    ListKind kind;
    const char* directive; // in kPageProgram
    ListBox CQVPptDlg::*list;
    int32_t CQVPptDlg::*width; // the widest entry, in pixels
    int32_t CQVPptDlg::*mark;  // the changed mark
    QToolBar* CQVPptDlg::*toolBar;
    int listId;
    int labelId;
    int toolBarId; // the tool bar resource and its bitmap
    int addCommand;
    int removeCommand;
    void (CQVPptDlg::*onAdd)();
    void (CQVPptDlg::*onRemove)();
    const char* toolBarName; // accessible names
    const char* addName;
    const char* removeName;
    // The buttons' tool tips. The string table's texts for the commands are notes of the
    // original's authors ("rem btn for include list"), not words for the user.
    const char* addToolTip;
    const char* removeToolTip;
};

// One of the page's three options: a boolean directive in the ON/OFF family shown in a check box.
struct PageOption {
    const char* directive; // in kPageProgram
    int32_t CQVPptDlg::*flag;
    int boxId;
};
