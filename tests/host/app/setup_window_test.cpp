// The setup window with the real page module: after writes the store refuses, the log says how
// many were refused and by which level file, and the page shows again what is in force; long
// setOptions commands are summarised in the log pane.

#include "../../page/modal_answer.h"
#include "host/app/edit_directives_dialog.h"
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "host/levelfiles/level_files.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qvcommon/tcl_args_list.h"
#include "platform/winmsg/window_message.h"
#include "platform/zelcommon/zel_common.h"
#include "store/store_builder.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (fs::temp_directory_path() / "pptsetup-host-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root = base;
        // The store appends its refusal blocks to cpm.log there, not in a shared directory.
        setenv("TMPDIR", root.c_str(), 1);
        fs::copy(DEMO_DIR, root / "demo", fs::copy_options::recursive);
        paths.installDir = (root / "demo" / "install").string();
        paths.siteDir = (root / "demo" / "site").string();
        paths.projectDir = (root / "demo" / "board").string();
        paths.userDir = (root / "demo" / "user").string();
        paths.projectName = "board";
        zelSetInstallRoot(paths.installDir.c_str());
        ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
        previousDir = fs::current_path();
        fs::current_path(paths.projectDir);
        std::string error;
        ASSERT_TRUE(module.Load(PAGE_MODULE, error)) << error;
        window = std::make_unique<SetupWindow>(module.Api(), context, paths,
                                               (root / "app.log").string());
        ASSERT_TRUE(window->CreatePage(error)) << error;
        window->show();
    }
    void TearDown() override {
        window.reset();
        module.Unload();
        if (!previousDir.empty())
            fs::current_path(previousDir);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    QCheckBox* Merge() const { return window->findChild<QCheckBox*>("ctl24007"); }
    std::string Log() const { return ReadAll(root / "app.log"); }

    // Runs `act` and closes the refusal boxes it shows with OK; how many there were.
    int AnswerRefusals(const std::function<void()>& act) {
        int boxes = 0;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&boxes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            EXPECT_EQ(box->objectName(), "RefusalBox");
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
        act();
        poll.stop();
        EndAllModalDialogs();
        return boxes;
    }

    fs::path root;
    fs::path previousDir;
    levelfiles::LevelPaths paths;
    SetupContext context;
    PageModule module;
    std::unique_ptr<SetupWindow> window;
};

TEST_F(SetupWindowTest, refused_apply_shows_the_value_in_force_and_names_the_level_file) {
    ASSERT_NE(Merge(), nullptr);
    ASSERT_TRUE(Merge()->isChecked()) << "the site sets merge_ppt ON and locks it";
    Merge()->click();
    ASSERT_FALSE(Merge()->isChecked());
    PptPageHandle* before = window->Page();

    EXPECT_EQ(AnswerRefusals([&] { window->Apply(); }), 1);

    const std::string site = paths.siteDir + "/site.cpm";
    const std::string log = Log();
    EXPECT_NE(log.find("; 1 write refused, 1 by site.cpm (" + site + ")\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("refused: The directive merge_ppt cannot be set to value OFF"),
              std::string::npos)
        << log;
    EXPECT_NE(window->Page(), before) << "the page was made anew";
    ASSERT_NE(Merge(), nullptr);
    EXPECT_TRUE(Merge()->isChecked()) << "the page shows the value in force";
    EXPECT_EQ(module.Api().isModified(window->Page()), 0);
    EXPECT_FALSE(window->findChild<QPushButton*>("apply")->isEnabled());
}

// A user-level write closed for want of "allow_user_cpm" names no lock in its box: the log
// says why, in the line `project-setup config` gives too. Loading puts no user value in force
// without "allow_user_cpm"; a store that a host built otherwise may hold one, and the page then
// writes at the user level.
TEST_F(SetupWindowTest, refusal_without_allow_user_cpm_logs_why) {
    window.reset();
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    StoreBuilder(context.project)
        .Program("GLOBAL")
        .Directive("ppt")
        .Values(LevelUser, {"mine.ptf"})
        .Winning(LevelUser);
    window =
        std::make_unique<SetupWindow>(module.Api(), context, paths, (root / "app.log").string());
    std::string error;
    ASSERT_TRUE(window->CreatePage(error)) << error;
    window->show();
    DirectiveEdits edits;
    edits.Add("ppt", {"other.ptf"});
    EXPECT_GE(AnswerRefusals([&] { window->ValidateEdits(edits); }), 1);
    const std::string log = Log();
    const std::string refused = "refused: The directive ppt cannot be modified because the "
                                "directive  is locked at \n";
    const std::size_t at = log.find(refused);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(
        log.substr(at + refused.size())
            .rfind("user-level writes of ppt need allow_user_cpm in zel.cpm or site.cpm\n", 0),
        0u)
        << log;
}

TEST_F(SetupWindowTest, refused_validation_reports_the_refusal) {
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"OFF"});
    std::string report;
    const int boxes = AnswerRefusals([&] { report = window->ValidateEdits(edits); });
    EXPECT_GE(boxes, 1);
    const std::string site = paths.siteDir + "/site.cpm";
    EXPECT_NE(report.find("refused writes: " + std::to_string(boxes) +
                          (boxes == 1 ? " write refused, " : " writes refused, ") +
                          std::to_string(boxes) + " by site.cpm (" + site + ")"),
              std::string::npos)
        << report;
    ASSERT_NE(Merge(), nullptr);
    EXPECT_TRUE(Merge()->isChecked());
}

