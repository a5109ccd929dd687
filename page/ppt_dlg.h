#pragma once

#include "page/entry_health.h"
#include "page/list_box.h"
#include "page/lock_marks.h"
#include "page/page_growth.h"
#include "page/page_lists.h"
#include "page/template_dialog.h"

#include <QIcon>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTclArgsList;
class DirectiveEdits;
class EntryEditor;
class ListLoad;
class ListGestures;
class QLabel;
class QMenu;
class QToolBar;

// The part table settings page: three lists (part table files, excluded and included part
// tables) with an add/remove tool bar above each, and three option check boxes, all bound to
// directives of program "GLOBAL" of the store in `contextSlot`. Commands change only the page
// and send the change notice to the parent window; the store is written by CommitPage alone.
// State, loading, commit and validation: ppt_dlg.cpp; the window and its commands:
// ppt_dlg_window.cpp; the status line: ppt_dlg_status.cpp; the lists and options described once:
// ppt_dlg_lists.cpp. One list's load: page/list_load.h.
class CQVPptDlg final : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQVPptDlg(QWidget* parent = nullptr);
    ~CQVPptDlg() override;

    // The three lists, in the order they are loaded, committed and placed, and the three options,
    // in the order they are loaded and committed.
    static const std::array<PageList, 3>& Lists();
    static const std::array<PageOption, 3>& Options();
    // The row of one of this page's lists; null for any other list.
    const PageList* RowOf(const ListBox& list) const;

    // Loads options and lists from program "GLOBAL" and shows the options; nothing without a
    // store. A missing directive leaves its flag or list as it was.
    void LoadPage();
    // Replaces `list` by the values of `directiveName` (repeats, case ignored, dropped) and sets
    // its extent to the widest entry + 5; a missing directive leaves list and width alone. With
    // expansion on, each entry shows its expansion and keeps the text it was read from.
    void LoadList(const std::string& directiveName, ListBox& list, int32_t& width);
    // Widens `width` to the width of `text` if it is wider, then sets the extent to width + 5.
    void WidenList(ListBox& list, int32_t& width, const std::string& text);

    // Writes the options and the marked lists into the store, adds the names of the changed
    // directives to `changedNames` (comma-separated) and, when `sendCommand` is non-zero, sends
    // the setOptions command to the main window. 1 when done (`modified` is then 0); 0 when
    // nothing was modified or there is no store, with nothing touched.
    int CommitPage(std::string& changedNames, int32_t sendCommand);
    // Replaces the values of `directiveName` by the entries of `list` and adds "-name" and the
    // entries (backslashes as slashes) to `args`. An entry still showing the text it was loaded
    // with is written and sent as it was read, before expansion (ListBox::GetStoredText).
    void WriteList(const std::string& directiveName, ListBox& list, CTclArgsList& args);

    // Checks the host's edits of the six part table directives; accepted edits are shown on the
    // page and committed without the command. Each edited directive is put back exactly as it
    // was, every field (DirectiveSnapshot), before the commit; a rejected edit shows
    // "PPTSTP-102" and leaves the store as it was. 1 accepted and committed, 0 rejected or no
    // store.
    int ValidateEdits(const DirectiveEdits& edits, std::string& changedNames);
    // Appends the values in force of `directiveName` (expanded when the store expands) to
    // `values`; false, nothing appended, when the directive is missing.
    bool ReadAllValues(const std::string& directiveName, std::vector<std::string>& values);
    // Makes `values` the values of `directiveName` at its target level, creating it if missing.
    void ReplaceValues(const std::string& directiveName, std::vector<std::string> values);

    // Adds part table file paths as the add command adds the paths of its entry text: each made
    // relative to the current directory, with forward slashes, skipped when already listed,
    // appended with its health mark and widened; then the change notice and `pptChanged`.
    void AddPptPaths(const std::vector<std::string>& paths);
    // Adds a trimmed, non-empty name to the exclude or include list as their add command does
    // after its dialog: appended unless listed, the "PPTSTP-101" warning for an exclusion while no
    // part table file is listed and "use_library_ppt" is clear, the notice and the list's mark.
    void AddName(ListBox& list, const std::string& text);
    // What an edit of an entry in place came to.
    enum class EntryEdit { Unchanged, Duplicate, Replaced };
    // Gives entry `index` of `list` the edited `text`, under the rules of an added entry: trimmed
    // (an empty text changes nothing); a part table file made relative to the current directory,
    // with forward slashes, and given its health mark. `text` is the entry as written: Unchanged
    // when that is the entry's stored text (ListBox::GetStoredText) already. The entry shows the
    // text as the list shows every entry, expanded when the store expands, and the duplicate
    // tests compare what is shown: Duplicate, nothing changed, when another entry shows it.
    // Replaced: the entry takes the text in its place (kept as written for the commit), the list
    // widens, an exclusion warns as its add does ("PPTSTP-101"), then the notice and the list's
    // mark. The editor itself: page/entry_editor.h.
    EntryEdit EditEntry(ListBox& list, int index, const std::string& text);
    // Moves the selected entry one place up (delta -1) or down (+1), keeping it selected, with
    // the notice and the list's mark. Nothing, and nothing sent, without a selection or at the
    // end it would move past.
    void MoveSelected(ListBox& list, int delta);
    // Routes a command (tool bar button, check box click, list gesture) through the message map.
    void OnCommand(int commandId);

    // Shows, beside each list's label and each option's box, whether a write of its directive at
    // its target level would be refused and by which level file, and in the control's tool tip
    // and description also which level file its values in force come from; asks the store
    // without changing it. Run by LoadPage and by a commit that did its work.
    void RefreshLockMarks();
    // The lock mark of one of the six directives (hidden while writes are free); null before the
    // window is made.
    QLabel* LockMark(const std::string& directiveName) const;
    // The status line under the lists (hidden while it has nothing to tell), and what it tells:
    // `shown` on the page, `whole` as its accessible name (empty hides it). A screen reader is
    // told of each new text.
    QLabel* StatusLine() const { return statusLine_; }
    void ShowStatus(const QString& shown, const QString& whole);
    // Tells on the status line that an added entry was in `list` already: the entry `index`,
    // which is selected, and how many of the added entries `repeats` were; 0 clears the line.
    void NoteRepeats(const ListBox& list, int index, int repeats);
    // The context menu of a list: Add..., Edit, Remove, Move up, Move down, Revert to inherited
    // values, each enabled when it can act (CanRevert for the last). The caller owns it; each
    // action's data is the gesture it runs (list_gestures.h).
    QMenu* MakeContextMenu(ListBox& list);
    // Opens the in-place editor on the selected entry, as F2 does; false without a selection.
    bool EditSelected(ListBox& list);

    // Whether `list` can be reverted to the values its directive inherits: a level below the
    // one it is written at gives the directive, that level gives it too (or the list shows other
    // values than those in force), and a write there is free. Asks the store without changing it.
    bool CanRevert(const ListBox& list) const;
    // Shows the inherited values in `list` at once, as a load shows them, with the notice and
    // the list's mark; nothing unless CanRevert. While the list still shows exactly them, the
    // next commit empties the directive at its level through the store (a refusal is the
    // store's report of a clear), puts the level below in force and marks the level
    // (`hostFlags`) so that the host's save takes the directive out of that level's file.
    void RevertList(ListBox& list);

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
    // Larger than its template, the page gives the room to its lists (PageGrowth).
    void resizeEvent(QResizeEvent* event) override;

