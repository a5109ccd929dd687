/*
 * Drives the page's three lists through key clicks, mouse and drag events, menus and accessibility
 * queries, then checks their entries, selection, change marks and notices. A test stores its
 * directive values before MakePage builds the page from them, and the fixture's page pointer can
 * be used from then on. Dialogs and menus run their own event loops, so the code that answers them
 * is armed before the key or click that opens them. Notice counts add up over a test: each
 * ExpectNotices names the total so far.
 */
#include "modal_answer.h"
#include "page/dlg_add_ppt.h"
#include "page/tool_tip.h"
#include "page_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <fstream>
#include <map>
#include <set>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The list and its mark are pointers to members, not to objects, because the table exists before
// any page does. Each test applies them to the page it has just made.
struct ListCase {
    const char* name;
    const char* directive;
    ListBox CQVPptDlg::*list;
    // A flag, not a count: the include list gains an entry and loses it again in
    // DeleteAndInsertAreTheListsRemoveAndAddButtons, and includeChanged is still 1.
    int32_t CQVPptDlg::*mark;
};
const ListCase kLists[] = {
    {"partTableFiles", "ppt", &CQVPptDlg::PartTableList, &CQVPptDlg::pptChanged},
    {"exclude", "exclude_ppt", &CQVPptDlg::ExcludeList, &CQVPptDlg::excludeChanged},
    {"include", "include_ppt", &CQVPptDlg::IncludeList, &CQVPptDlg::includeChanged},
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the page fixture with the parameter interface, so that every TEST_P below runs once for
// each row of kLists.
class PageListOrder : public PageDriver, public ::testing::WithParamInterface<ListCase> {
public:
    // Dereferences page, so MakePage must have run first. The same holds for Mark and AltKey.
    ListBox& List() { return (*page).*(GetParam().list); }
    int32_t Mark() { return (*page).*(GetParam().mark); }
    void AltKey(Qt::Key key) { QTest::keyClick(List().Widget(), key, Qt::AltModifier); }
};

// Moves past either end do nothing and send nothing; every other move is a change like any
// other, keeps the moved entry selected and leaves the case-folded entry set as it was.
TEST_P(PageListOrder, AltArrowsMoveTheSelectedEntryWithinTheList) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two", "three"});
    MakePage();
    ListBox& list = List();
    list.Widget()->setFocus();

    AltKey(Qt::Key_Up); // no selection
    // Row 0 is the upper end, so the next Up has nowhere to go: order, notices, mark and modified
    // count must all stay untouched.
    Select(list, 0);
    AltKey(Qt::Key_Up);
    EXPECT_EQ(Entries(list), (Strings{"one", "two", "three"}));
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Mark(), 0);
    EXPECT_EQ(page->modified, 0u);

    // A real move: "one" goes from row 0 to row 1, the selection goes with it, and the first
    // notice is sent.
    AltKey(Qt::Key_Down);
    EXPECT_EQ(Entries(list), (Strings{"two", "one", "three"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(page->modified, 1u);

    // The first press takes "one" from row 1 to row 2 and the second finds it last, so three Down
    // presses in all make two notices, not three.
    AltKey(Qt::Key_Down);
    AltKey(Qt::Key_Down); // already last
    EXPECT_EQ(Entries(list), (Strings{"two", "three", "one"}));
    EXPECT_EQ(list.GetCurSel(), 2);
    ExpectNotices(2);

    // Contains ignores letter case, so "ONE" and "Two" must still be found although their rows
    // have changed.
    for (const char* text : {"ONE", "Two", "three"})
        EXPECT_TRUE(list.Contains(text)) << text;
    // Deleting a moved entry shows that the lookup set kept step with the moves: the key of "one"
    // has to go, while that of "two" stays.
    list.SetCurSel(2);
    QTest::keyClick(list.Widget(), Qt::Key_Delete);
    EXPECT_EQ(Entries(list), (Strings{"two", "three"}));
    EXPECT_FALSE(list.Contains("one"));
    EXPECT_TRUE(list.Contains("TWO"));
}

// The context menu offers what the selection allows and runs the chosen command.
TEST_P(PageListOrder, ContextMenuMovesTheEntryUnderThePointer) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two", "three"});
    MakePage();
    QListWidget* widget = List().Widget();

    std::map<std::string, bool> offered;
    auto menuShown = std::make_shared<bool>(false);
    // Queued before the context menu event is sent, because sending that event does not return
    // until the menu has closed.
    QTimer::singleShot(0, [&offered, menuShown] {
        // The menu's own loop runs this once the menu is up.
        std::function<void()> answer;
        answer = [&offered, menuShown, &answer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                QTimer::singleShot(5, answer);
                return;
            }
            *menuShown = true;
            QAction* up = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                // The mnemonic marker is taken out, so the map is keyed by the text a user reads:
                // "Move &up" is stored as "Move up".
                offered[a->text().remove('&').toStdString()] = a->isEnabled();
                if (a->text() == "Move &up")
                    up = a;
            }
            // The entry is clicked at its place in the menu, as a user would do it. If it was not
            // found the menu is closed instead, so that the menu's loop ends and the test can go
            // on to report the mismatch.
            if (up != nullptr)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(up).center());
            else
                menu->close();
        };
        answer();
    });
    // Nothing has been selected so far, so the position alone, the middle of row 2, has to make
    // "three" the entry the menu acts on.
    const QPoint at = widget->visualItemRect(widget->item(2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->viewport()->mapToGlobal(at));
    QApplication::sendEvent(widget->viewport(), &event);

    EXPECT_TRUE(*menuShown);
    // Row 2 is the last of three, which is why moving down is off while moving up is on.
    EXPECT_EQ(offered, (std::map<std::string, bool>{{"Add...", true},
                                                    {"Edit", true},
                                                    {"Remove", true},
                                                    {"Move up", true},
                                                    {"Move down", false},
                                                    {"Revert to inherited values", false}}));
    // "three" went from row 2 to row 1, pushing "two" down, and stays selected at its new row.
    EXPECT_EQ(Entries(List()), (Strings{"one", "three", "two"}));
    EXPECT_EQ(List().GetCurSel(), 1);
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
}

