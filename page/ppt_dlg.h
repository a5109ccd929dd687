#pragma once

#include "page/list_box.h"
#include "page/template_dialog.h"

#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CTclArgsList;
class DirectiveEdits;
class QLabel;
class QMenu;
class QMimeData;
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

    // Adds part table file paths as the add command adds the paths of its entry text: each made
    // relative to the current directory, with forward slashes, skipped when already listed,
    // appended with its health mark and widened; then the change notice and `pptChanged`.
    void AddPptPaths(const std::vector<std::string>& paths);
    // Adds a trimmed, non-empty name to the exclude or include list as their add command does
    // after its dialog: appended unless listed, the "PPTSTP-101" warning for an exclusion while no
    // part table file is listed and "use_library_ppt" is clear, the notice and the list's mark.
    void AddName(ListBox& list, int32_t& width, int32_t& mark, bool exclude,
                 const std::string& text);
    // Moves the selected entry one place up (delta -1) or down (+1), keeping it selected, with
    // the notice and the list's mark. Nothing, and nothing sent, without a selection or at the
    // end it would move past.
    void MoveSelected(ListBox& list, int delta);

    // Shows, beside each list's label and each option's box, whether a write of its directive at
    // its target level would be refused and by which level file; asks the store without changing
    // it. Run by LoadPage.
    void RefreshLockMarks();
    // The lock mark of one of the six directives (hidden while writes are free); null before the
    // window is made.
    QLabel* LockMark(const std::string& directiveName) const;
    // The context menu of a list: Add..., Remove, Move Up, Move Down, enabled for the selection.
    // The caller owns it; each action's data is the command it runs (see RunListCommand).
    QMenu* MakeContextMenu(ListBox& list);
    // The list of a list widget or its viewport; null for anything else.
    ListBox* ListOf(const QObject* widget);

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
    // Keys and drops on the three lists: Delete, Insert, Alt+Up, Alt+Down; dropped files on the
    // part table file list, dropped text on the exclude and include lists.
    bool eventFilter(QObject* watched, QEvent* event) override;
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

    // One list with its page state and commands.
    struct ListBinding {
        ListBox* list;
        int32_t* width;
        int32_t* mark;
        int addCommand;
        int removeCommand;
        int labelId;
    };
    ListBinding BindingOf(ListBox& list);
    // The extras of the lists: key and drop filters, the context menu, accessible names.
    void PrepareLists();
    void MakeLockMarks();
    // A part table file entry's mark: the warning icon unless the file is there, and the note.
    std::pair<QIcon, std::string> HealthMark(const std::string& text, const std::string& base);
    // What a list command of the context menu or the keyboard does on `list`.
    enum class ListCommand { Add = 1, Remove, MoveUp, MoveDown };
    void RunListCommand(ListBox& list, ListCommand command);
    void ShowContextMenu(ListBox& list, const QPoint& viewportPos);
    bool HandleListKey(ListBox& list, QEvent* event);
    bool HandleDrop(ListBox& list, QEvent* event);

    void OnAddPpt();
    void OnAddExclude();
    void OnAddInclude();
    void OnRemoveExclude();
    void OnRemoveInclude();
    void OnRemovePpt();
    void OnOptionClicked(int boxId, int32_t& flag);
    void AddNameFromDialog(ListBox& list, int32_t& width, int32_t& mark, bool exclude);
    void RemoveSelected(ListBox& list, int32_t& mark);

    std::vector<std::pair<int, std::function<void()>>> messageMap_;
    struct LockMarkSlot {
        std::string directive;
        int anchorId; // the list's label or the option's box
        QLabel* mark = nullptr;
    };
    std::vector<LockMarkSlot> lockMarks_;
    QIcon warningIcon_;
};
