#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

class CQVPptDlg;
class QEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
struct PageList;

// Edits an entry of the page's lists in place: F2 or a double click on an entry opens an editor
// over it holding the entry's text as written, whole (a reference rather than its expansion);
// Return, Enter or leaving the editor ends the edit and hands a changed text to
// CQVPptDlg::EditEntry, Escape cancels. An edit that ends with the text as it was touches
// nothing. A refused duplicate is told in a short note beside the entry.
class EntryEditor final : public QObject {
    Q_OBJECT
public:
    explicit EntryEditor(CQVPptDlg& page);
    ~EntryEditor() override;

    // Watches F2 and double clicks on every list of the page that is bound to its widget.
    void Attach();
    // Opens the editor on entry `row` of `list` (ending an edit already open); false when there
    // is no such entry.
    bool Begin(const PageList& list, int row);
    // The open editor, or null.
    QLineEdit* Editor() const;
    // Ends the open edit: with `accept`, a changed text goes to the page.
    void Finish(bool accept);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PageList* RowOf(const QObject* widget) const;
    void ShowNote(QListWidget& widget, const QModelIndex& index, const QString& note);

    CQVPptDlg& page_;
    QPointer<QLineEdit> editor_;
    const PageList* row_ = nullptr;
    QPersistentModelIndex index_; // invalid once the entry is gone
    QString original_;
};