// Two test bodies times three rows of kLists gives six tests.
INSTANTIATE_TEST_SUITE_P(Lists, PageListOrder, ::testing::ValuesIn(kLists), RowName<ListCase>);

TEST_F(PageDriver, ContextMenuWithoutSelectionOffersOnlyAdd) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    // The menu is built but never shown, so no event loop has to be answered. The test owns it and
    // deletes it through the unique_ptr.
    std::unique_ptr<QMenu> menu(p.MakeContextMenu(p.PartTableList));
    std::vector<bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            enabled.push_back(a->isEnabled());
    // Separators are left out, so these are the six commands in menu order, with the first alone
    // enabled.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, false}));
}

// Delete is the remove button, Insert the add button, on each list.
TEST_F(PageDriver, DeleteAndInsertAreTheListsRemoveAndAddButtons) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf", "b.ptf", "c.ptf"});
    Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
    CQVPptDlg& p = MakePage();
    QListWidget* ppt = p.PartTableList.Widget();
    ppt->setFocus();

    QTest::keyClick(ppt, Qt::Key_Delete); // nothing selected
    EXPECT_TRUE(Notices().empty());
    // Removing row 1 leaves row 1 selected, which now holds "c.ptf", so that Delete can be pressed
    // again without choosing anew.
    Select(p.PartTableList, 1);
    QTest::keyClick(ppt, Qt::Key_Delete);
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"a.ptf", "c.ptf"}));
    EXPECT_EQ(p.PartTableList.GetCurSel(), 1);
    EXPECT_EQ(p.pptChanged, 1);
    ExpectNotices(1);

    // A failed ASSERT inside the handler leaves just the lambda, not the test. This flag, set on
    // the handler's last line, tells the test that the handler ran and got to its end.
    bool answered = false;
    AnswerModal([&](QDialog& dialog) {
        auto* templ = dynamic_cast<TemplateDialog*>(&dialog);
        ASSERT_NE(templ, nullptr);
        EXPECT_EQ(templ->TemplateId(), ResourceId::AddPptDialog);
        QTest::keyClicks(qobject_cast<QLineEdit*>(templ->GetDlgItem(ResourceId::AddEdit)),
                         "/t/d.ptf");
        QTest::mouseClick(qobject_cast<QPushButton*>(templ->GetDlgItem(ResourceId::IdOk)),
                          Qt::LeftButton);
        answered = true;
    });
    // The handler above has to be armed by now, as the dialog is answered from within its own
    // loop.
    QTest::keyClick(ppt, Qt::Key_Insert);
    EXPECT_TRUE(answered);
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"a.ptf", "c.ptf", "/t/d.ptf"}));
    ExpectNotices(2);

    QListWidget* include = p.IncludeList.Widget();
    answered = false;
    AnswerModal([&](QDialog& dialog) {
        auto* templ = dynamic_cast<TemplateDialog*>(&dialog);
        ASSERT_NE(templ, nullptr);
        EXPECT_EQ(templ->TemplateId(), ResourceId::ExcludeDialog);
        // The blanks around the name are there to be trimmed: the list must end up with
        // "PREFERRED".
        QTest::keyClicks(qobject_cast<QLineEdit*>(templ->GetDlgItem(ResourceId::ExcEdit)),
                         " PREFERRED ");
        QTest::mouseClick(qobject_cast<QPushButton*>(templ->GetDlgItem(ResourceId::IdOk)),
                          Qt::LeftButton);
        answered = true;
    });
    QTest::keyClick(include, Qt::Key_Insert);
    EXPECT_TRUE(answered);
    EXPECT_EQ(Entries(p.IncludeList), Strings{"PREFERRED"});
    // Notices so far are one for the removed file, one for the added file and one for the added
    // name. This removal makes the four expected below.
    Select(p.IncludeList, 0);
    QTest::keyClick(include, Qt::Key_Delete);
    EXPECT_EQ(p.IncludeList.GetCount(), 0);
    EXPECT_EQ(p.includeChanged, 1);
    ExpectNotices(4);
}

