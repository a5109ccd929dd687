/*
 * Checks the page as a window: the controls it makes from its template, where they and the three
 * tool bars sit, how they share extra room, and what remains when a tool bar cannot be loaded. All
 * tests but the last start from MakePage, and the layout tests look widgets up by numeric control
 * id and compare them with the page's own list and tool bar members. Directive values stored
 * before MakePage appear in the lists and boxes. The last test constructs and creates the page
 * itself, because it has to act between those two steps.
 */
#include "page_fixture.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <fstream>
#include <map>
#include <optional>

namespace {

using Strings = std::vector<std::string>;

class PageWindow : public PageFixture {
public:
    // Maps through the parent chain, so it also works for a widget nested deeper than a direct
    // child; the page must be an ancestor of it.
    QRect RectInPage(QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); }
};

TEST_F(PageWindow, ControlsOfTheTemplateInOrder) {
    CQVPptDlg& p = MakePage();
    enum Kind { Check, List, Button, Label };
    struct Control {
        int id;
        Kind kind;
        const char* text;
        bool shown;
    } controls[] = {
        {24006, Check, "Use Cell Level Physical Part Table Files", true},
        {24007, Check, "Merge Physical Part Table Files", true},
        {24008, Check, "Perform Case Sensitive Row Match", true},
        {24009, List, "", true},
        {24010, List, "", true},
        {24011, List, "", true},
        {1, Button, "OK", false},
        {2, Button, "Cancel", false},
        {24001, Label, "Physical Part Table Files", true},
        {24002, Label, "Exclude Part Tables", true},
        {24004, Label, "Include Part Tables", true},
    };
    // Qt appends children as they are parented, so rising positions in this list mean the controls
    // were made in the table's order. indexOf gives -1 for a widget that is not a direct child,
    // which fails the comparison too, even for the first control, since previousIndex starts at
    // -1.
    const QObjectList children = p.children();
    qsizetype previousIndex = -1;
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        QWidget* w = p.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr);
        switch (c.kind) {
        case Check:
            ASSERT_NE(qobject_cast<QCheckBox*>(w), nullptr);
            EXPECT_EQ(qobject_cast<QCheckBox*>(w)->text().toStdString(), c.text);
            break;
        case List:
            EXPECT_NE(qobject_cast<QListWidget*>(w), nullptr);
            break;
        case Button:
            ASSERT_NE(qobject_cast<QPushButton*>(w), nullptr);
            EXPECT_EQ(qobject_cast<QPushButton*>(w)->text().toStdString(), c.text);
            // OK and Cancel exist so that their ids can be found, but they are hidden and
            // disabled.
            EXPECT_FALSE(w->isEnabled());
            break;
        case Label:
            ASSERT_NE(qobject_cast<QLabel*>(w), nullptr);
            EXPECT_EQ(qobject_cast<QLabel*>(w)->text().toStdString(), c.text);
            break;
        }
        EXPECT_EQ(w->isVisible(), c.shown);
        const qsizetype index = children.indexOf(w);
        EXPECT_GT(index, previousIndex);
        previousIndex = index;
    }
    // The three lists are the page's list objects.
    EXPECT_EQ(p.PartTableList.Widget(), p.GetDlgItem(24009));
    EXPECT_EQ(p.ExcludeList.Widget(), p.GetDlgItem(24010));
    EXPECT_EQ(p.IncludeList.Widget(), p.GetDlgItem(24011));
}

TEST_F(PageWindow, ToolBarsEndAtTheirListsTopAndRightEdges) {
    CQVPptDlg& p = MakePage();
    // The bars share one height, taken from the first list: 2 less than its top. That bar
    // therefore starts at y 2 and ends where its list begins. The assertion stops the test when
    // the list leaves no room for a bar.
    const int height = RectInPage(p.GetDlgItem(24009)).top() - 2;
    ASSERT_GT(height, 0);
    const std::pair<QToolBar*, int> bars[] = {
        {p.pptToolBar, 24009}, {p.excludeToolBar, 24010}, {p.includeToolBar, 24011}};
    for (const auto& [bar, listId] : bars) {
        SCOPED_TRACE(listId);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parentWidget(), &p);
        EXPECT_TRUE(bar->isVisible());
        const QRect list = RectInPage(p.GetDlgItem(listId));
        const QRect r = RectInPage(bar);
        EXPECT_EQ(r.width(), 60);
        EXPECT_EQ(r.height(), height);
        // Position plus size is compared because QRect::right() and bottom() name the last pixel
        // inside, one less than the edge meant here.
        EXPECT_EQ(r.x() + r.width(), list.x() + list.width());
        EXPECT_EQ(r.y() + r.height(), list.y());
        EXPECT_EQ(bar->property("controlId").toInt(), 0xE800);
    }
}

