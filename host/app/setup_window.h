#pragma once

#include "host/app/conflict_dialog.h"
#include "host/app/page_module.h"
#include "host/app/tcl_command_host.h"
#include "host/levelfiles/level_files.h"
#include "platform/qvcommon/set_options_message.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CTclArgsList;
class DirectiveEdits;
class LevelFileWatcher;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

// The log pane: a few lines high by preference, so the page gets the room when the screen is
// small. A long line (a setOptions command) shows as its first kSummaryLength characters and
// its number of words; its context menu shows the whole line. The newest line stays in view as
// lines come, unless the user has scrolled up to read.
class LogPane final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kSummaryLength = 200;
    // Bytes of UTF-8 that always hold the summary's characters.
    static constexpr std::size_t kHeadBytes = 4 * kSummaryLength + 4;
    explicit LogPane(QWidget* parent = nullptr);
    // Appends `line`, summarised when it is longer than kSummaryLength.
    void AppendSummarised(const QString& line, std::size_t words);
    // The same for a line in UTF-8, which is kept as it is and converted only when shown whole.
    void AppendSummarised(std::string line, std::size_t words);
    // The same for a line that is made only when it is shown whole: `head` is the whole line or
    // at least its first kHeadBytes bytes, `characters` the whole line's length in UTF-16 units
    // (as QString counts), `whole` makes the line.
    void AppendSummarised(std::string head, std::size_t words, qsizetype characters,
                          std::function<std::string()> whole);
    // The whole text of the line shown in `block` (summarised or not).
    QString WholeLine(int block) const;
    // Shows the whole line of `block` in a modal dialog.
    void ShowWholeLine(int block);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int Lines(int count) const;
    // What makes each summarised line whole (in UTF-8), by block number.
    std::map<int, std::function<std::string()>> whole_;
    // Whether the view is at the end, and so follows the lines that come.
    bool following_ = true;
};

// The scroll area holding the page: its size hint is the whole page, so the window opens with
// all of the page in view where the screen has room for it.
class PageScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The project-setup window: the module's page in its page area (which the page fills, lists
// growing with the window), a "Show expanded paths" switch over it, OK, Apply and Cancel, an
// "Edit directives" dialog and a log pane below a splitter. It is the application's main window, so
// it receives the page's setOptions command (kSetOptionsMessage), which it evaluates in its Tcl
// interpreter; the page area receives the change notice. OK and Apply commit the page and save the
// project and user level files.
class SetupWindow final : public QWidget {
    Q_OBJECT
public:
    SetupWindow(const PageApi& api, SetupContext& context, levelfiles::LevelPaths paths,
                const std::string& logFile, QWidget* parent = nullptr);
    // Deletes the page before the page area goes.
    ~SetupWindow() override;

    // Creates the page in the page area; false with `error` when the module gives none.
    bool CreatePage(std::string& error);
    void DeletePage();
    // Sizes the window to show all of it where the screen's available area has room, else to
    // that area (the page scrolls; the buttons stay in view), and centres it there.
    void FitToScreen();

    // What loading read of the level files; Save refuses to overwrite what changed since, and
    // the window watches them for changes made by others.
    void SetLoadedLevels(levelfiles::LoadedLevels loaded);

    // Asks which value to keep where a save meets another program's change, and what to keep
    // of the unapplied changes on Reload; the real box unless a test installs another.
    // Returns the one it replaces.
    ConflictPresenter SetConflictPresenter(ConflictPresenter presenter);
    // Asks, on closing with unapplied changes: Save (shown as "Apply"), Discard or Cancel.
    using ClosePresenter = std::function<QMessageBox::StandardButton(QWidget* parent)>;
    ClosePresenter SetClosePresenter(ClosePresenter presenter);

    // Adds a line to the log pane (and the log file).
    void Log(const std::string& line);
    // Adds a command's line: whole to the log file, summarised in the pane.
    void LogCommand(std::string line, std::size_t words);