// ---- Drops ----

class PageDrops : public PageDriver {
public:
    // Sends a drag entering the list's viewport and, when it is accepted, the drop; the page
    // adds after the drop has been answered. Returns whether the drop was accepted.
    bool Drop(ListBox& list, const QMimeData& mime,
              Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        // An item view receives drag and drop events on its viewport, not on the widget itself.
        QWidget* viewport = list.Widget()->viewport();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // A widget that refuses the entering drag is never sent the drop, so the helper stops here
        // as a real drag would.
        if (!enter.isAccepted())
            return false;
        // A source that offers both copy and move must not be told that its data was moved, so the
        // page has to choose another action already on entering.
        EXPECT_NE(enter.dropAction(), Qt::MoveAction);
        QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_NE(drop.dropAction(), Qt::MoveAction) << "the source would delete the files";
        // Runs the add that the page put off until after the drop, so that callers can compare the
        // entries as soon as this returns.
        QApplication::processEvents();
        return drop.isAccepted();
    }
    // Builds file URLs, the form in which a file manager hands over a selection. The paths need
    // not exist.
    static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime->setUrls(urls);
        return mime;
    }
    // Carries plain text and no URLs, so the page can tell a dropped name from dropped files.
    static std::unique_ptr<QMimeData> Text(const QString& text) {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(text);
        return mime;
    }
};

TEST_F(PageDrops, DroppedFilesAndDirectoriesAreAddedAsTheAddCommandAddsPaths) {
    // Paths below the current directory are listed relative to it, starting with "./", so the test
    // needs a current directory of its own.
    CurrentDirectory cwd;
    const std::string base = cwd.Path();
    fs::create_directories(base + "/parts");
    fs::create_directories(base + "/lib dir");
    std::ofstream(base + "/parts/a.ptf") << "x";
    // A sibling of the current directory whose path begins with the same characters: for a base of
    // /tmp/abc it is /tmp/abc-elsewhere.ptf. A plain prefix comparison would take it for a path
    // inside, whereas it has to keep its absolute form.
    const fs::path outside =
        fs::path(base).parent_path() / (fs::path(base).filename().string() + "-elsewhere.ptf");
    std::ofstream(outside) << "x";
    // With letter case ignored this begins like the dropped parts/a.ptf but goes on with ".bak".
    // Whole entries are compared, so the dropped file is no repeat.
    Global().Directive("ppt").Values(LevelProject, {"./PARTS/A.PTF.bak"});
    CQVPptDlg& p = MakePage();

    ASSERT_TRUE(Drop(p.PartTableList,
                     *Files({base + "/parts/a.ptf", outside.string(), base + "/lib dir"})));
    // The files inside became relative, the one outside did not, and the blank in "lib dir" did
    // not split the path as it splits typed text.
    const Strings expected{"./PARTS/A.PTF.bak", "./parts/a.ptf", outside.string(), "./lib dir"};
    EXPECT_EQ(Entries(p.PartTableList), expected);
    // The scroll extent is the widest entry plus 5, and it has to be brought up to date by a drop
    // as well.
    const int widest = WidestWidth(p.PartTableList, expected);
    EXPECT_EQ(p.pptWidth, widest);
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), widest + 5);
    EXPECT_EQ(p.pptChanged, 1);
    ExpectNotices(1);
    // Present files get no warning mark.
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(p.PartTableList.HasIcon(i)) << expected[i];
    // This file lies outside the test's current directory, so the test removes it itself.
    fs::remove(outside);

    // The same files again: repeats are skipped (letter case ignored), the notice follows.
    ASSERT_TRUE(Drop(p.PartTableList, *Files({base + "/Parts/A.ptf"})));
    EXPECT_EQ(Entries(p.PartTableList), expected);
    ExpectNotices(2);
}