// Given more room than its template, the page gives the width and the height to its three lists,
// sharing the height between them; the options stay below them, each tool bar at its list's top
// right, the status line under the lists as wide as they are. Back at the template's size every
// control is where it was made, and the page is never smaller than that.
TEST_F(PageWindow, ALargerPageGivesTheRoomToItsLists) {
    CQVPptDlg& p = MakePage();
    const QSize least = p.size();
    EXPECT_EQ(p.minimumSize(), least);
    // The geometry of direct children is in page coordinates, so these rectangles can be compared
    // with later ones as they are. They have to be recorded before the first resize, as both the
    // growth checks and the return to the template's size measure against them.
    std::map<QWidget*, QRect> made;
    for (QWidget* child : p.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        made[child] = child->geometry();
    const int lists[] = {24009, 24010, 24011};
    const int options[] = {24006, 24007, 24008};
    const std::pair<QToolBar*, int> bars[] = {
        {p.pptToolBar, 24009}, {p.excludeToolBar, 24010}, {p.includeToolBar, 24011}};

    const struct {
        const char* name;
        QSize extra;
    } cases[] = {{"wider", {150, 0}}, {"taller", {0, 150}}, {"both", {200, 301}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.resize(least + c.extra);
        ASSERT_EQ(p.size(), least + c.extra);
        int grown = 0;
        int previousBottom = -1;
        for (int id : lists) {
            SCOPED_TRACE(id);
            QWidget* list = p.GetDlgItem(id);
            const QRect before = made[list];
            const QRect now = list->geometry();
            EXPECT_EQ(now.x(), before.x());
            EXPECT_EQ(now.width(), before.width() + c.extra.width());
            // Each list gets a third of the extra height, give or take the remainder.
            EXPECT_GE(now.height() - before.height(), c.extra.height() / 3);
            // The remainder of a division by three is at most 2. For 301 extra, each list may grow
            // by 100 to 102, and the sum after the loop must be exactly 301, so no pixel is lost
            // or given twice. With no extra height, the sum of 0 forces each growth to 0.
            EXPECT_LE(now.height() - before.height(), c.extra.height() / 3 + 2);
            EXPECT_GT(now.top(), previousBottom);
            grown += now.height() - before.height();
            previousBottom = now.bottom();
        }
        EXPECT_EQ(grown, c.extra.height());
        // previousBottom now holds the bottom of the lowest list, which the options and the status
        // line have to stay below.
        for (int id : options) {
            SCOPED_TRACE(id);
            QWidget* box = p.GetDlgItem(id);
            EXPECT_GT(box->geometry().top(), previousBottom);
            EXPECT_EQ(box->geometry(), made[box].translated(0, c.extra.height()));
        }
        for (const auto& [bar, listId] : bars) {
            SCOPED_TRACE(listId);
            const QRect list = p.GetDlgItem(listId)->geometry();
            EXPECT_EQ(bar->geometry().right(), list.right());
            EXPECT_EQ(bar->geometry().bottom() + 1, list.top());
            EXPECT_EQ(bar->size(), made[bar].size());
        }
        ASSERT_NE(p.StatusLine(), nullptr);
        EXPECT_GT(p.StatusLine()->geometry().top(), previousBottom);
        EXPECT_EQ(p.StatusLine()->geometry().right(), p.GetDlgItem(24009)->geometry().right());
    }

    p.resize(least);
    for (const auto& [child, rect] : made)
        EXPECT_EQ(child->geometry(), rect) << child->objectName().toStdString();
    // Asking for less than the minimum size makes Qt clamp the resize, so the controls must not
    // move.
    p.resize(least - QSize(50, 50));
    for (const auto& [child, rect] : made)
        EXPECT_EQ(child->geometry(), rect) << child->objectName().toStdString();
}

TEST_F(PageWindow, ToolBarButtonsCarryTheirCommandsAndToolTips) {
    CQVPptDlg& p = MakePage();
    struct Bar {
        QToolBar* bar;
        int add;
        int remove;
    } bars[] = {{p.pptToolBar, 24136, 24137},
                {p.excludeToolBar, 24138, 24139},
                {p.includeToolBar, 24140, 24141}};
    // Every button says what it does for the user; the string table's texts for the commands
    // are no such words.
    const std::map<int, std::string> toolTips{{24136, "Add part table files or directories"},
                                              {24137, "Remove the selected part table file"},
                                              {24138, "Add a part table to exclude"},
                                              {24139, "Remove the selected excluded part table"},
                                              {24140, "Add a part table to include"},
                                              {24141, "Remove the selected included part table"}};
    for (const Bar& b : bars) {
        ASSERT_NE(b.bar, nullptr);
        const QList<QAction*> actions = b.bar->actions();
        // Each bar holds two actions, add before remove, and an action carries its command id in
        // data().
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->data().toInt(), b.add);
        EXPECT_EQ(actions[1]->data().toInt(), b.remove);
        for (QAction* a : actions) {
            const int command = a->data().toInt();
            SCOPED_TRACE(command);
            EXPECT_FALSE(a->icon().isNull());
            QWidget* button = b.bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()); // not pushed into an overflow menu
            EXPECT_EQ(a->toolTip().toStdString(), toolTips.at(command));
            // A command without a text in the string table has nothing to differ from, so the
            // comparison is made only when one is found.
            if (std::optional<std::string> raw = LoadResourceString(command)) {
                EXPECT_NE(a->toolTip().toStdString(), *raw);
            }
        }
    }
}

