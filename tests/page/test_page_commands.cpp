#include "page/template_dialog.h"
#include "page_fixture.h"
#include "resources/resource_ids.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The commands through the real widgets, with the three options stored as "OFF".
class PageCommands : public PageDriver {
public:
    void SetUp() override {
        PageFixture::SetUp();
        for (const char* name : {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"})
            Global().Directive(name).Values(LevelProject, {"OFF"});
    }
};

TEST_F(PageCommands, CancelledOrEmptyEntryChangesNothing) {
    CQVPptDlg& p = MakePage();
    AddPpt("a.ptf", false);
    AddPpt("   \t ");
    Add(p.excludeToolBar, ResourceId::CmdAddExclude, "x", false);
    AddExclude("  ");
    AddInclude("");
    EXPECT_EQ(p.PartTableList.GetCount() + p.ExcludeList.GetCount() + p.IncludeList.GetCount(), 0);
    EXPECT_EQ(p.modified, 0u);
    EXPECT_EQ(p.pptChanged + p.excludeChanged + p.includeChanged, 0);
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(hostMessages.empty());
}

TEST_F(PageCommands, AddedPathsAreMadeRelativeToTheCurrentDirectory) {
    CurrentDirectory cwd;
    const std::string base = cwd.Path();
    CQVPptDlg& p = MakePage();
    AddPpt("\"" + base + "/lib dir/a.ptf\" " + base + "\\sub\\b.ptf /other/c.ptf " + base +
           "2/d.ptf " + base + "  \"" + base + "/lib dir/a.ptf\"");
    const Strings expected{"./lib dir/a.ptf", "./sub/b.ptf", "/other/c.ptf", base + "2/d.ptf", "."};
    EXPECT_EQ(Entries(p.PartTableList), expected);
    const int widest = WidestWidth(p.PartTableList, expected);
    EXPECT_EQ(p.pptWidth, widest);
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), widest + 5);
    EXPECT_EQ(p.pptChanged, 1);
    EXPECT_EQ(p.modified, 1u);
    ExpectNotices(1);
}

TEST_F(PageCommands, OnlyAnEqualEntryIsARepeat) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf.bak", "./x.ptf", "B.PTF"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"LIBRARY_X"});
    CurrentDirectory cwd;
    CQVPptDlg& p = MakePage();

    AddPpt("b.ptf " + cwd.Path() + " a.ptf");
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"a.ptf.bak", "./x.ptf", "B.PTF", ".", "a.ptf"}));
    AddExclude("lib");
    AddExclude("  library_x ");
    AddExclude("library_x_2");
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"LIBRARY_X", "lib", "library_x_2"}));

    // A repeat is still a command: notice and mark follow, but with nothing added the extent is
    // left as it was.
    p.PartTableList.SetHorizontalExtent(1);
    AddPpt("A.PTF");
    EXPECT_EQ(p.PartTableList.GetCount(), 5);
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), 1);
    EXPECT_EQ(p.pptChanged, 1);
    EXPECT_EQ(p.excludeChanged, 1);
    ExpectNotices(5);
}

// Two spellings of one path are one entry: the add compares lexical normal forms, letter case
// ignored, and shows the entry a repeat stands for. Anything that may name another file is added.
TEST_F(PageCommands, SpellingsOfAListedPathAreRepeats) {
    CurrentDirectory cwd;
    const Strings listed{"./parts/connectors.ptf", "lib/a.ptf", "x.ptf"};
    const struct {
        const char* name;
        std::string typed;
        Strings added;
        int shown; // the selected entry after the add
    } cases[] = {
        {"without the dot slash", "parts/connectors.ptf", {}, 0},
        {"case, doubled and trailing slashes", "PARTS//Connectors.ptf/", {}, 0},
        {"dot components", "./lib/./a.ptf", {}, 1},
        {"absolute under the current directory", cwd.Path() + "//parts/./connectors.ptf", {}, 0},
        {"repeats within one entry text", "new.ptf ./new.ptf x.ptf", {"new.ptf"}, 3},
        {"a parent component is not resolved",
         "lib/../parts/connectors.ptf",
         {"lib/../parts/connectors.ptf"},
         3},
        {"a longer name is another file",
         "parts/connectors.ptf.bak",
         {"parts/connectors.ptf.bak"},
         3},
        {"two leading slashes", "//parts/connectors.ptf", {"//parts/connectors.ptf"}, 3},
    };
    Global().Directive("ppt").Values(LevelProject, listed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.reset();
        CQVPptDlg& p = MakePage();
        AddPpt(c.typed);
        Strings expected = listed;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(Entries(p.PartTableList), expected);
        EXPECT_EQ(p.PartTableList.GetCurSel(), c.shown);
        EXPECT_EQ(p.pptChanged, 1);
    }
}