TEST_F(SetupWindowTest, apply_without_refusal_says_so_and_keeps_the_page) {
    auto* matchCase = window->findChild<QCheckBox*>("ctl24008");
    ASSERT_NE(matchCase, nullptr);
    matchCase->click();
    PptPageHandle* before = window->Page();
    EXPECT_EQ(AnswerRefusals([&] { window->Apply(); }), 0);
    EXPECT_NE(Log().find("; no write refused\n"), std::string::npos) << Log();
    EXPECT_EQ(window->Page(), before);
}

// A command of many words is one short line in the pane, whole in the log file and on request.
TEST_F(SetupWindowTest, long_command_is_summarised_in_the_pane) {
    CTclArgsList args;
    const std::vector<std::string> words = {"setOptions", "ppt", "-ppt"};
    for (const std::string& word : words) {
        args.StartArgument();
        args.AddToArgument(word.c_str());
        args.EndArgument();
    }
    for (int i = 0; i < 5000; ++i) {
        args.StartArgument();
        args.AddToArgument(("./parts/file" + std::to_string(i) + ".ptf").c_str());
        args.EndArgument();
    }
    SendWindowMessage(window.get(), SetupWindow::SetOptionsMessage,
                      reinterpret_cast<uintptr_t>(&args), 0);

    const std::string whole = "setOptions command received: " + args.Command();
    EXPECT_NE(Log().find(whole + "\n"), std::string::npos) << "the log file has it whole";
    auto* pane = window->findChild<LogPane*>("log");
    ASSERT_NE(pane, nullptr);
    int found = -1;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith("setOptions command received: "))
            found = block.blockNumber();
    ASSERT_GE(found, 0);
    const QString shown = pane->document()->findBlockByNumber(found).text();
    EXPECT_TRUE(
        shown.startsWith(QString::fromStdString(whole.substr(0, 200)) + "... (5003 words, "))
        << shown.toStdString();
    EXPECT_LT(shown.size(), 300);
    EXPECT_EQ(pane->WholeLine(found).toStdString(), whole);
    const std::string tcl = "Tcl setOptions received: ";
    EXPECT_NE(Log().find(tcl + "[\"ppt\", \"-ppt\", \"./parts/file0.ptf\""), std::string::npos);
    EXPECT_NE(Log().find("./parts/file4999.ptf\"]\n"), std::string::npos);
}

// Summarised from its UTF-8 text, a line with characters beyond ASCII (a pair of surrogates
// among them) shows the same head and count as the whole line converted would.
TEST_F(SetupWindowTest, long_command_beyond_ascii_is_summarised_by_its_characters) {
    struct Case {
        const char* name;
        std::string word;
    };
    const Case cases[] = {
        {"accents", "caf\xc3\xa9-\xc3\xa9t\xc3\xa9.ptf"},
        {"emoji_across_the_cut", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80x"},
        {"ascii_then_euro", "abcdefghij\xe2\x82\xac"},
    };
    auto* pane = window->findChild<LogPane*>("log");
    ASSERT_NE(pane, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = "setOptions";
        for (int i = 0; i < 300; ++i)
            line += " " + c.word;
        pane->AppendSummarised(line, 301);
        const int block = pane->document()->blockCount() - 1;
        const QString whole = QString::fromStdString(line);
        qsizetype cut = LogPane::kSummaryLength;
        if (whole.at(cut - 1).isHighSurrogate())
            --cut;
        EXPECT_EQ(pane->document()->findBlockByNumber(block).text(),
                  whole.left(cut) + QStringLiteral("... (301 words, %1 characters; the whole "
                                                   "command: right-click here)")
                                        .arg(whole.size()));
        EXPECT_EQ(pane->WholeLine(block), whole);
    }
}

// A short command shows as it is.
TEST_F(SetupWindowTest, short_command_shows_whole) {
    CTclArgsList args;
    for (const char* word : {"setOptions", "ppt", "-merge_ppt", "on"}) {
        args.StartArgument();
        args.AddToArgument(word);
        args.EndArgument();
    }
    SendWindowMessage(window.get(), SetupWindow::SetOptionsMessage,
                      reinterpret_cast<uintptr_t>(&args), 0);
    auto* pane = window->findChild<LogPane*>("log");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->toPlainText().contains("\nsetOptions command received: setOptions ppt "
                                             "-merge_ppt on\n"));
}

