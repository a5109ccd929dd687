/*
 * Loads the installation, site, project and user level files into a SetupContext and checks what
 * LevelsDialog shows of them: a table of directives by level, and a table of the variables their
 * values refer to. The expected cells are written out as Row lists or literal strings and compared
 * with the item texts, fonts and tool tips. Some tests build the dialog directly on the loaded
 * project; one opens it from SetupWindow's button, with the page module loaded, to follow a change
 * from commit to Apply. Tests that write files work in a temporary directory, so the demo project
 * stays unchanged.
 */
#include "host/app/levels_view.h"
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "platform/zelcommon/zel_common.h"
#include "store/store_builder.h"
#include "tests/page/modal_answer.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One row of the table: the four level cells, the in-force column, and the bold column (-1:
// none).
struct Row {
    const char* directive;
    std::vector<std::string> cells; // levels 0..3, then the in-force column
    // Also the number of the winning level, as columns 0 to 3 are the levels. With -1 no column
    // matches, so ExpectRows demands that no cell is bold.
    int winning;
};

// A missing table is recorded as a failure and handed back as null, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
QTableWidget* TableOf(QWidget& dialog) {
    auto* table = dialog.findChild<QTableWidget*>("levels");
    EXPECT_NE(table, nullptr);
    if (table != nullptr) {
        EXPECT_EQ(table->accessibleName().toStdString(), "Levels");
    }
    return table;
}

// Compares the whole table, row order included. The sizes are asserted first because the loops
// index `rows` by the table's own row numbers. A failed ASSERT leaves only this function; the
// calling test goes on.
void ExpectRows(QTableWidget& table, const std::vector<Row>& rows) {
    ASSERT_EQ(table.rowCount(), static_cast<int>(rows.size()));
    ASSERT_EQ(table.columnCount(), 5);
    for (int r = 0; r < table.rowCount(); ++r) {
        const Row& row = rows[static_cast<std::size_t>(r)];
        SCOPED_TRACE(row.directive);
        EXPECT_EQ(table.verticalHeaderItem(r)->text().toStdString(), row.directive);
        for (int c = 0; c < 5; ++c) {
            SCOPED_TRACE(c);
            QTableWidgetItem* item = table.item(r, c);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text().toStdString(), row.cells[static_cast<std::size_t>(c)]);
            // Checked for all five columns, so a second bold cell fails as surely as a missing
            // one.
            EXPECT_EQ(item->font().bold(), c == row.winning);
            // What bold shows, a screen reader is told.
            EXPECT_EQ(item->data(Qt::AccessibleDescriptionRole).toString().toStdString(),
                      c == row.winning ? "The values in force" : "");
            EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
        }
    }
}

// A cell lists its values one per line, and "$ZEL_INST_DIR" stands as the file has it, not
// expanded.
const std::string DemoPpt =
    "$ZEL_INST_DIR/share/parts/standard.ptf\n./parts/connectors.ptf\n./parts/passives.ptf";

// The order matters beyond this list: other tests address use_library_ppt as row 3, merge_ppt as
// row 4 and match_case_sensitive_ptf as row 5. "(no values)" marks a level that gives an empty
// list, "" a level that gives nothing.
std::vector<Row> DemoRows() {
    return {
        {"ppt", {"(no values)", "", DemoPpt, "", "board.cpm (project level)"}, 2},
        {"exclude_ppt",
         {"(no values)", "", "OBSOLETE_RESISTORS", "", "board.cpm (project level)"},
         2},
        {"include_ppt", {"(no values)", "", "", "", "zel.cpm (installation level)"}, 0},
        {"use_library_ppt",
         {"OFF\ncontrol: allow_user_cpm", "", "", "ON", "user.cpm (user level)"},
         3},
        {"merge_ppt", {"OFF", "ON\ncontrol: lock", "", "", "site.cpm (site level)"}, 1},
        {"match_case_sensitive_ptf", {"OFF", "", "OFF", "", "board.cpm (project level)"}, 2},
    };
}