// The list keeps its entries' normal forms through every change: after moves, a remove and
// an edit in place, the add still tells repeats by the entries as they stand now.
TEST_F(PageCommands, RepeatsFollowTheListThroughMovesRemovesAndEdits) {
    CurrentDirectory cwd;
    Global().Directive("ppt").Values(LevelProject, {"./a.ptf", "b.ptf", "c.ptf", "./d.ptf"});
    CQVPptDlg& p = MakePage();
    p.PartTableList.SetCurSel(0);
    p.MoveSelected(p.PartTableList, 1); // b a c d
    p.PartTableList.SetCurSel(2);
    Press(p.pptToolBar, ResourceId::CmdRemovePpt); // b a d
    ASSERT_EQ(p.EditEntry(p.PartTableList, 0, "e//f.ptf"), CQVPptDlg::EntryEdit::Replaced);
    EXPECT_EQ(p.EditEntry(p.PartTableList, 2, "./e/f.ptf"), CQVPptDlg::EntryEdit::Duplicate);
    ASSERT_EQ(Entries(p.PartTableList), (Strings{"e//f.ptf", "./a.ptf", "./d.ptf"}));
    const struct {
        const char* name;
        std::string typed;
        Strings added;
        int shown;
    } cases[] = {
        {"a moved entry", "A.ptf", {}, 1},
        {"the removed entry is no repeat", "c.ptf", {"c.ptf"}, 3},
        {"the edited entry by its new text", "./e/f.ptf", {}, 0},
        {"the edited entry's old text is no repeat", "b.ptf", {"b.ptf"}, 3},
        {"an entry left in place", "d.ptf", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddPpt(c.typed);
        Strings expected{"e//f.ptf", "./a.ptf", "./d.ptf"};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(Entries(p.PartTableList), expected);
        EXPECT_EQ(p.PartTableList.GetCurSel(), c.shown);
        // Back to the three entries for the next case.
        if (!c.added.empty()) {
            p.PartTableList.SetCurSel(3);
            Press(p.pptToolBar, ResourceId::CmdRemovePpt);
        }
    }
}

// What the status line tells: on the page, as its accessible name and through the accessibility
// interface a screen reader reads.
struct Status {
    bool visible;
    std::string shown;
    std::string accessible;
};

Status StatusOf(const CQVPptDlg& p) {
    QLabel* line = p.StatusLine();
    EXPECT_NE(line, nullptr);
    if (line == nullptr)
        return {};
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(line);
    EXPECT_NE(told, nullptr);
    const std::string accessible =
        told != nullptr ? told->text(QAccessible::Name).toStdString() : std::string();
    EXPECT_EQ(line->accessibleName().toStdString(), accessible);
    return {line->isVisible(), line->text().toStdString(), accessible};
}

// A repeated add selects the entry it repeats (an add that also adds selects the last added) and
// says so under the lists, naming the last repeat; the next add that adds only new entries, and
// a removal, clear the line.
TEST_F(PageCommands, ARepeatedAddSaysSoOnTheStatusLine) {
    CurrentDirectory cwd;
    Global().Directive("ppt").Values(LevelProject, {"./a.ptf", "./b.ptf"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"X1", "X2"});
    Global().Directive("include_ppt").Values(LevelProject, {"I1"});
    CQVPptDlg& p = MakePage();
    EXPECT_FALSE(StatusOf(p).visible);
    const struct {
        const char* name;
        std::function<void()> add;
        ListBox* list;
        int selected;
        std::string told; // empty: the line is hidden
    } cases[] = {
        {"a part table file", [&] { AddPpt("B.ptf"); }, &p.PartTableList, 1,
         "\u201C./b.ptf\u201D is already in the list"},
        {"an added file clears it", [&] { AddPpt("c.ptf"); }, &p.PartTableList, 2, ""},
        {"three files, two listed", [&] { AddPpt("a.ptf d.ptf ./c.ptf"); }, &p.PartTableList, 3,
         "\u201Cc.ptf\u201D and 1 more are already in the list"},
        {"a file twice in one add", [&] { AddPpt("e.ptf ./E.PTF"); }, &p.PartTableList, 4,
         "\u201Ce.ptf\u201D is already in the list"},
        {"an exclusion", [&] { AddExclude("x2"); }, &p.ExcludeList, 1,
         "\u201CX2\u201D is already in the list"},
        {"an inclusion", [&] { AddInclude("I1"); }, &p.IncludeList, 0,
         "\u201CI1\u201D is already in the list"},
        {"a removal clears it", [&] { Press(p.includeToolBar, ResourceId::CmdRemoveInclude); },
         &p.IncludeList, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.add();
        EXPECT_EQ(c.list->GetCurSel(), c.selected);
        const Status status = StatusOf(p);
        EXPECT_EQ(status.visible, !c.told.empty());
        EXPECT_EQ(status.accessible, c.told);
        if (!c.told.empty()) {
            EXPECT_EQ(status.shown, c.told);
        }
    }
}

// The line lies under the lists, inside the page and clear of every other control, its lock
// marks included; a long name is shortened on the page and whole for a screen reader.
TEST_F(PageCommands, TheStatusLineFitsUnderTheListsAndShortensALongName) {
    const std::string longName(400, 'N');
    Global().Directive("exclude_ppt").Values(LevelProject, {longName});
    Global().Directive("merge_ppt").Controls(LevelSite, {"lock"});
    CQVPptDlg& p = MakePage();
    AddExclude(longName);
    QLabel* line = p.StatusLine();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(StatusOf(p).accessible, "\u201C" + longName + "\u201D is already in the list");
    EXPECT_NE(line->text().toStdString(), StatusOf(p).accessible);
    EXPECT_TRUE(line->text().endsWith(" is already in the list"));
    const QRect at = line->geometry();
    EXPECT_TRUE(p.rect().contains(at))
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    const int needed =
        line->fontMetrics()
            .boundingRect(QRect(0, 0, at.width(), 1 << 20), Qt::TextWordWrap, line->text())
            .height();
    EXPECT_LE(needed, at.height());
    for (QWidget* other : p.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == line || other->isHidden() || other->isWindow())
            continue;
        EXPECT_FALSE(other->geometry().intersects(at)) << other->objectName().toStdString();
    }
}

TEST_F(PageCommands, ExcludeWarnsWithoutPartTableFilesOrCellLevelFiles) {
    CQVPptDlg& p = MakePage();
    std::vector<int> excludedWhenWarned;
    auto previous = CQVErrorHandler::SetPresenter(
        [&](const std::string& id, const std::vector<std::string>& args, const std::string&) {
            hostMessages.push_back({id, args});
            excludedWhenWarned.push_back(p.ExcludeList.GetCount());
        });
    AddExclude("t1");
    AddExclude("T1"); // again, though already listed
    EXPECT_EQ(Warnings(), 2u);
    EXPECT_EQ(excludedWhenWarned, (std::vector<int>{1, 1}));
    AddInclude("i1"); // including never warns
    EXPECT_EQ(Warnings(), 2u);

    Click(ResourceId::UseLibraryPptBox); // the box as shown decides
    AddExclude("t2");
    EXPECT_EQ(Warnings(), 2u);
    EXPECT_TRUE(Checked(ResourceId::UseLibraryPptBox));

    Click(ResourceId::UseLibraryPptBox);
    AddPpt("a.ptf");
    AddExclude("t3");
    EXPECT_EQ(Warnings(), 2u);
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"t1", "t2", "t3"}));
    CQVErrorHandler::SetPresenter(previous);
}

