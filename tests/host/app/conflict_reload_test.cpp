// The setup window against other writers, with the real page module: the conflict box on every
// Apply that meets another program's change, Keep mine and Take theirs, Reload with its bar and
// its question, and the question on closing with unapplied changes. The boxes are answered by
// presenters; the box itself is tested as a widget.

#include "host/app/config_command.h"
#include "host/app/conflict_dialog.h"
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "host/levelfiles/level_files.h"
#include "platform/zelcommon/zel_common.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

using Values = std::vector<std::string>;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

const std::string kMatchLine = "match_case_sensitive_ptf = \"OFF\"";
// Another program's change of the directive the tests change: the same value, other text.
const std::string kTheirMatchLine = "match_case_sensitive_ptf = 'OFF' # theirs";

class WindowConflicts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (fs::temp_directory_path() / "pptsetup-conflicts-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root = base;
        // The store's cpm.log goes there, not in a shared directory.
        if (const char* tmp = getenv("TMPDIR"))
            previousTmp = tmp;
        setenv("TMPDIR", root.c_str(), 1);
        fs::copy(DEMO_DIR, root / "demo", fs::copy_options::recursive);
        paths = {(root / "demo" / "install").string(), (root / "demo" / "site").string(),
                 (root / "demo" / "board").string(), (root / "demo" / "user").string(), "board"};
        zelSetInstallRoot(paths.installDir.c_str());
        levelfiles::LoadResult load = levelfiles::LoadLevelFiles(context, paths);
        ASSERT_TRUE(load.ok());
        ASSERT_NE(ReadAll(Board()).find(kMatchLine), std::string::npos);
        previousDir = fs::current_path();
        fs::current_path(paths.projectDir);
        std::string error;
        ASSERT_TRUE(module.Load(PAGE_MODULE, error)) << error;
        window = std::make_unique<SetupWindow>(module.Api(), context, paths,
                                               (root / "app.log").string());
        window->SetLoadedLevels(std::move(load.loaded));
        window->SetConflictPresenter([this](QWidget*, const ConflictQuestion& question) {
            asked.push_back(question);
            if (answers.empty()) {
                ADD_FAILURE() << "an unexpected question: " << question.title;
                return ConflictAnswer();
            }
            ConflictAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        window->SetClosePresenter([this](QWidget*) {
            ++closeQuestions;
            return closeAnswer;
        });
        ASSERT_TRUE(window->CreatePage(error)) << error;
        window->show();
    }
    void TearDown() override {
        window.reset();
        module.Unload();
        if (!previousDir.empty())
            fs::current_path(previousDir);
        if (previousTmp)
            setenv("TMPDIR", previousTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path Board() const { return fs::path(paths.projectDir) / "board.cpm"; }
    QCheckBox* MatchCase() const { return window->findChild<QCheckBox*>("ctl24008"); }
    QFrame* Bar() const { return window->findChild<QFrame*>("reloadBar"); }
    std::string Log() const { return ReadAll(root / "app.log"); }

    // Every file of the demo tree with its bytes: what "nothing written" compares.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / "demo"))
            if (entry.is_regular_file())
                files[entry.path().string()] = ReadAll(entry.path());
        return files;
    }

    void ReplaceInBoard(const std::string& from, const std::string& to) {
        std::string text = ReadAll(Board());
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        WriteAll(Board(), text.replace(at, from.size(), to));
    }

    // `project-setup config set` of a GLOBAL directive at the project level.
    void ConfigSet(const std::string& directive, const Values& values) {
        std::vector<std::string> args = {
            "--project", paths.projectDir, "--install", paths.installDir, "--site", paths.siteDir,
            "--user",    paths.userDir,    "set",       directive};
        args.insert(args.end(), values.begin(), values.end());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunConfigCommand(args, out, err), ConfigExit::Done) << err.str();
    }

    CSpiDirective* Directive(const std::string& name) {
        if (context.project.SelectProgram("GLOBAL") != SpiResult::Found ||
            context.project.FindDirective(name) != SpiResult::Found)
            return nullptr;
        return context.project.currentDirective;
    }

    bool ApplyEnabled() const { return window->findChild<QPushButton*>("apply")->isEnabled(); }

    fs::path root;
    fs::path previousDir;
    std::optional<std::string> previousTmp;
    levelfiles::LevelPaths paths;
    SetupContext context;
    PageModule module;
    std::unique_ptr<SetupWindow> window;
    std::vector<ConflictQuestion> asked;
    std::deque<ConflictAnswer> answers;
    int closeQuestions = 0;
    QMessageBox::StandardButton closeAnswer = QMessageBox::Cancel;
};

// Each Apply that meets the other change asks; Cancel writes no file at all and keeps the
// change; Keep mine then writes it over theirs.
TEST_F(WindowConflicts, every_apply_asks_until_a_choice_is_made) {
    ASSERT_NE(MatchCase(), nullptr);
    ASSERT_FALSE(MatchCase()->isChecked());
    MatchCase()->click();
    // A change of another program's directive beside it, which Cancel must not save either.
    ASSERT_EQ(context.project.SelectProgram("TESSELLARIUM"), SpiResult::Found);
    ASSERT_EQ(context.project.SetDirective("board_outline", "mine.dxf"), 0);
    ReplaceInBoard(kMatchLine, kTheirMatchLine);
    const auto before = Snapshot();

    answers = {ConflictAnswer(), ConflictAnswer()};
    EXPECT_FALSE(window->Apply());
    EXPECT_FALSE(window->Apply());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(ApplyEnabled());
    for (const ConflictQuestion& question : asked) {
        ASSERT_EQ(question.rows.size(), 1u);
        const levelfiles::Conflict& row = question.rows[0];
        EXPECT_EQ(row.path, Board().string());
        EXPECT_EQ(row.directive, "match_case_sensitive_ptf");
        EXPECT_EQ(row.onDisk, Values{"OFF"});
        EXPECT_EQ(row.diskText, "'OFF'");
        EXPECT_EQ(row.mine, Values{"ON"});
    }

    answers = {std::vector<ConflictChoice>{ConflictChoice::KeepMine}};
    EXPECT_TRUE(window->Apply());
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_NE(ReadAll(Board()).find("match_case_sensitive_ptf = \"ON\" # theirs"),
              std::string::npos)
        << ReadAll(Board());
    EXPECT_NE(ReadAll(Board()).find("board_outline = \"mine.dxf\""), std::string::npos);
    EXPECT_FALSE(ApplyEnabled());
}

// Take theirs: the page shows the value on disk, nothing is written for the directive, and a
// later edit of it is saved without a question.
TEST_F(WindowConflicts, take_theirs_shows_theirs_and_writes_nothing_for_it) {
    MatchCase()->click();
    ReplaceInBoard(kMatchLine, "match_case_sensitive_ptf = 'NO' # theirs");
    const auto before = Snapshot();
    PptPageHandle* page = window->Page();
    answers = {std::vector<ConflictChoice>{ConflictChoice::TakeTheirs}};
    EXPECT_TRUE(window->Apply());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_NE(window->Page(), page) << "the page was made anew from the store";
    ASSERT_NE(MatchCase(), nullptr);
    EXPECT_FALSE(MatchCase()->isChecked());
    ASSERT_NE(Directive("match_case_sensitive_ptf"), nullptr);
    EXPECT_EQ(Directive("match_case_sensitive_ptf")->Values(LevelProject).Values(), Values{"NO"});
    EXPECT_FALSE(Directive("match_case_sensitive_ptf")->changedProject);
    EXPECT_FALSE(ApplyEnabled());

    MatchCase()->click();
    EXPECT_TRUE(window->Apply());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_NE(ReadAll(Board()).find("match_case_sensitive_ptf = \"ON\" # theirs"),
              std::string::npos)
        << ReadAll(Board());
}

// Another program's save shows the bar, found by the watcher; Reload shows the new value on the
// page. The window's own save shows nothing, and Ignore hides the bar until the next change.
TEST_F(WindowConflicts, an_outside_change_shows_the_bar_and_reload_reads_it) {
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->isHidden());
    ConfigSet("match_case_sensitive_ptf", {"ON"});
    QElapsedTimer clock;
    clock.start();
    while (Bar()->isHidden() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(Bar()->isHidden()) << "the watcher saw no change";
    const QLabel* text = window->findChild<QLabel*>("reloadBarText");
    EXPECT_EQ(text->text().toStdString(), "board.cpm changed on disk since it was read here.");
    EXPECT_EQ(text->toolTip().toStdString(), Board().string());

    window->findChild<QPushButton*>("reloadBarReload")->click();
    EXPECT_TRUE(asked.empty()) << "nothing unapplied to ask about";
    EXPECT_TRUE(Bar()->isHidden());
    ASSERT_NE(MatchCase(), nullptr);
    EXPECT_TRUE(MatchCase()->isChecked());
    EXPECT_NE(Log().find("reloaded the level files\n"), std::string::npos) << Log();

    MatchCase()->click();
    ASSERT_TRUE(window->Apply());
    window->CheckLevelFiles();
    EXPECT_TRUE(Bar()->isHidden()) << "the window's own save";

    ConfigSet("exclude_ppt", {"A"});
    window->CheckLevelFiles();
    ASSERT_FALSE(Bar()->isHidden());
    window->findChild<QPushButton*>("reloadBarIgnore")->click();
    window->CheckLevelFiles();
    EXPECT_TRUE(Bar()->isHidden()) << "ignored";
    ConfigSet("exclude_ppt", {"B"});
    window->CheckLevelFiles();
    EXPECT_FALSE(Bar()->isHidden()) << "a change after Ignore";
}

// With unapplied changes, Reload asks per changed directive; what is kept stays a change to
// apply over the files as they are now, what is taken comes from the file, Cancel reloads
// nothing.
TEST_F(WindowConflicts, reload_with_unapplied_changes_asks_which_to_keep) {
    struct Case {
        const char* name;
        ConflictAnswer answer;
        bool reloaded;
        bool checked; // the page's box afterwards
    };
    const Case cases[] = {
        {"keep mine", std::vector<ConflictChoice>{ConflictChoice::KeepMine}, true, true},
        {"take theirs", std::vector<ConflictChoice>{ConflictChoice::TakeTheirs}, true, false},
        {"cancel", ConflictAnswer(), false, true},
    };
    const std::string original = ReadAll(Board());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WriteAll(Board(), original);
        asked.clear();
        ASSERT_TRUE(window->Reload());
        ASSERT_FALSE(MatchCase()->isChecked());
        MatchCase()->click();
        ConfigSet("exclude_ppt", {"NEW_EX"});
        answers = {test.answer};
        EXPECT_EQ(window->Reload(), test.reloaded);
        ASSERT_EQ(asked.size(), 1u);
        ASSERT_EQ(asked[0].rows.size(), 1u);
        EXPECT_EQ(asked[0].rows[0].directive, "match_case_sensitive_ptf");
        EXPECT_EQ(asked[0].rows[0].onDisk, Values{"OFF"});
        EXPECT_EQ(asked[0].rows[0].mine, Values{"ON"});
        ASSERT_NE(MatchCase(), nullptr);
        EXPECT_EQ(MatchCase()->isChecked(), test.checked);
        ASSERT_NE(Directive("exclude_ppt"), nullptr);
        EXPECT_EQ(Directive("exclude_ppt")->WinningValues().Values(),
                  test.reloaded ? Values{"NEW_EX"} : Values{"OBSOLETE_RESISTORS"});
        EXPECT_EQ(ApplyEnabled(), test.checked);
        if (test.reloaded && test.checked) {
            // Kept: saved over the file as reloaded, with no conflict.
            EXPECT_TRUE(window->Apply());
            EXPECT_EQ(asked.size(), 1u);
            const std::string saved = ReadAll(Board());
            EXPECT_NE(saved.find("match_case_sensitive_ptf = \"ON\""), std::string::npos);
            EXPECT_NE(saved.find("\"NEW_EX\""), std::string::npos) << saved;
        }
        // Back to the files as they were, nothing left to apply.
        WriteAll(Board(), original);
        answers = {std::vector<ConflictChoice>{ConflictChoice::TakeTheirs}};
        window->Reload();
    }
}