// The directories go in level order, from installation to user; exchanging two of them would load
// files under the wrong level.
levelfiles::LevelPaths PathsIn(const std::string& demo) {
    return {demo + "/install", demo + "/site", demo + "/board", demo + "/user", "board"};
}

// Binary mode keeps line ends as they are, so two results can be compared byte for byte. A file
// that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's content. The temporary stream is closed at the end of the statement, so a
// load that follows sees the whole text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the demo in place, without a copy, since nothing here writes.
TEST(levels_view, demo_project_cells) {
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(DEMO_DIR);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    LevelsDialog dialog(context.project, paths);
    QTableWidget* table = TableOf(dialog);
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> headers = {"zel.cpm\n(installation)", "site.cpm\n(site)",
                                              "board.cpm\n(project)", "user.cpm\n(user)",
                                              "In force"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(table->horizontalHeaderItem(c)->text().toStdString(),
                  headers[static_cast<std::size_t>(c)]);
    ExpectRows(*table, DemoRows());
}

// An empty list that a file gives is not a level that gives nothing; control words alone
// give no values; a directive no file names is set nowhere.
TEST(levels_view, given_empty_absent_and_control_only) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    // The directories must exist before WriteFile, which creates none. The installation directory
    // stays without a file, and the load below must still succeed.
    for (const char* sub : {"install", "site", "board", "user"})
        fs::create_directories(root + "/" + sub);
    // Only control words at this level: merge_ppt shows "control: lock, keep" in the site's cell,
    // yet it counts as set nowhere because no level gives it a value.
    WriteFile(root + "/site/site.cpm",
              "[GLOBAL.control]\nmerge_ppt = [\"lock\", \"keep\"]\nppt = \"allow_user_cpm\"\n");
    // The empty list makes the project the winner for exclude_ppt, shown as "(no values)". The
    // blank in "a b.ptf" does not split it into two values.
    WriteFile(root + "/board/board.cpm", "[GLOBAL]\nexclude_ppt = []\nppt = \"a b.ptf\"\n");
    // An empty list can win over a filled one: ppt is in force from the user level, although the
    // project gives "a b.ptf".
    WriteFile(root + "/user/user.cpm", "[GLOBAL]\nppt = []\n");
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(root);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    LevelsDialog dialog(context.project, paths);
    const std::string none = "not set at any level";
    ExpectRows(
        *TableOf(dialog),
        {
            {"ppt",
             {"", "control: allow_user_cpm", "a b.ptf", "(no values)", "user.cpm (user level)"},
             3},
            {"exclude_ppt", {"", "", "(no values)", "", "board.cpm (project level)"}, 2},
            {"include_ppt", {"", "", "", "", none}, -1},
            {"use_library_ppt", {"", "", "", "", none}, -1},
            {"merge_ppt", {"", "control: lock, keep", "", "", none}, -1},
            {"match_case_sensitive_ptf", {"", "", "", "", none}, -1},
        });
}