TEST_F(PageCommands, RemoveSelectsTheNextEntryAndKeepsTheWidth) {
    const std::string wide(60, 'W');
    Global().Directive("include_ppt").Values(LevelProject, {"a", wide, "c"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"only"});
    CQVPptDlg& p = MakePage();
    const int width = p.includeWidth;
    const int extent = p.IncludeList.GetHorizontalExtent();

    Press(p.includeToolBar, ResourceId::CmdRemoveInclude); // nothing selected
    EXPECT_EQ(p.IncludeList.GetCount(), 3);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(p.includeChanged, 0);

    Select(p.IncludeList, 1);
    Press(p.includeToolBar, ResourceId::CmdRemoveInclude);
    EXPECT_EQ(Entries(p.IncludeList), (Strings{"a", "c"}));
    EXPECT_EQ(p.IncludeList.GetCurSel(), 1);
    EXPECT_EQ(p.includeWidth, width);
    EXPECT_EQ(p.IncludeList.GetHorizontalExtent(), extent);

    Press(p.includeToolBar, ResourceId::CmdRemoveInclude); // the last entry
    EXPECT_EQ(Entries(p.IncludeList), Strings{"a"});
    EXPECT_EQ(p.IncludeList.GetCurSel(), 0);
    EXPECT_EQ(p.includeChanged, 1);

    Select(p.ExcludeList, 0);
    Press(p.excludeToolBar, ResourceId::CmdRemoveExclude); // the only entry
    EXPECT_EQ(p.ExcludeList.GetCount(), 0);
    EXPECT_EQ(p.ExcludeList.GetCurSel(), -1);
    EXPECT_EQ(p.excludeChanged, 1);
    ExpectNotices(3);

    AddExclude("ONLY"); // a removed entry is no repeat any more
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"ONLY"});
}