    // Commits the page and saves; false when saving failed (the changes are kept). The log
    // says how many writes the store refused and by which level file; after a refusal the page
    // is made anew from the store, so it shows what is in force.
    bool Apply();
    // Hands the edits to the page's validation; the report of what happened, refusals included
    // (after which the page is made anew as after Apply).
    std::string ValidateEdits(DirectiveEdits& edits);
    // Reads every level file again and makes the page anew from them. With unapplied changes
    // it first asks, directive by directive, whether to keep them or take the files' values.
    // false when it was cancelled or a file could not be read (the store stays as it was).
    bool Reload();
    // Looks at the level files now (the watcher does so after each change on disk): when one
    // is no longer what was read or saved here, the bar above the page names it.
    void CheckLevelFiles();
    // The page modified or the store holding changes not saved yet.
    bool HasUnappliedChanges() const;

    PptPageHandle* Page() const { return page_; }
    TclCommandHost& Tcl() { return tcl_; }

    // The setOptions message of the page.
    static constexpr uint32_t SetOptionsMessage = kSetOptionsMessage;

signals:
    // The window's widgets changed while it is shown: the page was made anew, or the bar
    // above it came or went.
    void WidgetsChanged();

public:
protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first show fits the window to its screen.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnChangeNotice(uintptr_t wParam, intptr_t lParam);
    void OnSetOptions(const CTclArgsList* args);
    // The setOptions lines when there is no log file: summarised in the pane from their words,
    // made whole only when it shows them whole. The command's line says whether its words
    // stand as they are (`words` are those of `args`); `standAsIs` tells the same of `words`.
    bool LogCommandLazily(const CTclArgsList& args, const TclWords& words);
    void LogReceivedLazily(const TclWords& words, bool standAsIs);
    void OnOk();
    void OnEditDirectives();
    // Commits the page into the store (WriteToCPM) and logs what the store refused.
    void Commit();
    bool Save();
    // Asks on the conflicts of a save and records the choices; false on Cancel.
    bool Resolve(const std::vector<levelfiles::Conflict>& conflicts);
    bool HasUnsavedChanges() const;
    void UpdateApply();
    std::string ValuesInForce(const std::string& directive) const;
    void ShowError(const std::string& title, const std::string& text);
    // A refusal box of the module was shown with `text`.
    void NoteRefusal(const std::string& text);
    void LogRefusals();
    std::string RefusalSummary() const;
    // "site.cpm (/path/site.cpm)" for a level file named as the store names it.
    std::string LevelFileOf(const std::string& name) const;
    // `why`: what the log names as the reason; the refusals when empty.
    void ShowPageFromStore(const std::string& why = "");
    // Tab goes through the page first, then Show expanded paths, Edit directives, Levels, Reload,
    // OK, Apply, Cancel, the log and the list of pages.
    void OrderTabs();
    void FocusPage();
    // Gives the page all of the page area, as far as the page's least size allows.
    void FillPageArea();
    // Shortens the log pane, down to its least height, where the page lacks height for all of
    // itself, so that the page does not scroll while the log could give way.
    void KeepPageWhole();
    // Makes the page anew showing values expanded or as written, its unapplied changes first
    // committed into the store, so that nothing is lost; the window's "Show expanded paths".
    void ShowExpanded(bool on);

    struct Refusal {
        std::string text;
        std::string lockFile; // as the box names it; empty when it names none
        std::string reason;   // why, when the box names no lock: see RefusalReason
    };
    std::vector<Refusal> refusals_; // since the last commit or validation began

    PageApi api_;
    SetupContext& context_;
    levelfiles::LevelPaths paths_;
    levelfiles::LoadedLevels loaded_;
    // The files as they were when the bar was last dismissed with Ignore: that change is not
    // shown again, a later one is.
    levelfiles::LoadedLevels ignored_;
    LevelFileWatcher* watcher_ = nullptr;
    ConflictPresenter conflictPresenter_;
    ClosePresenter closePresenter_;
    TclCommandHost tcl_;
    uint32_t modifiedMessage_;
    PptPageHandle* page_ = nullptr;
    bool fitted_ = false;
    std::ofstream logFile_;

    QListWidget* pages_;
    QCheckBox* expand_;
    QSplitter* splitter_;
    QLabel* pageTitle_;
    QWidget* pageArea_;
    PageScrollArea* pageScroll_;
    LogPane* log_;
    QPushButton* ok_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QPushButton* editDirectives_;
    QPushButton* levels_;
    QPushButton* reload_;
    QFrame* reloadBar_;
    QLabel* reloadText_;
};

// true when message boxes can be shown to someone (not the offscreen or minimal platform).
bool DisplayAvailable();