// The window's button on a copy of the demo: a commit the page made but the host has not saved
// shows in the table, marked; after Apply the file holds it and the mark is gone.
TEST(levels_view, committed_but_not_saved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string demo = dir.path().toStdString() + "/demo";
    fs::copy(DEMO_DIR, demo, fs::copy_options::recursive);
    const levelfiles::LevelPaths paths = PathsIn(demo);
    const std::string projectFile = demo + "/board/board.cpm";
    const std::string before = ReadFile(projectFile);

    SetupContext context;
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    PageModule module;
    std::string error;
    ASSERT_TRUE(module.Load(PPTPAGE_MODULE_PATH, error)) << error;
    {
        // The inner block ends the window's life before module.Unload(), as the window works
        // through the module's API.
        SetupWindow window(module.Api(), context, paths, "");
        ASSERT_TRUE(window.CreatePage(error)) << error;
        window.show();
        auto* matchCase = window.findChild<QCheckBox*>("ctl24008");
        ASSERT_NE(matchCase, nullptr);
        ASSERT_FALSE(matchCase->isChecked());
        matchCase->click();
        std::string changed;
        // Commits the click to the store only: the call names the changed directive, and the file
        // must still hold its old bytes.
        ASSERT_EQ(module.Api().writeToCPM(window.Page(), &changed), 1);
        EXPECT_EQ(changed, "match_case_sensitive_ptf");
        EXPECT_EQ(ReadFile(projectFile), before);

        std::vector<Row> rows = DemoRows();
        // Row 5 is match_case_sensitive_ptf; the click turned the project's "OFF" into "ON", and
        // the mark stands on a line of its own.
        rows[5].cells[2] = "ON\n(not saved)";
        auto* levels = window.findChild<QPushButton*>("levels");
        ASSERT_NE(levels, nullptr);
        bool answered = false;
        // Arranged before the click, because the click does not return while the modal dialog is
        // open. The answer checks the table and then rejects the dialog, which lets the click
        // finish; `answered` stays false if no dialog came.
        AnswerNextModal<LevelsDialog>([&](LevelsDialog* dialog) {
            ExpectRows(*TableOf(*dialog), rows);
            answered = true;
            dialog->reject();
        });
        levels->click();
        EXPECT_TRUE(answered);

        ASSERT_TRUE(window.Apply());
        EXPECT_NE(ReadFile(projectFile), before);
        // The value stays and only the mark goes, now that the file holds it.
        rows[5].cells[2] = "ON";
        answered = false;
        AnswerNextModal<LevelsDialog>([&](LevelsDialog* dialog) {
            ExpectRows(*TableOf(*dialog), rows);
            answered = true;
            dialog->reject();
        });
        levels->click();
        EXPECT_TRUE(answered);
        window.DeletePage();
    }
    module.Unload();
}

// Text `line` put as the first line of the [GLOBAL] table of `path`, or after `after`.
void InsertLine(const std::string& path, const std::string& after, const std::string& line) {
    std::string text = ReadFile(path);
    // Finds the first occurrence only. If there is none, the assertion returns from this helper
    // with the file untouched.
    const std::size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos) << path;
    // The position just behind `after`: "[GLOBAL]\n" found at 0 has 9 characters, so the line goes
    // in at 9. `after` has to end with a line break for the new line to stand alone.
    text.insert(at + after.size(), line + "\n");
    WriteFile(path, text);
}