// Tab goes through the page, then the window's buttons in reading order, and round again; also
// for a page made anew after a refusal.
TEST_F(SetupWindowTest, tab_visits_the_page_then_the_buttons) {
    auto order = [&] {
        std::vector<std::string> names;
        QWidget* page = window->findChild<QWidget*>("pageArea");
        for (QWidget* w = window->nextInFocusChain(); w && w != window.get();
             w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window.get()))
                continue;
            const std::string name =
                page->isAncestorOf(w) ? std::string("page") : w->objectName().toStdString();
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
        // Tab goes round: read the round from the page on.
        std::rotate(names.begin(), std::find(names.begin(), names.end(), "page"), names.end());
        return names;
    };
    const std::vector<std::string> expected = {"page",   "expandPaths", "editDirectives", "levels",
                                               "reload", "ok",          "apply",          "cancel",
                                               "log",    "pages"};
    EXPECT_EQ(order(), expected);
    Merge()->click();
    AnswerRefusals([&] { window->Apply(); });
    EXPECT_EQ(order(), expected);
}

// What a screen reader is told of the window: it is the application's frame; the list of pages,
// the log pane and the fields of Edit directives have names (the log its label, too); the page's
// own OK and Cancel, the host's to show, are neither shown nor reached by Tab.
TEST_F(SetupWindowTest, the_window_reads_as_a_named_frame) {
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), "Project Setup - board");

    const struct {
        const char* object;
        const char* name;
    } named[] = {{"pages", "Pages"}, {"log", "Log"}};
    for (const auto& n : named) {
        SCOPED_TRACE(n.object);
        auto* widget = window->findChild<QWidget*>(n.object);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), n.name);
    }
    QLabel* logLabel = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == "Log")
            logLabel = label;
    ASSERT_NE(logLabel, nullptr);
    EXPECT_EQ(logLabel->buddy(), window->findChild<QWidget*>("log"));

    QWidget* page = window->findChild<QWidget*>("pageArea");
    for (int id : {1, 2}) {
        auto* button = page->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->isVisibleTo(window.get())) << id;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << id;
    }

    EditDirectivesDialog edit(*window);
    for (const char* object : {"directiveEdits", "validationResult"}) {
        auto* field = edit.findChild<QPlainTextEdit*>(object);
        ASSERT_NE(field, nullptr) << object;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << object;
        bool labelled = false;
        for (QLabel* label : edit.findChildren<QLabel*>())
            labelled = labelled || label->buddy() == field;
        EXPECT_TRUE(labelled) << object;
    }
}

// Focus starts in the page's part table list, not on the window's buttons; so does it in a page
// made anew after a refusal.
TEST_F(SetupWindowTest, focus_starts_in_the_part_table_list) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* list = window->findChild<QListWidget*>("ctl24009");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // The list holds the focus itself: no entry is current until the user moves to one.
    EXPECT_EQ(list->currentRow(), -1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);

    Merge()->click();
    AnswerRefusals([&] { window->Apply(); });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<QListWidget*>("ctl24009"));
}

} // namespace

