#pragma once

#include "host/app/page_module.h"
#include "host/app/tcl_command_host.h"
#include "host/levelfiles/level_files.h"

#include <QWidget>
#include <cstdint>
#include <fstream>
#include <string>

class CTclArgsList;
class DirectiveEdits;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The project-setup window: the module's page in its page area, OK, Apply and Cancel, an
// "Edit directives" dialog and a log pane. It is the application's main window, so it receives
// the page's setOptions command (kSetOptionsMessage), which it evaluates in its Tcl interpreter;
// the page area receives the change notice. OK and Apply commit the page and save the project
// and user level files.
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

    // What loading read of the level files; Save refuses to overwrite what changed since.
    void SetLoadedLevels(levelfiles::LoadedLevels loaded) { loaded_ = std::move(loaded); }

    // Adds a line to the log pane (and the log file).
    void Log(const std::string& line);

    // Commits the page and saves; false when saving failed (the changes are kept).
    bool Apply();
    // Hands the edits to the page's validation; the report of what happened.
    std::string ValidateEdits(DirectiveEdits& edits);

    PptPageHandle* Page() const { return page_; }
    TclCommandHost& Tcl() { return tcl_; }

    // The setOptions message of the page.
    static constexpr uint32_t SetOptionsMessage = kSetOptionsMessage;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnChangeNotice(uintptr_t wParam, intptr_t lParam);
    void OnSetOptions(const CTclArgsList* args);
    void OnOk();
    void OnEditDirectives();
    bool Save();
    bool HasUnsavedChanges() const;
    void UpdateApply();
    std::string ValuesInForce(const std::string& directive) const;
    void ShowError(const std::string& title, const std::string& text);

    PageApi api_;
    SetupContext& context_;
    levelfiles::LevelPaths paths_;
    levelfiles::LoadedLevels loaded_;
    TclCommandHost tcl_;
    uint32_t modifiedMessage_;
    PptPageHandle* page_ = nullptr;
    std::ofstream logFile_;

    QListWidget* pages_;
    QLabel* pageTitle_;
    QWidget* pageArea_;
    QPlainTextEdit* log_;
    QPushButton* ok_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QPushButton* editDirectives_;
};

// true when message boxes can be shown to someone (not the offscreen or minimal platform).
bool DisplayAvailable();