// On copies of the demo, the page shows the values the locks leave in force, and the Levels
// view shows the ignored ones struck through with what locks them.
TEST(levels_view, locks_bind_reading_on_the_page) {
    struct Edit {
        const char* file; // under the demo
        const char* after;
        const char* line;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        // The number is the tail of the widget's object name: 24007 is looked up as "ctl24007".
        int box; // the page's check box of the directive
        int row; // the directive's row in the Levels view
        bool checked;
        std::string inForce;
        // Levels left out must not be struck through, and the number of entries is also the number
        // of warnings the load must give.
        std::vector<std::pair<int32_t, std::string>> ignored; // level, the cell's text
    };
    const std::string byInstall = "(ignored: zel.cpm locks it)";
    const std::string bySite = "(ignored: site.cpm locks it)";
    // In "installation_lock" the installation's merge_ppt is "OFF" and gets a lock, so the site's
    // "ON" and the user's "ON" are both ignored: the box is unchecked, two cells are struck
    // through and two warnings come. The site's own lock still shows in its cell but decides
    // nothing. In the first two cases the site's "ON" is locked, so an "OFF" from user or project
    // leaves the box checked.
    const Case cases[] = {
        {"user_off_under_the_site_lock",
         {{"user/user.cpm", "[GLOBAL]\n", "merge_ppt = \"OFF\""}},
         24007,
         4,
         true,
         "site.cpm (site level)",
         {{LevelUser, "OFF\n" + bySite}}},
        {"project_off_under_the_site_lock",
         {{"board/board.cpm", "[GLOBAL]\n", "merge_ppt = \"OFF\""}},
         24007,
         4,
         true,
         "site.cpm (site level)",
         {{LevelProject, "OFF\n" + bySite}}},
        {"user_value_the_installation_opens", {}, 24006, 3, true, "user.cpm (user level)", {}},
        {"installation_lock",
         {{"install/zel.cpm", "use_library_ppt = \"allow_user_cpm\"\n", "merge_ppt = \"lock\""},
          {"user/user.cpm", "[GLOBAL]\n", "merge_ppt = \"ON\""}},
         24007,
         4,
         false,
         "zel.cpm (installation level)",
         {{LevelSite, "ON\ncontrol: lock\n" + byInstall}, {LevelUser, "ON\n" + byInstall}}},
    };
    // Loaded once for all cases; each case makes and deletes its own page, and the module is
    // unloaded after the last window is gone.
    PageModule module;
    std::string error;
    ASSERT_TRUE(module.Load(PPTPAGE_MODULE_PATH, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first in the loop body, so it is destroyed last: the files outlive the context,
        // window and dialog that were made from them.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string demo = dir.path().toStdString() + "/demo";
        fs::copy(DEMO_DIR, demo, fs::copy_options::recursive);
        for (const Edit& edit : c.edits)
            InsertLine(demo + "/" + edit.file, edit.after, edit.line);
        const levelfiles::LevelPaths paths = PathsIn(demo);
        SetupContext context;
        const levelfiles::LoadResult load = levelfiles::LoadLevelFiles(context, paths);
        ASSERT_TRUE(load.ok());
        // One warning for each ignored value, and none where the user's value is allowed.
        EXPECT_EQ(load.warnings.size(), c.ignored.size());
        SetupWindow window(module.Api(), context, paths, "");
        ASSERT_TRUE(window.CreatePage(error)) << error;
        window.show();
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("ctl%1").arg(c.box));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.checked);

        // Built on the same store as the page, so both are checked against one load.
        LevelsDialog levels(context.project, paths);
        QTableWidget* table = TableOf(levels);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->item(c.row, LevelsDialog::InForceColumn)->text().toStdString(), c.inForce);
        // A level's number is also its column, so this visits the four level cells and leaves out
        // the in-force column.
        for (int32_t level = 0; level < LevelCount; ++level) {
            SCOPED_TRACE(level);
            QTableWidgetItem* cell = table->item(c.row, level);
            const auto ignored = std::find_if(c.ignored.begin(), c.ignored.end(),
                                              [&](const auto& i) { return i.first == level; });
            // Tested in both directions: an ignored value must be struck through, and a level not
            // listed must not be.
            EXPECT_EQ(cell->font().strikeOut(), ignored != c.ignored.end());
            if (ignored != c.ignored.end()) {
                EXPECT_EQ(cell->text().toStdString(), ignored->second);
                // Bold means in force, so an ignored value must never carry it.
                EXPECT_FALSE(cell->font().bold());
                EXPECT_TRUE(cell->toolTip().contains(QStringLiteral("locks it")));
            }
        }
        window.DeletePage();
    }
    module.Unload();
}

} // namespace

namespace {

// A long list: the row stays a few lines high with the directive's name at its top, the cell
// scrolls through every value, and the columns stay inside the table.
TEST(levels_view, a_long_list_scrolls_in_its_row) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    for (const char* sub : {"install", "site", "board", "user"})
        fs::create_directories(root + "/" + sub);
    std::string list = "[GLOBAL]\nppt = [\n";
    std::vector<std::string> values;
    for (int i = 0; i < 300; ++i) {
        // Long names as well as many of them, so that the list presses on the column's width and
        // on the row's height.
        values.push_back("./parts/generated_tables_of_the_board_and_its_variants/table_" +
                         std::to_string(i) + ".ptf");
        list += "  \"" + values.back() + "\",\n";
    }
    WriteFile(root + "/board/board.cpm", list + "]\n");
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(root);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    LevelsDialog dialog(context.project, paths);
    // The checks below read sizes and positions, which are settled only when the dialog is laid
    // out for showing.
    dialog.show();
    QTableWidget* table = TableOf(dialog);
    ASSERT_NE(table, nullptr);