// Filling the box and the list from the store must not pass for the user's own editing: modified
// stays 0 and no notice appears, although both differ from an empty page.
TEST_F(PageWindow, FirstLoadLeavesThePageUnmodified) {
    Global().Directive("merge_ppt").Values(LevelProject, {"ON"});
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(p.modified, 0u);
    EXPECT_EQ(p.mergePpt, 1);
    EXPECT_EQ(Entries(p.PartTableList), Strings{"a.ptf"});
    EXPECT_TRUE(Notices().empty());
}

TEST_F(PageWindow, PictureOfThePage) {
    // The listed files exist, so the picture shows no health marks.
    CurrentDirectory cwd;
    const std::vector<std::string> files{"./lib/standard.ptf", "./lib/connectors.ptf",
                                         "./tables/site_parts.ptf"};
    for (const std::string& file : files) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the page is made. The directive below gets the same relative names,
        // which resolve against the same current directory.
        std::ofstream(file) << "x";
    }
    Global().Directive("ppt").Values(LevelProject, files);
    Global().Directive("exclude_ppt").Values(LevelProject, {"OBSOLETE_RESISTORS"});
    Global().Directive("include_ppt").Values(LevelProject, {"PREFERRED_CAPS", "LOCAL_ICS"});
    Global().Directive("merge_ppt").Values(LevelProject, {"ON"});
    CQVPptDlg& p = MakePage();
    p.PartTableList.SetCurSel(0);
    const QImage image = p.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A grab is measured in device pixels: at a ratio of 2, a page of 300 by 200 gives an image of
    // 600 by 400.
    EXPECT_EQ(image.size(), p.size() * image.devicePixelRatio());
    // The tool bar buttons are drawn: the bar is not one flat colour.
    const QImage bar = p.pptToolBar->grab().toImage();
    // Compares pixels with the top left one and stops at the first that differs.
    bool varied = false;
    for (int x = 0; x < bar.width() && !varied; ++x)
        for (int y = 0; y < bar.height() && !varied; ++y)
            varied = bar.pixel(x, y) != bar.pixel(0, 0);
    EXPECT_TRUE(varied);
    ASSERT_TRUE(QDir().mkpath(PAGE_PICTURE_DIR));
    const QString file = QStringLiteral(PAGE_PICTURE_DIR "/page.png");
    ASSERT_TRUE(image.save(file, "PNG"));
    // Reading the file back shows that a complete picture was written, not just that save reported
    // success.
    EXPECT_EQ(QImage(file).size(), image.size());
}

// Takes the module's resources away as soon as the page makes its first child after the
// template's controls, that is its first tool bar: the second tool bar then cannot be loaded.
class DropResourcesAtFirstToolBar : public QObject {
public:
    explicit DropResourcesAtFirstToolBar(CQVPptDlg& page) : page_(page) {}

protected:
    // Child events reach the filter while the page is still building itself. Finding the include
    // label means that the template's controls are done, so the next child is the first tool bar.
    // dropped_ makes the removal happen once, and returning false lets the event go on to the
    // page.
    bool eventFilter(QObject*, QEvent* e) override {
        if (!dropped_ && e->type() == QEvent::ChildAdded &&
            page_.GetDlgItem(ResourceId::LabelInclude) != nullptr) {
            dropped_ = true;
            UnregisterModuleResources();
        }
        return false;
    }

private:
    CQVPptDlg& page_;
    bool dropped_ = false;
};

TEST_F(PageWindow, ToolBarThatCannotBeLoadedEndsInitialisation) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    Global().Directive("merge_ppt").Values(LevelProject, {"ON"});
    // The filter must be in place before Create builds the children, so the page is constructed
    // here by hand. The parent is shown first, as a widget does not count as visible under a
    // hidden parent.
    page = std::make_unique<CQVPptDlg>();
    DropResourcesAtFirstToolBar dropper(*page);
    page->installEventFilter(&dropper);
    parent.show();
    // Create still succeeds when initialisation stops early; the failure shows in InitResult. The
    // first bar was made before the resources went, the second fails, and the third is not
    // attempted.
    EXPECT_TRUE(page->Create(&parent));
    page->removeEventFilter(&dropper);
    EXPECT_EQ(page->InitResult(), -1);
    EXPECT_NE(page->pptToolBar, nullptr);
    EXPECT_EQ(page->excludeToolBar, nullptr);
    EXPECT_EQ(page->includeToolBar, nullptr);
    // Not loaded: empty lists, clear boxes, unmodified, and the page still shown.
    EXPECT_EQ(page->PartTableList.GetCount(), 0);
    EXPECT_EQ(page->mergePpt, 0);
    EXPECT_EQ(page->modified, 0u);
    EXPECT_TRUE(page->isVisible());
}

} // namespace
