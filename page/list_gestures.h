#pragma once

#include <QObject>

class CQVPptDlg;
class ListBox;
class QEvent;
class QMenu;
class QPoint;
struct PageList;

// The page's list gestures beyond the tool bars: the keys Delete, Insert, Alt+Up and Alt+Down,
// Shift+F10 and the Menu key for the context menu;
// dropped files on the part table file list and dropped text on the exclude and include lists;
// the context menu; moving the selected entry. Adding and removing run the page's own commands,
// editing the page's in-place editor, reverting CQVPptDlg::RevertList; a move sends the change
// notice and sets the list's changed mark, as they do.
class ListGestures final : public QObject {
    Q_OBJECT
public:
    explicit ListGestures(CQVPptDlg& page);

    // Watches the keys, drops and context menu requests of every list of the page that is bound
    // to its widget.
    void Attach();
    // See CQVPptDlg::MakeContextMenu.
    QMenu* MakeContextMenu(ListBox& list);
    // See CQVPptDlg::MoveSelected.
    void MoveSelected(ListBox& list, int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Gesture { Add = 1, Remove, MoveUp, MoveDown, Edit, Revert };
    // The row of a list widget or its viewport; null for anything else.
    const PageList* RowAt(const QObject* widget) const;
    ListBox& ListOf(const PageList& row) const;
    void Run(const PageList& row, Gesture gesture);
    // Opens the context menu at `viewportPos`; `atPointer`: on the entry under it, else on the
    // current entry.
    void ShowContextMenu(const PageList& row, const QPoint& viewportPos, bool atPointer);
    bool HandleKey(const PageList& row, QEvent* event);
    bool HandleDrop(const PageList& row, QEvent* event);

    CQVPptDlg& page_;
};