TEST_F(PageDrops, DropsThatAreNoFilesOrOnlyMovesAreRefused) {
    CQVPptDlg& p = MakePage();
    auto remote = std::make_unique<QMimeData>();
    // A URL that names no local file cannot become a path entry.
    remote->setUrls({QUrl("https://example.invalid/a.ptf")});
    EXPECT_FALSE(Drop(p.PartTableList, *remote));
    // Text is refused by the file list even when it reads like a path.
    EXPECT_FALSE(Drop(p.PartTableList, *Text("/t/a.ptf")));
    // A source that allows nothing but a move is refused. The next line adds the link action,
    // which leaves the page something other than a move to choose, and the same file is taken.
    EXPECT_FALSE(Drop(p.PartTableList, *Files({"/t/a.ptf"}), Qt::MoveAction));
    EXPECT_TRUE(Drop(p.PartTableList, *Files({"/t/a.ptf"}), Qt::MoveAction | Qt::LinkAction));
    EXPECT_EQ(Entries(p.PartTableList), Strings{"/t/a.ptf"});
    // Three refusals and one accepted drop make a single notice.
    ExpectNotices(1);
}

TEST_F(PageDrops, DroppedTextIsAddedAsATypedName) {
    // Cell-level files are switched off and no part table file is stored, which are the two
    // conditions for the warning checked below.
    Global().Directive("use_library_ppt").Values(LevelProject, {"OFF"});
    Global().Directive("include_ppt").Values(LevelProject, {"LOCAL_ICS"});
    CQVPptDlg& p = MakePage();
    // Blanks and the tab at the ends are trimmed, but the inner blank stays: the text is one name,
    // not two.
    ASSERT_TRUE(Drop(p.ExcludeList, *Text("  OBSOLETE RESISTORS\t")));
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"OBSOLETE RESISTORS"});
    EXPECT_EQ(p.excludeChanged, 1);
    // An exclusion with no part table file listed and no cell-level files warns, as typed.
    EXPECT_EQ(Warnings(), 1u);

    // Repeats LOCAL_ICS with letter case ignored, so no entry is added, yet the drop still counts
    // as one of the three notices below.
    ASSERT_TRUE(Drop(p.IncludeList, *Text("local_ics")));
    // Names of part tables are not paths, so the backslashes and the colon have to come through
    // unchanged.
    ASSERT_TRUE(Drop(p.IncludeList, *Text("C:\\tables\\x")));
    EXPECT_EQ(Entries(p.IncludeList), (Strings{"LOCAL_ICS", "C:\\tables\\x"}));
    EXPECT_EQ(p.includeChanged, 1);
    EXPECT_EQ(Warnings(), 1u);
    ExpectNotices(3);

    // Blank text, text of more than one line and files are all refused by the name lists, and the
    // notice total stays at 3.
    EXPECT_FALSE(Drop(p.IncludeList, *Text("   ")));
    EXPECT_FALSE(Drop(p.IncludeList, *Text("A\nB")));
    EXPECT_FALSE(Drop(p.ExcludeList, *Files({"/t/a.ptf"})));
    ExpectNotices(3);
}

// ---- The entry an add leaves in view ----

class PageAddsShow : public PageDrops {
public:
    // Lists far longer than they are tall, so an entry added at the end lands below the rows
    // in view.
    void StoreLongLists() {
        // Rows are numbered from 0, so "p25.ptf" sits at row 25, "TABLE_27" at row 27, and the
        // first added entry lands at row 30.
        Strings ppt, names;
        for (int i = 0; i < 30; ++i) {
            ppt.push_back("p" + std::to_string(i) + ".ptf");
            names.push_back("TABLE_" + std::to_string(i));
        }
        Global().Directive("ppt").Values(LevelProject, ppt);
        Global().Directive("exclude_ppt").Values(LevelProject, names);
        Global().Directive("include_ppt").Values(LevelProject, names);
    }
    // The entry at `index` is the selected one, current once the list has the focus (a list
    // without it keeps no current entry, which a screen reader would read as focused), and lies
    // wholly within the rows the list shows.
    static void ExpectShown(const ListBox& list, int index) {
        QListWidget* widget = list.Widget();
        ASSERT_NE(widget, nullptr);
        // Lets pending layout and scrolling finish before any position is read.
        QApplication::processEvents();
        EXPECT_EQ(list.GetCurSel(), index);
        if (!widget->hasFocus()) {
            EXPECT_EQ(widget->currentRow(), -1);
        }
        // A widget gets the focus only in an active window, so the window is activated and waited
        // for before setFocus.
        widget->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
        EXPECT_EQ(widget->currentRow(), index);
        QListWidgetItem* item = widget->item(index);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isSelected());
        // The rectangle is in viewport coordinates: a negative top would mean that the row is cut
        // off above, a bottom beyond the viewport that it is cut off below.
        const QRect rect = widget->visualItemRect(item);
        EXPECT_GE(rect.top(), 0);
        EXPECT_LE(rect.bottom(), widget->viewport()->rect().bottom());
    }
    // Presses the add button, picks `name` in the file dialog of the add dialog's File button
    // and presses OK.
    void Browse(const std::string& name) {
        bool browsed = false;
        AnswerModal([&](QDialog& dialog) {
            auto* add = dynamic_cast<CQVDlgAddPpt*>(&dialog);
            ASSERT_NE(add, nullptr);
            // The answer to the file dialog is armed from inside the add dialog's handler, because
            // the click on the File button does not return until the file dialog has closed.
            AnswerNextModal<QFileDialog>(
                [&](QFileDialog* files) {
                    // This is the object name Qt gives the name field of its own file dialog; a
                    // native dialog has no such child.
                    auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
                    ASSERT_NE(edit, nullptr);
                    edit->setText(QString::fromStdString(name));
                    // QFileDialog declares accept as protected, while QDialog has it public, hence
                    // the call through the base class.
                    static_cast<QDialog*>(files)->accept();
                    browsed = true;
                },
                add);
            add->fileButton->click();
            // Comes after the file dialog has closed, so the add dialog already holds the picked
            // name when OK is pressed.
            QTest::mouseClick(qobject_cast<QPushButton*>(add->GetDlgItem(ResourceId::IdOk)),
                              Qt::LeftButton);
        });
        Press(page->pptToolBar, ResourceId::CmdAddPpt);
        EXPECT_TRUE(browsed);
    }
};

