/*
 * Checks that a page marks the settings whose changes a level file would block, and that working
 * out the marks leaves the store as it was. Each test fills the directives first and then calls
 * MakePage, which loads the page from them; later store changes are followed by LoadPage. A table
 * drives the rules for which file blocks a directive, and the remaining tests take one page
 * through clicking, committing, reloading and refreshing. Mark, label and control are checked
 * together because all three carry the lock text.
 */
#include "../store/directive_print.h"
#include "page_fixture.h"
#include "store/directive_snapshot.h"
#include "store_snapshot.h"

#include <QLabel>
#include <array>

namespace {

// Each row of kLockCases takes a different one of these, and every run looks at all six, so a mark
// on the wrong directive fails as well.
const char* const kDirectives[] = {"ppt",         "exclude_ppt",
                                   "include_ppt", "use_library_ppt",
                                   "merge_ppt",   "match_case_sensitive_ptf"};

struct LockCase {
    const char* name;
    const char* directive;
    int32_t winning;
    // Indexed by level: installation, site, project, user. The row "userLevelLockedByProject" thus
    // opens the user level in slot 0 and locks it in slot 2.
    std::array<std::vector<std::string>, 4> controls;
    const char* toolTip; // empty: no mark
};

// A site lock marks the directive even when the site's own values win, while a project lock does
// not when the project's win. User values need "allow_user_cpm" from installation or site: in slot
// 2 it does not count, and in slot 1 it does. Control words match in any case, as "LOCK" shows.
const LockCase kLockCases[] = {
    {"lockedAtInstallation",
     "merge_ppt",
     LevelProject,
     {{{"lock"}, {}, {}, {}}},
     "Locked by zel.cpm: changes here cannot be saved"},
    {"lockedAtSiteInForceAtSite",
     "ppt",
     LevelSite,
     {{{}, {"LOCK"}, {}, {}}},
     "Locked by site.cpm: changes here cannot be saved"},
    {"userLevelNotOpened",
     "use_library_ppt",
     LevelUser,
     {{{}, {}, {"allow_user_cpm"}, {}}},
     "Kept in user.cpm, which neither zel.cpm nor site.cpm opens with \"allow_user_cpm\": "
     "changes here cannot be saved"},
    {"userLevelLockedByProject",
     "include_ppt",
     LevelUser,
     {{{"allow_user_cpm"}, {}, {"lock"}, {}}},
     "Locked by board.cpm: changes here cannot be saved"},
    {"userLevelOpenedBySite",
     "exclude_ppt",
     LevelUser,
     {{{}, {"allow_user_cpm"}, {}, {"lock"}}},
     ""},
    {"lockAtItsOwnLevelOnly",
     "match_case_sensitive_ptf",
     LevelProject,
     {{{}, {}, {"lock"}, {}}},
     ""},
};

// GoogleTest finds this overload by argument type and prints the row's name on failure instead of
// its raw bytes.
void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class PageLocks : public PageFixture, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PageLocks, MarkAndToolTipNameTheLevelFileWithoutTouchingTheStore) {
    const LockCase& c = GetParam();
    // The project file's name appears in the tooltip text, so the row locked by the project
    // expects "board.cpm".
    Project().projectFileName = "board.cpm";
    for (const char* name : kDirectives)
        Global().Directive(name).Values(LevelProject, {"OFF"});
    DirectiveBuilder d = Global().Directive(c.directive).Winning(c.winning);
    for (int32_t level = 0; level < 4; ++level)
        d.Values(level, {"v" + std::to_string(level)}).Controls(level, c.controls[level]);

    CQVPptDlg& p = MakePage();
    // The whole load, marks included, recorded no lock.
    for (const char* name : kDirectives)
        EXPECT_EQ(Directive(name)->lockLevel, -1) << name;

    for (const char* name : kDirectives) {
        SCOPED_TRACE(name);
        QLabel* mark = p.LockMark(name);
        ASSERT_NE(mark, nullptr);
        // Comparing through std::string compares characters, not pointers. A row with an empty
        // tooltip expects no mark on any of the six.
        const bool expected = name == std::string(c.directive) && *c.toolTip != '\0';
        // Qt reports a widget visible only while its ancestors are shown too, so this also needs
        // the page itself to be showing.
        EXPECT_EQ(mark->isVisible(), expected);
        if (!expected) {
            EXPECT_TRUE(mark->toolTip().isEmpty());
            continue;
        }
        EXPECT_EQ(mark->accessibleDescription().toStdString(), c.toolTip);
        // The description holds plain text but the tooltip holds it HTML-escaped: the quotes
        // around "allow_user_cpm" become &quot; there.
        EXPECT_TRUE(mark->toolTip().contains(QString(c.toolTip).toHtmlEscaped()));
        EXPECT_FALSE(mark->pixmap().isNull());
        // Beside its control, inside the page.
        EXPECT_TRUE(p.rect().contains(mark->geometry()));
    }

    // Asking again, alone, changes nothing that the load left.
    Directive(c.directive)->lockLevel = -1;
    // Taken after the reset to -1, so the comparison starts with no lock recorded for this
    // directive.
    const StoreSnapshot before(Project());
    p.RefreshLockMarks();
    StoreSnapshot(Project()).ExpectSame(before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageLocks, ::testing::ValuesIn(kLockCases), RowName<LockCase>);

TEST_F(PageDriver, ALockedOptionStaysUsableAndItsCommitIsRefusedAsBefore) {
    Global()
        .Directive("merge_ppt")
        .Values(LevelSite, {"OFF"})
        .Controls(LevelSite, {"lock"})
        .Winning(LevelSite);
    CQVPptDlg& p = MakePage();
    ASSERT_TRUE(p.LockMark("merge_ppt")->isVisible());
    auto* box = qobject_cast<QCheckBox*>(p.GetDlgItem(ResourceId::MergePptBox));
    ASSERT_TRUE(box->isEnabled());
    EXPECT_EQ(box->accessibleDescription().toStdString(),
              "Values from site.cpm (site level)\n"
              "Locked by site.cpm: changes here cannot be saved");
    // "OFF" loaded as 0, so one click gives 1; the store must still hold "OFF" after the refused
    // commit.
    Click(ResourceId::MergePptBox);
    EXPECT_EQ(p.mergePpt, 1);
    std::string names;
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_EQ(Winning("merge_ppt"), std::vector<std::string>{"OFF"});
    // The write recorded its lock as before; the marks never do.
    EXPECT_EQ(Directive("merge_ppt")->lockLevel, LevelSite);
}

TEST_F(PageDriver, MarksFollowTheStoreWhenThePageLoads) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    EXPECT_FALSE(p.LockMark("ppt")->isVisible());
    Global().Directive("ppt").Controls(LevelInstall, {"lock"});
    p.LoadPage();
    EXPECT_TRUE(p.LockMark("ppt")->isVisible());
    QWidget* label = p.GetDlgItem(ResourceId::LabelPpt);
    EXPECT_EQ(p.PartTableList.Widget()->accessibleDescription().toStdString(),
              "Values from <project>.cpm (project level)\n"
              "Locked by zel.cpm: changes here cannot be saved");
    EXPECT_TRUE(label->toolTip().contains("Locked by zel.cpm"));
    // An empty control list takes the lock away again, and the reload must then hide the mark.
    Global().Directive("ppt").Controls(LevelInstall, {});
    p.LoadPage();
    EXPECT_FALSE(p.LockMark("ppt")->isVisible());
    // The lock is gone from the label; where the values come from stays.
    EXPECT_FALSE(label->toolTip().contains("Locked"));
    EXPECT_EQ(p.PartTableList.Widget()->accessibleDescription().toStdString(),
              "Values from <project>.cpm (project level)");
}