private:
    // LoadPage without refreshing the lock marks, for a validation, whose commit refreshes them.
    void LoadValues();
    // For a long part table list: empties `list` and starts checking the entries on a worker.
    void StartHealthChecks(ListBox& list, ListLoad& load);
    // Replaces `list` by what `load` read (nothing when its directive was missing).
    void FillList(ListBox& list, int32_t& width, ListLoad& load);
    // WriteList, the words added to `args` only when it is given.
    void WriteValues(const std::string& directiveName, ListBox& list, CTclArgsList* args);
    // The commit of a reverted list; false, nothing done, when the list no longer shows the
    // inherited values (a plain write then commits it).
    bool CommitRevert(const PageList& row, CTclArgsList* args, std::string& changedNames);
    QToolBar* MakeToolBar(const PageList& row);
    // Keeps the row's remove button enabled exactly while its list has a selection.
    void FollowSelection(const PageList& row);
    void PlaceToolBars();
    // Takes the page as placed at its template size as its least size and layout.
    void CaptureGrowth();
    // The tab order of the page's controls in reading order.
    void OrderTabs();
    // The extras of the lists: labels as buddies, accessible names, icon space, the gestures,
    // editing in place.
    void PrepareLists();
    void MakeLockMarks();
    // The status line, placed under the lists beside the options; after the lock marks.
    void MakeStatusLine();

    void OnAddPpt();
    void OnAddExclude();
    void OnAddInclude();
    void OnRemoveExclude();
    void OnRemoveInclude();
    void OnRemovePpt();
    void OnOptionClicked(const PageOption& option);
    void AddNameFromDialog(const PageList& row);
    void RemoveSelected(const PageList& row);

    std::vector<std::pair<int, std::function<void()>>> messageMap_;
    LockMarks lockMarks_;
    PageGrowth growth_;
    QLabel* statusLine_ = nullptr;
    HealthMarks healthMarks_{*this};
    // Per list, in Lists() order: reverted since the last load or commit.
    std::array<bool, 3> reverted_{};
    // Last, so that they go (and their event filters with them) before the lists they watch.
    std::unique_ptr<ListGestures> gestures_;
    std::unique_ptr<EntryEditor> entryEditor_;
    // The context of the remove buttons' connections to their lists (FollowSelection): gone
    // first, so that the lists emptied as the page's children go reach no ListBox.
    QObject selectionWatch_;
};