TEST_F(PageAddsShow, TheLastAddedEntryIsSelectedCurrentAndInView) {
    CurrentDirectory cwd;
    std::ofstream(cwd.Path() + "/browsed.ptf") << "x";
    StoreLongLists();
    Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
    CQVPptDlg& p = MakePage();
    // Row 29 has to start below the visible part. Otherwise the added entries would be in view
    // without any scrolling and the checks would prove nothing.
    ASSERT_GT(p.PartTableList.Widget()->visualItemRect(p.PartTableList.Widget()->item(29)).top(),
              p.PartTableList.Widget()->viewport()->height())
        << "the list must be longer than it is tall";

    // One typed text holds two paths, split at the blank. They take rows 30 and 31, and the last
    // one, shortened to "./typed2.ptf", is the one to be shown.
    AddPpt("typed.ptf " + cwd.Path() + "/typed2.ptf");
    EXPECT_EQ(p.PartTableList.GetText(31), "./typed2.ptf");
    ExpectShown(p.PartTableList, 31);

    // The selection is put back to row 0 before each add, so that a check cannot pass on what the
    // add before it left behind.
    Select(p.PartTableList, 0);
    Browse("browsed.ptf");
    EXPECT_EQ(p.PartTableList.GetText(32), "./browsed.ptf");
    ExpectShown(p.PartTableList, 32);

    Select(p.PartTableList, 0);
    ASSERT_TRUE(Drop(p.PartTableList, *Files({cwd.Path() + "/dropped.ptf"})));
    EXPECT_EQ(p.PartTableList.GetText(33), "./dropped.ptf");
    ExpectShown(p.PartTableList, 33);

    // A path already listed adds nothing; the entry it repeats is shown instead.
    Select(p.PartTableList, 0);
    // Repeats "p25.ptf" in other letter case. The count stays at 34, the 30 stored entries and the
    // four added so far, and row 25 is shown instead of a new row.
    AddPpt("P25.PTF");
    EXPECT_EQ(p.PartTableList.GetCount(), 34);
    ExpectShown(p.PartTableList, 25);

    Select(p.ExcludeList, 0);
    AddExclude("NEW_EXCLUDED");
    ExpectShown(p.ExcludeList, 30);
    Select(p.IncludeList, 0);
    ASSERT_TRUE(Drop(p.IncludeList, *Text("NEW_INCLUDED")));
    ExpectShown(p.IncludeList, 30);
    Select(p.IncludeList, 0);
    // Repeats TABLE_27, so the list stays at its 30 stored names plus NEW_INCLUDED.
    AddInclude("table_27");
    EXPECT_EQ(p.IncludeList.GetCount(), 31);
    ExpectShown(p.IncludeList, 27);
}

// ---- Long entries ----

// The width a plain item view gives the entry at `index` to draw it whole.
int WholeWidth(QListWidget& widget, int index) {
    // Measures with a default delegate, not the list's own, so the expected width does not depend
    // on the drawing code under test.
    QStyledItemDelegate plain;
    QStyleOptionViewItem option;
    option.initFrom(widget.viewport());
    // initFrom took the viewport's font. Font and metrics are replaced together so that the
    // measure matches the text the list draws.
    option.font = widget.font();
    option.fontMetrics = QFontMetrics(widget.font());
    option.decorationSize = widget.iconSize();
    return plain.sizeHint(option, widget.model()->index(index, 0)).width();
}