// The tool bar button of a list's remove command.
QAction* RemoveAction(QToolBar* bar, int command) {
    for (QAction* action : bar->actions())
        if (action->data().toInt() == command)
            return action;
    return nullptr;
}

// Each remove button is enabled exactly while its list has a selection: not after a load, with
// an entry clicked, not once the list's last entry is removed, again with an added entry (which
// is selected), not after a reload.
TEST_F(PageCommands, RemoveButtonsFollowTheSelection) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"X"});
    Global().Directive("include_ppt").Values(LevelProject, {"I"});
    CQVPptDlg& p = MakePage();
    for (const PageList& row : CQVPptDlg::Lists()) {
        SCOPED_TRACE(row.directive);
        ListBox& list = p.*row.list;
        QAction* remove = RemoveAction(p.*row.toolBar, row.removeCommand);
        ASSERT_NE(remove, nullptr);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE((p.*row.toolBar)->widgetForAction(remove)->isEnabled());

        Select(list, 0);
        EXPECT_TRUE(remove->isEnabled());
        list.Widget()->clearSelection();
        EXPECT_FALSE(remove->isEnabled());
        Select(list, 0);
        Press(p.*row.toolBar, row.removeCommand);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_FALSE(remove->isEnabled());

        Add(p.*row.toolBar, row.addCommand, row.kind == ListKind::PartTableFiles ? "n.ptf" : "N");
        EXPECT_EQ(list.GetCurSel(), 0);
        EXPECT_TRUE(remove->isEnabled());
    }
    p.LoadPage();
    for (const PageList& row : CQVPptDlg::Lists())
        EXPECT_FALSE(RemoveAction(p.*row.toolBar, row.removeCommand)->isEnabled()) << row.directive;
}

TEST_F(PageCommands, RemovePartTableFile) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf", "b.ptf"});
    CQVPptDlg& p = MakePage();
    Select(p.PartTableList, 0);
    Press(p.pptToolBar, ResourceId::CmdRemovePpt);
    EXPECT_EQ(Entries(p.PartTableList), Strings{"b.ptf"});
    EXPECT_EQ(p.PartTableList.GetCurSel(), 0);
    EXPECT_EQ(p.pptChanged, 1);
    ExpectNotices(1);
}

TEST_F(PageCommands, OptionClicksFollowTheBoxAndNotify) {
    CQVPptDlg& p = MakePage();
    struct Box {
        int id;
        int32_t CQVPptDlg::*flag;
    } boxes[] = {{ResourceId::MatchCaseBox, &CQVPptDlg::matchCaseSensitive},
                 {ResourceId::UseLibraryPptBox, &CQVPptDlg::useLibraryPpt},
                 {ResourceId::MergePptBox, &CQVPptDlg::mergePpt}};
    std::size_t notices = 0;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.id);
        Click(b.id);
        EXPECT_EQ(p.*b.flag, 1);
        EXPECT_TRUE(Checked(b.id));
        ExpectNotices(++notices);
    }
    Click(ResourceId::MergePptBox);
    EXPECT_EQ(p.mergePpt, 0);
    ExpectNotices(++notices);
    EXPECT_EQ(p.modified, 1u);
    EXPECT_EQ(p.pptChanged + p.excludeChanged + p.includeChanged, 0);

    // A later command keeps the boxes as they are.
    AddInclude("i");
    EXPECT_TRUE(Checked(ResourceId::MatchCaseBox));
    EXPECT_EQ(p.matchCaseSensitive, 1);

    // What the clicks set is what the commit compares and writes.
    std::string names;
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, "match_case_sensitive_ptf,use_library_ppt,include_ppt");
}

TEST_F(PageCommands, NoticeReachesTheHostBeforeTheMarkIsSet) {
    CQVPptDlg& p = MakePage();
    std::vector<int32_t> markDuringNotice;
    parent.onMessage = [&](const RecordingWindow::Message&) {
        markDuringNotice.push_back(p.includeChanged);
    };
    AddInclude("i");
    EXPECT_EQ(markDuringNotice, std::vector<int32_t>{0});
    EXPECT_EQ(p.includeChanged, 1);
}

} // namespace