// A refresh with nothing new in the store sends the widgets nothing, and still puts back a
// text changed elsewhere.
TEST_F(PageDriver, AnUnchangedStoreLeavesTheMarksAloneAndARefreshPutsBackTheirTexts) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"}).Controls(LevelInstall, {"lock"});
    CQVPptDlg& p = MakePage();
    QLabel* mark = p.LockMark("ppt");
    QWidget* label = p.GetDlgItem(ResourceId::LabelPpt);
    QWidget* list = p.PartTableList.Widget();
    const QString markTip = mark->toolTip();
    const QString labelTip = label->toolTip();
    const QString told = list->accessibleDescription();
    ASSERT_TRUE(mark->isVisible());

    // Counts tooltip changes, shows and hides; returning false passes each event on to its widget.
    // A changed accessible description sends none of these, so it is compared by text at the end.
    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            changes += e->type() == QEvent::ToolTipChange || e->type() == QEvent::Show ||
                       e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    // The cast gives the braced list a single element type; QLabel* beside QWidget* would not
    // deduce.
    for (QWidget* w : {static_cast<QWidget*>(mark), label, list})
        w->installEventFilter(&counter);
    p.RefreshLockMarks();
    p.LoadPage();
    EXPECT_EQ(counter.changes, 0);

    // The store stays the same while the widgets' texts change, so a refresh that skipped its work
    // on an unchanged store alone would fail here.
    mark->setToolTip(QString());
    label->setToolTip(QStringLiteral("other"));
    list->setAccessibleDescription(QString());
    p.RefreshLockMarks();
    EXPECT_EQ(mark->toolTip(), markTip);
    EXPECT_EQ(label->toolTip(), labelTip);
    EXPECT_EQ(list->accessibleDescription(), told);
    EXPECT_TRUE(mark->isVisible());
}

TEST_F(PageDriver, ALevelFileNameThatLooksLikeMarkupIsShownAsText) {
    Project().projectFileName = "<b>board</b>.cpm";
    // The installation opens the user level and the project locks it, which brings the project's
    // file name into the tooltip.
    Global()
        .Directive("ppt", LevelUser)
        .Controls(LevelInstall, {"allow_user_cpm"})
        .Controls(LevelProject, {"lock"});
    CQVPptDlg& p = MakePage();
    const QString tip = p.LockMark("ppt")->toolTip();
    EXPECT_TRUE(ShownToolTip(tip).contains("<b>board</b>.cpm")) << tip.toStdString();
    // Searches the raw tooltip, so even a bold tag around other text would fail.
    EXPECT_FALSE(tip.contains("<b>"));
}

} // namespace