TEST_F(PageDriver, LongEntriesScrollAndShowTheirWholeTextInTheirToolTips) {
    CurrentDirectory cwd;
    const std::string longName = "OBSOLETE_" + std::string(120, 'R') + "_END";
    // Neither this path nor "m.ptf" exists in the new current directory, so both entries carry a
    // health note. The 120 letters make the row wider than the list.
    const std::string longPath = "./missing/" + std::string(120, 'p') + ".ptf";
    Global().Directive("ppt").Values(LevelProject, {"m.ptf", longPath});
    Global().Directive("exclude_ppt").Values(LevelProject, {"SHORT", longName});
    Global().Directive("include_ppt").Values(LevelProject, {"SHORT", longName});
    CQVPptDlg& p = MakePage();
    for (ListBox* list : {&p.PartTableList, &p.ExcludeList, &p.IncludeList}) {
        QListWidget* widget = list->Widget();
        SCOPED_TRACE(widget->accessibleName().toStdString());
        QApplication::processEvents();
        const int extent = list->GetHorizontalExtent();
        EXPECT_EQ(extent, WidestWidth(*list, Entries(*list)) + 5);
        // Unless the text is wider than the viewport, the scroll bar check that follows would hold
        // without any scrolling.
        ASSERT_GT(extent, widget->viewport()->width());
        // Scrolled fully to the right, the viewport must reach the end of the extent: with an
        // extent of 900 and a viewport of 200, the maximum has to be at least 700.
        EXPECT_GE(widget->horizontalScrollBar()->maximum(), extent - widget->viewport()->width());
        // With eliding on, a long entry would be cut short with dots rather than reached by
        // scrolling.
        EXPECT_EQ(widget->textElideMode(), Qt::ElideNone);
        // The long entry's row is wide enough to draw its text whole.
        EXPECT_GE(widget->visualItemRect(widget->item(1)).width(), WholeWidth(*widget, 1));
    }

    // A long name's tool tip is the name; a short one that fits has none.
    for (ListBox* list : {&p.ExcludeList, &p.IncludeList}) {
        EXPECT_TRUE(HoverToolTip(*list->Widget(), 0).isEmpty());
        EXPECT_EQ(HoverToolTip(*list->Widget(), 1),
                  ToolTipMarkup(QString::fromStdString(longName)));
    }
    // A long path keeps its health note after its text, broken into lines as every tool tip; a
    // short one shows only its note.
    const std::string shortNote = p.PartTableList.GetNote(0);
    const std::string longNote = p.PartTableList.GetNote(1);
    ASSERT_FALSE(shortNote.empty());
    ASSERT_FALSE(longNote.empty());
    EXPECT_EQ(HoverToolTip(*p.PartTableList.Widget(), 0),
              ToolTipMarkup(QString::fromStdString(shortNote)));
    EXPECT_EQ(
        HoverToolTip(*p.PartTableList.Widget(), 1),
        ToolTipMarkup(QString::fromStdString(longPath) + "\n" + ToolTipText(longNote, kShownMost)));
}

// ---- Keyboard ----

TEST_F(PageDriver, TabFollowsTheReadingOrderThroughListsToolBarsAndOptions) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"A", "B"});
    Global().Directive("include_ppt").Values(LevelProject, {"I"});
    CQVPptDlg& p = MakePage();
    // Tab moves the focus only within an active window.
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    // Starts at the first list and notes each name before pressing Tab, so the starting widget
    // comes first in the result.
    auto walk = [&] {
        p.PartTableList.Widget()->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), p.PartTableList.Widget());
        std::vector<std::string> visited;
        // Thirteen steps go past one full round in both walks, showing that Tab wraps to the
        // start: nine stops plus four repeated without a selection, twelve stops plus one repeated
        // with it.
        for (int i = 0; i < 13; ++i) {
            // If the focus is lost the walk ends here, and the shorter result fails the comparison
            // instead of a key being sent to no widget.
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr)
                break;
            visited.push_back(focus->accessibleName().toStdString());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return visited;
    };
    // Without a selection the remove buttons are disabled, and Tab passes them by.
    EXPECT_EQ(
        walk(),
        (Strings{"Physical Part Table Files", "Add part table files", "Exclude Part Tables",
                 "Add excluded part table", "Include Part Tables", "Add included part table",
                 "Use Cell Level Physical Part Table Files", "Merge Physical Part Table Files",
                 "Perform Case Sensitive Row Match", "Physical Part Table Files",
                 "Add part table files", "Exclude Part Tables", "Add excluded part table"}));
    // A selected entry enables that list's remove button, which adds three stops to the round.
    for (ListBox* list : {&p.PartTableList, &p.ExcludeList, &p.IncludeList})
        Select(*list, 0);
    EXPECT_EQ(
        walk(),
        (Strings{"Physical Part Table Files", "Add part table files", "Remove part table file",
                 "Exclude Part Tables", "Add excluded part table", "Remove excluded part table",
                 "Include Part Tables", "Add included part table", "Remove included part table",
                 "Use Cell Level Physical Part Table Files", "Merge Physical Part Table Files",
                 "Perform Case Sensitive Row Match", "Physical Part Table Files"}));

    // A tool bar button reached by the keyboard is pressed by it.
    Select(p.ExcludeList, 0);
    // The first Tab leads from the list to its add button, the second to its remove button. Space
    // then presses that button and takes out row 0, "A".
    QTest::keyClick(p.ExcludeList.Widget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), "Remove excluded part table");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"B"});
    EXPECT_EQ(p.excludeChanged, 1);
}