    // Heights are measured in text lines, so the limit holds for whatever font the platform gives:
    // at most 12 lines for a list of 300.
    const int line = table->fontMetrics().lineSpacing();
    EXPECT_LE(table->rowHeight(0), 12 * line);
    // A row lower than the viewport can be seen whole; the rest of the list is reached by
    // scrolling inside the cell.
    EXPECT_LT(table->rowHeight(0), table->viewport()->height());
    EXPECT_EQ(table->rowViewportPosition(0), 0);
    EXPECT_EQ(table->verticalHeader()->defaultAlignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
    EXPECT_EQ(table->item(0, LevelsDialog::InForceColumn)->textAlignment() & Qt::AlignVertical_Mask,
              Qt::AlignTop);

    // The long cell is a text widget laid over the table, with a scroll bar of its own; its
    // maximum is above 0 only when some text lies outside the view.
    auto* cell = qobject_cast<QPlainTextEdit*>(table->cellWidget(0, LevelProject));
    ASSERT_NE(cell, nullptr) << "the long cell does not scroll";
    EXPECT_EQ(cell->toPlainText().split('\n').size(), 300);
    EXPECT_GT(cell->verticalScrollBar()->maximum(), 0);
    // The item under the widget keeps the full list too, all 300 values joined by line breaks, so
    // reading the table's items gives the same text as for a short cell.
    EXPECT_EQ(table->item(0, LevelProject)->text().toStdString(),
              QStringList([&] {
                  QStringList all;
                  for (const std::string& v : values)
                      all << QString::fromStdString(v);
                  return all;
              }())
                  .join('\n')
                  .toStdString());
    // A short cell is drawn by the table as before.
    EXPECT_EQ(table->cellWidget(1, LevelProject), nullptr);

    // The right edge of the column that reaches furthest. Within the viewport's width, no column
    // needs horizontal scrolling.
    int right = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        right = std::max(right, table->columnViewportPosition(c) + table->columnWidth(c));
    EXPECT_LE(right, table->viewport()->width());
    // The long column has the room the empty ones do not need.
    EXPECT_GT(table->columnWidth(LevelProject), table->columnWidth(LevelInstall));
    EXPECT_GT(table->columnWidth(LevelProject), table->columnWidth(LevelUser));
    // The in-force column may not be squeezed by the long one: its text has to fit on one line.
    EXPECT_GE(table->columnWidth(LevelsDialog::InForceColumn),
              table->fontMetrics().horizontalAdvance("board.cpm (project level)"));
}

} // namespace