// A level file that no longer reads leaves the store and the page as they were, and says why.
TEST_F(WindowConflicts, a_reload_that_cannot_read_keeps_the_store) {
    const std::string original = ReadAll(Board());
    WriteAll(Board(), original + "[GLOBAL\n");
    PptPageHandle* page = window->Page();
    EXPECT_FALSE(window->Reload());
    EXPECT_EQ(window->Page(), page);
    ASSERT_NE(Directive("exclude_ppt"), nullptr);
    EXPECT_EQ(Directive("exclude_ppt")->WinningValues().Values(), Values{"OBSOLETE_RESISTORS"});
    EXPECT_NE(Log().find("reload failed: " + Board().string() + ":"), std::string::npos) << Log();
}

// Closing with unapplied changes asks: Discard closes and writes nothing, Cancel keeps the
// window and the changes, Apply saves and closes. Without changes it closes at once.
TEST_F(WindowConflicts, closing_with_unapplied_changes_asks) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", QMessageBox::Cancel, false, false},
        {"discard", QMessageBox::Discard, true, false},
        {"apply", QMessageBox::Save, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        window->show();
        closeQuestions = 0;
        closeAnswer = test.answer;
        if (!MatchCase()->isChecked())
            MatchCase()->click();
        const auto before = Snapshot();
        EXPECT_EQ(window->close(), test.closed);
        EXPECT_EQ(closeQuestions, 1);
        EXPECT_EQ(window->isVisible(), !test.closed);
        if (test.saved) {
            EXPECT_NE(ReadAll(Board()).find("match_case_sensitive_ptf = \"ON\""),
                      std::string::npos);
        } else {
            EXPECT_EQ(Snapshot(), before);
        }
        if (!test.closed) {
            EXPECT_TRUE(ApplyEnabled()) << "the changes stay";
        }
    }
    window->show();
    closeQuestions = 0;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(closeQuestions, 0) << "nothing unapplied";
}

