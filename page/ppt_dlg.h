#pragma once

#include "page/list_box.h"
#include "page/template_dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CTclArgsList;
class DirectiveEdits;
class QToolBar;

// The part table settings page: three lists (part table files, excluded and included part
// tables) with an add/remove tool bar above each, and three option check boxes, all bound to
// directives of program "GLOBAL" of the store in `contextSlot`. Commands change only the page
// and send the change notice to the parent window; the store is written by CommitPage alone.
class CQVPptDlg final : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQVPptDlg(QWidget* parent = nullptr);
    ~CQVPptDlg() override;

    // Loads options and lists from program "GLOBAL" and shows the options; nothing without a
    // store. A missing directive leaves its flag or list as it was.
    void LoadPage();
    // Replaces `list` by the values of `directiveName` (repeats, case ignored, dropped) and sets
    // its extent to the widest entry + 5; a missing directive leaves list and width alone.
    void LoadList(const std::string& directiveName, ListBox& list, int32_t& width);
    // Widens `width` to the width of `text` if it is wider, then sets the extent to width + 5.
    void WidenList(ListBox& list, int32_t& width, const std::string& text);

    // Writes the options and the marked lists into the store, adds the names of the changed
    // directives to `changedNames` (comma-separated) and, when `sendCommand` is non-zero, sends
    // the setOptions command to the main window. 1 when done (`modified` is then 0); 0 when
    // nothing was modified or there is no store, with nothing touched.
    int CommitPage(std::string& changedNames, int32_t sendCommand);
    // Replaces the values of `directiveName` by the entries of `list` and adds "-name" and the
    // entries (backslashes as slashes) to `args`.
    void WriteList(const std::string& directiveName, ListBox& list, CTclArgsList& args);

    // Checks the host's edits of the six part table directives; accepted edits are shown on the
    // page and committed without the command. Each edited directive is put back exactly as it
    // was (lists, winning level, marks) before the commit; a rejected edit shows "PPTSTP-102"
    // and leaves the store as it was. 1 accepted and committed, 0 rejected or no store.
    int ValidateEdits(const DirectiveEdits& edits, std::string& changedNames);
    // Appends the values in force of `directiveName` (expanded when the store expands) to
    // `values`; false, nothing appended, when the directive is missing.
    bool ReadAllValues(const std::string& directiveName, std::vector<std::string>& values);
    // Makes `values` the values of `directiveName` at its target level, creating it if missing.
    void ReplaceValues(const std::string& directiveName, const std::vector<std::string>& values);

    // PageState, in declaration order.
    uint32_t modified = 0;
    ListBox PartTableList; // list 24009: "ppt"
    ListBox IncludeList;   // list 24011: "include_ppt"
    ListBox ExcludeList;   // list 24010: "exclude_ppt"
    int32_t matchCaseSensitive = 0;
    int32_t useLibraryPpt = 0;
    int32_t mergePpt = 0;
    int32_t includeChanged = 0;
    int32_t excludeChanged = 0;
    int32_t pptChanged = 0;
    // Tool bars above lists 24009, 24010, 24011 (children of the page; null until made).
    QToolBar* pptToolBar = nullptr;
    QToolBar* excludeToolBar = nullptr;
    QToolBar* includeToolBar = nullptr;
    int32_t pptWidth = 0;
    int32_t excludeWidth = 0;
    int32_t includeWidth = 0;

protected:
    void DoDataExchange(DataExchange& dx) override;
    // Base initialisation, the three tool bars made and placed above their lists, the page
    // loaded, `modified` 0. 1, or -1 as soon as a tool bar cannot be made.
    int OnInitDialog() override;
    // The message map: each command id to its handler, in map order.
    void ConnectCommands() override;

private:
    // Routes a command (tool bar button or check box click) through the message map.
    void OnCommand(int commandId);
    QToolBar* MakeToolBar(int resourceId);
    void PlaceToolBars();

    void OnAddPpt();
    void OnAddExclude();
    void OnAddInclude();
    void OnRemoveExclude();
    void OnRemoveInclude();
    void OnRemovePpt();
    void OnOptionClicked(int boxId, int32_t& flag);
    void AddName(ListBox& list, int32_t& width, int32_t& mark, bool exclude);
    void RemoveSelected(ListBox& list, int32_t& mark);

    std::vector<std::pair<int, std::function<void()>>> messageMap_;
};