// Shift+F10 and the Menu key open the context menu of the focused list, on its current entry.
TEST_F(PageDriver, ShiftF10AndTheMenuKeyOpenAListsContextMenu) {
    Global().Directive("include_ppt").Values(LevelProject, {"one", "two", "three"});
    CQVPptDlg& p = MakePage();
    QListWidget* widget = p.IncludeList.Widget();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                {"Menu", Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        // Row 2 is selected again for each key. The menu has to belong to that entry, as the
        // disabled "Move down" shows.
        p.IncludeList.SetCurSel(2);
        // Looks for the menu from the menu's own loop; gives up after a while when none opens.
        auto offered = std::make_shared<std::map<std::string, bool>>();
        // Counts the polls that found no menu: 200 of them at 5 ms apiece are about one second.
        auto tries = std::make_shared<int>(0);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll, offered, tries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The count goes up only while no menu is found. On the 200th such poll the condition
            // is false, so control goes on to stop the timer with the map left empty, and the
            // comparison below fails.
            if (menu == nullptr && ++*tries < 200)
                return;
            // Stopped before the menu is read and closed, so that no further poll runs meanwhile.
            poll.stop();
            if (menu == nullptr)
                return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    (*offered)[a->text().remove('&').toStdString()] = a->isEnabled();
            menu->close();
        });
        poll.start(5);
        // The timer has to be running already, since this call may not return until the poll has
        // closed the menu.
        QTest::keyClick(widget, k.key, k.modifiers);
        // When the key opened no menu, this keeps events going until the poll gives up, so the
        // next key starts with no timer left over.
        while (poll.isActive())
            QTest::qWait(5);
        EXPECT_EQ(*offered, (std::map<std::string, bool>{{"Add...", true},
                                                         {"Edit", true},
                                                         {"Remove", true},
                                                         {"Move up", true},
                                                         {"Move down", false},
                                                         {"Revert to inherited values", false}}));
        EXPECT_EQ(p.IncludeList.GetCurSel(), 2);
    }
    // Opening a menu and closing it without choosing a command is no change to the page.
    EXPECT_TRUE(Notices().empty());
}

// ---- What a screen reader meets ----

// An add button's press returns before its dialog opens (the dialog opens from the event loop),
// so that a press through an accessibility client does not wait for the dialog to close. The
// removes act at once.
TEST_F(PageDriver, AnAddPressReturnsBeforeItsDialogOpens) {
    CQVPptDlg& p = MakePage();
    for (int command :
         {ResourceId::CmdAddPpt, ResourceId::CmdAddExclude, ResourceId::CmdAddInclude}) {
        SCOPED_TRACE(command);
        // The page's actions are looked up by object name, "Command" followed by the number of the
        // command.
        auto* action = p.findChild<QAction*>(QStringLiteral("Command%1").arg(command));
        ASSERT_NE(action, nullptr);
        // True for just as long as trigger runs. The handler copies it, which tells a dialog
        // opened inside the press from one opened afterwards.
        bool pressing = true;
        bool opened = false;
        bool openedWhilePressing = false;
        // Armed before the press: a press that runs the dialog itself is answered, not hung.
        AnswerModal([&](QDialog& dialog) {
            opened = true;
            openedWhilePressing = pressing;
            // Cancelling adds no entry, so the three commands do not affect one another.
            dialog.reject();
        });
        action->trigger();
        pressing = false;
        // The press has returned and no dialog may be up yet.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Delivers the queued calls and no other kind of event. The dialog opens, is answered and
        // closes within this line, so its result can be checked right after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(openedWhilePressing);
    }
}