namespace {

// Without a log file the pane makes the setOptions lines whole only on request: what it shows,
// and the whole line, are those of the lines made at once.
TEST_F(SetupWindowTest, command_lines_without_log_file_read_as_made_at_once) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
    };
    std::vector<std::string> many = {"setOptions", "ppt", "-ppt"};
    for (int i = 0; i < 400; ++i)
        many.push_back("./parts/file" + std::to_string(i) + ".ptf");
    std::vector<std::string> quoted = many;
    quoted[7] = "a b{c}";
    quoted[300] = "q\"uote\\";
    std::vector<std::string> accented = many;
    accented[5] = "caf\xc3\xa9.ptf";
    std::vector<std::string> hashFirst = many;
    hashFirst[0] = "#setOptions";
    const Case cases[] = {
        {"short", {"setOptions", "ppt", "-merge_ppt", "on"}},
        {"many plain words", many},
        {"words Tcl quotes", quoted},
        {"beyond ascii", accented},
        {"not the setOptions command", hashFirst},
    };
    SetupWindow quiet(module.Api(), context, paths, "");
    auto* pane = quiet.findChild<LogPane*>("log");
    ASSERT_NE(pane, nullptr);
    quiet.Log("start"); // the pane's first line fills its empty first block
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTclArgsList args;
        for (const std::string& word : c.words) {
            args.StartArgument();
            args.AddToArgument(word.c_str());
            args.EndArgument();
        }
        std::vector<std::string> lines = {"setOptions command received: " + args.Command()};
        if (c.words.front() == "setOptions")
            lines.push_back("Tcl setOptions received: " + JsonWords(std::vector<std::string>(
                                                              c.words.begin() + 1, c.words.end())));
        const int before = pane->document()->blockCount();
        SendWindowMessage(&quiet, SetupWindow::SetOptionsMessage,
                          reinterpret_cast<uintptr_t>(&args), 0);
        // An unknown command adds its Tcl error after the lines.
        ASSERT_GE(pane->document()->blockCount(), before + static_cast<int>(lines.size()));
        LogPane reference;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            reference.AppendSummarised(lines[i], c.words.size());
            const int block = before + static_cast<int>(i);
            const int made = reference.document()->blockCount() - 1;
            EXPECT_EQ(pane->document()->findBlockByNumber(block).text(),
                      reference.document()->findBlockByNumber(made).text());
            EXPECT_EQ(pane->WholeLine(block).toStdString(), lines[i]);
        }
    }
}

} // namespace

namespace {

// The window's "Show expanded paths" switch on copies of the demo: whether it is on from the
// start, turned on or off before the edit, or turned after it (the edit then goes into the store
// first and the page is made anew), the part table list shows the installation's entry as
// written or expanded as the switch says, the edit stays, and Apply writes the same bytes.
TEST_F(SetupWindowTest, expanded_paths_switch_changes_the_lists_not_what_apply_writes) {
    window.reset();
    const std::string stored = "$ZEL_INST_DIR/share/parts/standard.ptf";
    const struct {
        const char* name;
        bool startExpanded;
        bool turnBeforeEdit;
        bool turnAfterEdit;
    } cases[] = {
        {"as written throughout", false, false, false},
        {"expanded from the start", true, false, false},
        {"turned on before the edit", false, true, false},
        {"turned on after the edit", false, false, true},
        {"turned off after the edit", true, false, true},
        {"turned on and off again", false, true, true},
    };
    std::string reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path demo = root / c.name;
        fs::copy(DEMO_DIR, demo, fs::copy_options::recursive);
        levelfiles::LevelPaths where = paths;
        where.installDir = (demo / "install").string();
        where.siteDir = (demo / "site").string();
        where.projectDir = (demo / "board").string();
        where.userDir = (demo / "user").string();
        zelSetInstallRoot(where.installDir.c_str());
        fs::current_path(where.projectDir);
        SetupContext own;
        own.project.expandValues = c.startExpanded ? 1 : 0;
        ASSERT_TRUE(levelfiles::LoadLevelFiles(own, where).ok());
        SetupWindow shown(module.Api(), own, where, "");
        std::string error;
        ASSERT_TRUE(shown.CreatePage(error)) << error;
        shown.show();
        auto* expand = shown.findChild<QCheckBox*>("expandPaths");
        ASSERT_NE(expand, nullptr);
        EXPECT_EQ(expand->accessibleName().toStdString(), "Show expanded paths");
        EXPECT_EQ(expand->isChecked(), c.startExpanded);
        auto entries = [&] {
            std::vector<std::string> texts;
            auto* list = shown.findChild<QListWidget*>("ctl24009");
            EXPECT_NE(list, nullptr);
            for (int i = 0; list != nullptr && i < list->count(); ++i)
                texts.push_back(list->item(i)->text().toStdString());
            return texts;
        };
        const std::string expanded = where.installDir + "/share/parts/standard.ptf";
        auto firstShown = [&] { return expand->isChecked() ? expanded : stored; };
        ASSERT_EQ(entries().size(), 3u);
        EXPECT_EQ(entries()[0], firstShown());

        if (c.turnBeforeEdit) {
            expand->click();
            EXPECT_EQ(entries()[0], firstShown());
        }
        // The edit: the last part table file removed, so the whole list is written.
        auto* list = shown.findChild<QListWidget*>("ctl24009");
        list->setCurrentRow(2);
        QToolButton* remove = nullptr;
        for (QToolButton* button : shown.findChildren<QToolButton*>())
            if (button->defaultAction() && button->defaultAction()->objectName() == "Command24137")
                remove = button;
        ASSERT_NE(remove, nullptr);
        remove->click();
        ASSERT_EQ(entries().size(), 2u);
        if (c.turnAfterEdit) {
            expand->click();
            // Made anew, the page shows the edit kept in the store.
            EXPECT_EQ(entries(),
                      (std::vector<std::string>{firstShown(), "./parts/connectors.ptf"}));
            EXPECT_TRUE(shown.HasUnappliedChanges());
        }
        EXPECT_EQ(expand->isChecked(), c.startExpanded != (c.turnBeforeEdit != c.turnAfterEdit));
        ASSERT_TRUE(shown.Apply());
        const std::string written = ReadAll(demo / "board" / "board.cpm");
        if (reference.empty()) {
            reference = written;
            EXPECT_NE(written.find(stored), std::string::npos) << written;
            EXPECT_EQ(written.find("passives"), std::string::npos) << written;
        } else {
            EXPECT_EQ(written, reference);
        }
        shown.DeletePage();
    }
}

