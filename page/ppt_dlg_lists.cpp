/*
 * Describes the page's three lists and three check boxes as constant rows, so that one loop can
 * serve them all. A row holds pointers to members, not to objects, and a method reaches the real
 * list, width or flag by applying them to its own page, as in this->*row.list. Data exchange, tool
 * bars, tab order, lock marks and the command map walk these rows; code that starts from a list
 * finds its row through RowOf.
 */
#include "page/page_lists.h"
#include "page/ppt_dlg.h"
#include "resources/resource_ids.h"

// The tables are defined in members of the page so that they can name its handlers.

const std::array<PageList, 3>& CQVPptDlg::Lists() {
    // Row order matters: PlaceToolBars takes the height of every tool bar from the space above the
    // first row's list, and OrderTabs visits the lists in this order.
    static constexpr std::array<PageList, 3> kLists{{
        {.kind = ListKind::PartTableFiles,
         .directive = "ppt",
         .list = &CQVPptDlg::PartTableList,
         .width = &CQVPptDlg::pptWidth,
         .mark = &CQVPptDlg::pptChanged,
         .toolBar = &CQVPptDlg::pptToolBar,
         .listId = ResourceId::PptList,
         .labelId = ResourceId::LabelPpt,
         .toolBarId = ResourceId::PptToolBar,
         .addCommand = ResourceId::CmdAddPpt,
         .removeCommand = ResourceId::CmdRemovePpt,
         .onAdd = &CQVPptDlg::OnAddPpt,
         .onRemove = &CQVPptDlg::OnRemovePpt,
         .toolBarName = "Part table file list tools",
         .addName = "Add part table files",
         .removeName = "Remove part table file",
         .addToolTip = "Add part table files or directories",
         .removeToolTip = "Remove the selected part table file"},
        {.kind = ListKind::ExcludedTables,
         .directive = "exclude_ppt",
         .list = &CQVPptDlg::ExcludeList,
         .width = &CQVPptDlg::excludeWidth,
         .mark = &CQVPptDlg::excludeChanged,
         .toolBar = &CQVPptDlg::excludeToolBar,
         .listId = ResourceId::ExcludeList,
         .labelId = ResourceId::LabelExclude,
         .toolBarId = ResourceId::ExcludeToolBar,
         .addCommand = ResourceId::CmdAddExclude,
         .removeCommand = ResourceId::CmdRemoveExclude,
         .onAdd = &CQVPptDlg::OnAddExclude,
         .onRemove = &CQVPptDlg::OnRemoveExclude,
         .toolBarName = "Exclude list tools",
         .addName = "Add excluded part table",
         .removeName = "Remove excluded part table",
         .addToolTip = "Add a part table to exclude",
         .removeToolTip = "Remove the selected excluded part table"},
        {.kind = ListKind::IncludedTables,
         .directive = "include_ppt",
         .list = &CQVPptDlg::IncludeList,
         .width = &CQVPptDlg::includeWidth,
         .mark = &CQVPptDlg::includeChanged,
         .toolBar = &CQVPptDlg::includeToolBar,
         .listId = ResourceId::IncludeList,
         .labelId = ResourceId::LabelInclude,
         .toolBarId = ResourceId::IncludeToolBar,
         .addCommand = ResourceId::CmdAddInclude,
         .removeCommand = ResourceId::CmdRemoveInclude,
         .onAdd = &CQVPptDlg::OnAddInclude,
         .onRemove = &CQVPptDlg::OnRemoveInclude,
         .toolBarName = "Include list tools",
         .addName = "Add included part table",
         .removeName = "Remove included part table",
         .addToolTip = "Add a part table to include",
         .removeToolTip = "Remove the selected included part table"},
    }};
    // Static storage keeps the rows alive after the call; the handlers made in ConnectCommands
    // hold references to them.
    return kLists;
}

// Row order does not set the tab order here, since OrderTabs sorts the boxes by position.
const std::array<PageOption, 3>& CQVPptDlg::Options() {
    static constexpr std::array<PageOption, 3> kOptions{{
        {"match_case_sensitive_ptf", &CQVPptDlg::matchCaseSensitive, ResourceId::MatchCaseBox},
        {"use_library_ppt", &CQVPptDlg::useLibraryPpt, ResourceId::UseLibraryPptBox},
        {"merge_ppt", &CQVPptDlg::mergePpt, ResourceId::MergePptBox},
    }};
    return kOptions;
}

// Compares addresses, not contents, so only this page's own list members match: IncludeList fails
// on two rows and yields the third.
const PageList* CQVPptDlg::RowOf(const ListBox& list) const {
    for (const PageList& row : Lists())
        if (&(this->*row.list) == &list)
            return &row;
    // AddName, EditEntry and EditSelected test for this null and then change nothing.
    return nullptr;
}