// Only the list with the focus has a current entry (a screen reader reads every list's current
// entry as focused); the others keep theirs aside with their selection and take it back with the
// focus. The focus alone makes no entry current: the list holds it until the user moves.
TEST_F(PageDriver, OnlyTheFocusedListHasACurrentEntry) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf", "b.ptf", "c.ptf"});
    Global().Directive("exclude_ppt").Values(LevelProject, {"A", "B", "C"});
    Global().Directive("include_ppt").Values(LevelProject, {"X", "Y"});
    CQVPptDlg& p = MakePage();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    // The focus is put on a check box first, so that no list has it while the selections are made.
    p.GetDlgItem(ResourceId::MergePptBox)->setFocus();
    p.PartTableList.SetCurSel(1);
    p.ExcludeList.SetCurSel(2);
    ListBox* lists[] = {&p.PartTableList, &p.ExcludeList, &p.IncludeList};
    // Reads the current row of the widget, while the other lambda reads the selection the ListBox
    // reports. Without the focus the two differ: -1 against the remembered row.
    auto currentRows = [&] {
        std::vector<int> rows;
        for (ListBox* list : lists)
            rows.push_back(list->Widget()->currentRow());
        return rows;
    };
    auto selected = [&] {
        std::vector<int> rows;
        for (ListBox* list : lists)
            rows.push_back(list->GetCurSel());
        return rows;
    };
    EXPECT_EQ(currentRows(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, -1}));

    p.PartTableList.Widget()->setFocus();
    EXPECT_EQ(currentRows(), (std::vector<int>{1, -1, -1}));
    // Moving the focus makes the first list drop its current entry and the second take back row 2,
    // with neither selection changed.
    p.ExcludeList.Widget()->setFocus();
    EXPECT_EQ(currentRows(), (std::vector<int>{-1, 2, -1}));
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, -1}));
    // The keyboard goes on from the entry taken back.
    QTest::keyClick(p.ExcludeList.Widget(), Qt::Key_Up);
    // Up went from row 2 to row 1, which shows that the restored entry is the one the keyboard
    // starts from.
    EXPECT_EQ(selected(), (std::vector<int>{1, 1, -1}));

    // This list has no selection to take back. A Qt item view may make an entry current by itself
    // on gaining the focus, and here it must not.
    p.IncludeList.Widget()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(currentRows(), (std::vector<int>{-1, -1, -1}));
    QAccessibleInterface* include = QAccessible::queryAccessibleInterface(p.IncludeList.Widget());
    ASSERT_NE(include, nullptr);
    // The list itself reports the focus while none of its entries does, so a screen reader names
    // the list first.
    EXPECT_TRUE(include->state().focused);
    for (int i = 0; i < include->childCount(); ++i)
        EXPECT_FALSE(include->child(i)->state().focused) << i;
    // With no current entry, the first Down goes to row 0 and selects it.
    QTest::keyClick(p.IncludeList.Widget(), Qt::Key_Down);
    EXPECT_EQ(currentRows(), (std::vector<int>{-1, -1, 0}));
    EXPECT_EQ(selected(), (std::vector<int>{1, 1, 0}));

    // Away from the lists, none reads a focused entry.
    p.GetDlgItem(ResourceId::MergePptBox)->setFocus();
    for (ListBox* list : lists) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list->Widget());
        ASSERT_NE(iface, nullptr);
        for (int i = 0; i < iface->childCount(); ++i)
            EXPECT_FALSE(iface->child(i)->state().focused) << i;
    }
}

// ---- Accessible names ----

TEST_F(PageDriver, EveryListBoxAndButtonHasItsOwnAccessibleName) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    std::set<QString> names;
    // Counts the widgets checked, so the test cannot pass because the search below found few or
    // none.
    int named = 0;
    // The search goes through all levels of children, which is how the buttons inside the tool
    // bars are reached.
    for (QWidget* w : p.findChildren<QWidget*>()) {
        if (!qobject_cast<QListWidget*>(w) && !qobject_cast<QAbstractButton*>(w))
            continue;
        SCOPED_TRACE(w->metaObject()->className() + std::string(" ") +
                     w->objectName().toStdString());
        EXPECT_FALSE(w->accessibleName().isEmpty());
        // Inserting into a set reports false for a name already there, so two controls sharing a
        // name fail here.
        EXPECT_TRUE(names.insert(w->accessibleName()).second)
            << "twice: " << w->accessibleName().toStdString();
        ++named;
    }
    // 3 lists, 3 boxes, OK and Cancel, 6 tool bar buttons.
    EXPECT_GE(named, 14);
    EXPECT_EQ(p.PartTableList.Widget()->accessibleName(), "Physical Part Table Files");
    auto* box = qobject_cast<QCheckBox*>(p.GetDlgItem(ResourceId::MergePptBox));
    EXPECT_EQ(box->accessibleName(), "Merge Physical Part Table Files");
}

} // namespace