// A window larger than it opens gives the room to the page's lists: wider and taller, the
// options still below them, the page filling its area; back at its size, the page is as it was.
TEST_F(SetupWindowTest, a_larger_window_gives_larger_lists) {
    window->layout()->activate();
    QWidget* area = window->findChild<QWidget*>("pageArea");
    ASSERT_NE(area, nullptr);
    auto geometryOf = [&](int id) {
        QWidget* w = window->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
        EXPECT_NE(w, nullptr);
        return w != nullptr ? QRect(w->mapTo(area, QPoint(0, 0)), w->size()) : QRect();
    };
    const int lists[] = {24009, 24010, 24011};
    std::map<int, QRect> before;
    for (int id : {24009, 24010, 24011, 24006, 24007, 24008})
        before[id] = geometryOf(id);
    const QSize opened = window->size();
    window->resize(opened + QSize(300, 240));
    QApplication::processEvents();
    window->layout()->activate();
    int lowest = 0;
    for (int id : lists) {
        SCOPED_TRACE(id);
        const QRect now = geometryOf(id);
        EXPECT_GE(now.width(), before[id].width() + 250);
        EXPECT_GT(now.height(), before[id].height() + 40);
        lowest = std::max(lowest, now.bottom());
        EXPECT_LE(now.right(), area->width());
    }
    for (int id : {24006, 24007, 24008})
        EXPECT_GT(geometryOf(id).top(), lowest) << id;
    window->resize(opened);
    QApplication::processEvents();
    window->layout()->activate();
    for (const auto& [id, rect] : before)
        EXPECT_EQ(geometryOf(id), rect) << id;
}

} // namespace

namespace {

// The splitter keeps the log's height, but the log gives up lines, down to its least, before the
// page scrolls: at the start, and when the bar above the page comes.
TEST_F(SetupWindowTest, the_log_gives_way_before_the_page_scrolls) {
    auto* scroll = window->findChild<QScrollArea*>("pageScroll");
    auto* log = window->findChild<QWidget*>("log");
    auto* bar = window->findChild<QWidget*>("reloadBar");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(log, nullptr);
    ASSERT_NE(bar, nullptr);
    auto givesWay = [&] {
        window->layout()->activate();
        const bool whole = scroll->height() >= scroll->sizeHint().height();
        const bool least = log->height() <= log->minimumSizeHint().height();
        return whole || least;
    };
    EXPECT_TRUE(givesWay());
    SetupContext read;
    levelfiles::LoadResult loaded = levelfiles::LoadLevelFiles(read, paths);
    ASSERT_TRUE(loaded.ok());
    window->SetLoadedLevels(std::move(loaded.loaded));
    std::ofstream(fs::path(paths.projectDir) / "board.cpm", std::ios::app) << "\n";
    window->CheckLevelFiles();
    ASSERT_TRUE(bar->isVisibleTo(window.get()));
    EXPECT_TRUE(givesWay());
}

} // namespace