// The box: a row per directive with both values; its button goes on only once every row has a
// choice.
TEST(ConflictBox, asks_a_choice_for_every_row) {
    levelfiles::Conflict changed;
    changed.path = "/p/board.cpm";
    changed.section = "GLOBAL";
    changed.directive = "ppt";
    changed.onDisk = {"theirs.ptf"};
    changed.mine = {"mine.ptf", "b c.ptf"};
    levelfiles::Conflict removed = changed;
    removed.directive = "exclude_ppt";
    removed.removed = true;
    removed.onDisk.clear();
    ConflictDialog dialog({"Conflicting changes", "text", "Save", {changed, removed}});
    auto* accept = dialog.findChild<QPushButton*>("conflictAccept");
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text(), "Save");
    EXPECT_EQ(dialog.findChild<QLabel*>("conflictName0")->text(), "GLOBAL.ppt (board.cpm)");
    EXPECT_EQ(dialog.findChild<QLabel*>("conflictDisk0")->text(), "[\"theirs.ptf\"]");
    EXPECT_EQ(dialog.findChild<QLabel*>("conflictMine0")->text(), "[\"mine.ptf\", \"b c.ptf\"]");
    EXPECT_EQ(dialog.findChild<QLabel*>("conflictDisk1")->text(), "(not in the file)");
    EXPECT_FALSE(accept->isEnabled());
    dialog.findChild<QRadioButton*>("keepMine0")->click();
    EXPECT_FALSE(accept->isEnabled());
    dialog.findChild<QRadioButton*>("takeTheirs1")->click();
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_EQ(dialog.Choices(),
              (std::vector<ConflictChoice>{ConflictChoice::KeepMine, ConflictChoice::TakeTheirs}));
}

} // namespace