namespace {

// The Variables part: each variable the level files' values refer to, in every reference form,
// with its value ("$ZEL_INST_DIR" answered by the installation root) or "not set", and where it
// is used; a value committed but not saved counts too.
TEST(levels_view, variables_the_values_refer_to) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    for (const char* sub : {"install", "site", "board", "user"})
        fs::create_directories(root + "/" + sub);
    // The form "$(NAME)"; the project file below has "$NAME" and "${NAME}". The table lists all
    // three as "$NAME".
    WriteFile(root + "/site/site.cpm", "[GLOBAL]\ninclude_ppt = [\"$(PPTSETUP_SITE_TABLES)\"]\n");
    // "$ZEL_INST_DIR" occurs twice, once outside [GLOBAL]: it gets one row, with both uses joined
    // as "board.cpm: ppt; board.cpm: file".
    WriteFile(root + "/board/board.cpm",
              "[GLOBAL]\nppt = [\"$ZEL_INST_DIR/share/a.ptf\", \"${PPTSETUP_NOT_SET}/b.ptf\"]\n"
              "[OTHER]\nfile = \"$ZEL_INST_DIR/x\"\n");
    // Set or cleared explicitly, so the expected rows do not depend on the environment the tests
    // are started in.
    setenv("PPTSETUP_SITE_TABLES", "SITE_TABLES", 1);
    unsetenv("PPTSETUP_NOT_SET");
    unsetenv("PPTSETUP_UNSAVED");
    const std::string install = root + "/install";
    // This root, not an environment variable, is what the test expects as the value of
    // "$ZEL_INST_DIR".
    zelSetInstallRoot(install.c_str());
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(root);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    // Puts a user value straight into the store and flags it as changed, as a commit without a
    // save would. No user.cpm exists here, so the use can come only from the store and is marked
    // "(not saved)".
    StoreBuilder(context.project)
        .Program("GLOBAL")
        .Directive("exclude_ppt")
        .Values(LevelUser, {"$PPTSETUP_UNSAVED"})
        .Get()
        .changedUser = 1;

    LevelsDialog dialog(context.project, paths);
    auto* table = dialog.findChild<QTableWidget*>("variables");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->accessibleName().toStdString(), "Variables");
    // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo asks
    // whether the table would appear along with the dialog.
    EXPECT_TRUE(table->isVisibleTo(&dialog));
    // Rows follow the first use of each variable, going through the levels from site to user and
    // through a file from top to bottom.
    const std::vector<std::vector<std::string>> rows = {
        {"$PPTSETUP_SITE_TABLES", "SITE_TABLES", "site.cpm: include_ppt"},
        {"$ZEL_INST_DIR", install, "board.cpm: ppt; board.cpm: file"},
        {"$PPTSETUP_NOT_SET", "not set", "board.cpm: ppt"},
        {"$PPTSETUP_UNSAVED", "not set", "user.cpm: exclude_ppt (not saved)"},
    };
    ASSERT_EQ(table->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            ASSERT_NE(table->item(r, c), nullptr);
            EXPECT_EQ(table->item(r, c)->text().toStdString(),
                      rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            EXPECT_FALSE(table->item(r, c)->flags() & Qt::ItemIsEditable);
        }
    // Not set: the tool tip says what follows from it.
    EXPECT_NE(table->item(2, 1)->toolTip().toStdString().find("cannot be expanded"),
              std::string::npos);
    auto* label = dialog.findChild<QLabel*>("variablesLabel");
    ASSERT_NE(label, nullptr);
    // The buddy link lets the label's shortcut key move the focus to the table.
    EXPECT_EQ(label->buddy(), table);
    // The root and the environment belong to the whole process, so they are put back for the tests
    // that run after this one.
    zelSetInstallRoot(nullptr);
    unsetenv("PPTSETUP_SITE_TABLES");
}

// Without references the part says so and shows no empty table.
TEST(levels_view, no_variables) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    for (const char* sub : {"install", "site", "board", "user"})
        fs::create_directories(root + "/" + sub);
    // One value without a "$", so the variables part has a value to look at but nothing to list.
    WriteFile(root + "/board/board.cpm", "[GLOBAL]\nppt = \"a.ptf\"\n");
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(root);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    LevelsDialog dialog(context.project, paths);
    auto* table = dialog.findChild<QTableWidget*>("variables");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 0);
    // The table still exists and can be found by name, but it is hidden, and the label alone
    // carries the message.
    EXPECT_FALSE(table->isVisibleTo(&dialog));
    auto* label = dialog.findChild<QLabel*>("variablesLabel");
    ASSERT_NE(label, nullptr);
    // The "&" is the shortcut mark and belongs to the text that text() returns.
    EXPECT_EQ(label->text().toStdString(), "&Variables: no value refers to one.");
}

} // namespace
