// The lists' context menu, opened on the real list widgets and answered by clicking its actions:
// Edit, Move up and Move down, and Revert to inherited values, each checked in the list, in the
// page's change state and in the store after the commit.

#include "page_fixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <cstdlib>
#include <map>

namespace {

using Strings = std::vector<std::string>;
using Offered = std::map<std::string, bool>;

struct ListCase {
    const char* name;
    const char* directive;
    ListBox CQVPptDlg::*list;
    int32_t CQVPptDlg::*mark;
};
const ListCase kLists[] = {
    {"partTableFiles", "ppt", &CQVPptDlg::PartTableList, &CQVPptDlg::pptChanged},
    {"exclude", "exclude_ppt", &CQVPptDlg::ExcludeList, &CQVPptDlg::excludeChanged},
    {"include", "include_ppt", &CQVPptDlg::IncludeList, &CQVPptDlg::includeChanged},
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

const char kRevert[] = "Revert to inherited values";

class ContextMenu : public EntryEditing {
public:
    void SetUp() override {
        EntryEditing::SetUp();
        // Keeps the exclusion warning out of the way; the options as the page leaves them, so
        // that a commit names only the lists.
        Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
        Global().Directive("match_case_sensitive_ptf").Values(LevelProject, {"OFF"});
        Global().Directive("merge_ppt").Values(LevelProject, {"OFF"});
    }

    // Opens the context menu of `list` with the pointer on entry `row`, notes what it offers
    // (texts without their mnemonic marks) and clicks the action `choose`, or closes the menu
    // when `choose` is empty or not offered enabled.
    Offered OpenMenu(ListBox& list, int row, const std::string& choose = {}) {
        QListWidget* widget = list.Widget();
        auto offered = std::make_shared<Offered>();
        auto tries = std::make_shared<int>(0);
        auto shown = std::make_shared<bool>(false);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll, offered, tries, shown, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr && ++*tries < 400)
                return;
            poll.stop();
            if (menu == nullptr)
                return;
            *shown = true;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const std::string text = a->text().remove('&').toStdString();
                (*offered)[text] = a->isEnabled();
                if (text == choose && a->isEnabled())
                    chosen = a;
            }
            if (chosen != nullptr)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        poll.start(5);
        widget->scrollToItem(widget->item(row));
        const QPoint at = widget->visualItemRect(widget->item(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->viewport()->mapToGlobal(at));
        QApplication::sendEvent(widget->viewport(), &event);
        poll.stop();
        EXPECT_TRUE(*shown) << "no context menu opened";
        QApplication::processEvents();
        return *offered;
    }

    // The last words of the one setOptions command sent, `count` of them.
    std::vector<std::string> LastWords(std::size_t count) const {
        const auto commands = Commands();
        if (commands.size() != 1 || commands[0].words.size() < count)
            return {};
        const std::vector<std::string>& words = commands[0].words;
        return {words.end() - static_cast<std::ptrdiff_t>(count), words.end()};
    }
};

class ContextMenuEachList : public ContextMenu, public ::testing::WithParamInterface<ListCase> {
public:
    ListBox& List() { return (*page).*(GetParam().list); }
    int32_t Mark() { return (*page).*(GetParam().mark); }
};

// Edit opens the in-place editor on the entry under the pointer holding the entry as written,
// the reference rather than its expansion; the edited text is a change that the commit writes.
TEST_P(ContextMenuEachList, EditEditsTheEntryAsWritten) {
    ::setenv("PAGE_MENU_TABLE", "EXPANDED", 1);
    Project().expandValues = 1;
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "$PAGE_MENU_TABLE/two"});
    MakePage();
    ListBox& list = List();
    ASSERT_EQ(Entries(list), (Strings{"one", "EXPANDED/two"}));

    const Offered offered = OpenMenu(list, 1, "Edit");
    EXPECT_TRUE(offered.at("Edit"));
    QLineEdit* editor = EditorOf(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "$PAGE_MENU_TABLE/two");
    EXPECT_EQ(page->modified, 0u);
    Type(list, "$PAGE_MENU_TABLE/zwei");
    EXPECT_EQ(Entries(list), (Strings{"one", "EXPANDED/zwei"}));
    EXPECT_EQ(list.GetStoredText(1), "$PAGE_MENU_TABLE/zwei");
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(page->modified, 1u);

    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"one", "$PAGE_MENU_TABLE/zwei"}));
    ::unsetenv("PAGE_MENU_TABLE");
}

// Move up and Move down move the entry under the pointer and keep it selected, a change like any
// other that the commit writes in the new order; each is disabled at the end it would pass.
TEST_P(ContextMenuEachList, MoveUpAndDownReorderTheEntries) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two", "three"});
    MakePage();
    ListBox& list = List();

    Offered offered = OpenMenu(list, 0);
    EXPECT_FALSE(offered.at("Move up"));
    EXPECT_TRUE(offered.at("Move down"));
    offered = OpenMenu(list, 2);
    EXPECT_TRUE(offered.at("Move up"));
    EXPECT_FALSE(offered.at("Move down"));
    EXPECT_TRUE(Notices().empty());

    OpenMenu(list, 0, "Move down");
    EXPECT_EQ(Entries(list), (Strings{"two", "one", "three"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(page->modified, 1u);

    OpenMenu(list, 2, "Move up");
    EXPECT_EQ(Entries(list), (Strings{"two", "three", "one"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    ExpectNotices(2);

    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"two", "three", "one"}));
    EXPECT_EQ(names, GetParam().directive);
}

// Revert shows the values the level below gives, expanded as a load shows them, at once; the
// store changes only at the commit, which empties the project level, puts the site level in
// force and marks the project level for the save to take the directive out of its file. The
// command carries the values now in force, as written.
TEST_P(ContextMenuEachList, RevertShowsTheInheritedValuesAndTheCommitLeavesThem) {
    ::setenv("PAGE_MENU_TABLE", "EXPANDED", 1);
    Project().expandValues = 1;
    Global()
        .Directive(GetParam().directive)
        .Values(LevelSite, {"$PAGE_MENU_TABLE/site", "second"})
        .Values(LevelProject, {"mine"});
    MakePage();
    ListBox& list = List();

    const Offered offered = OpenMenu(list, 0, kRevert);
    EXPECT_TRUE(offered.at(kRevert));
    EXPECT_EQ(Entries(list), (Strings{"EXPANDED/site", "second"}));
    EXPECT_EQ(list.GetStoredText(0), "$PAGE_MENU_TABLE/site");
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(page->modified, 1u);
    // Nothing reaches the store before the commit.
    CSpiDirective* d = Directive(GetParam().directive);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->winningLevel, LevelProject);
    EXPECT_EQ(d->Values(LevelProject).Values(), Strings{"mine"});
    EXPECT_EQ(d->changedProject, 0);

    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(names, GetParam().directive);
    EXPECT_EQ(d->winningLevel, LevelSite);
    EXPECT_TRUE(d->Values(LevelProject).IsEmpty());
    EXPECT_EQ(d->changedProject, 1);
    EXPECT_EQ(d->hostFlags[LevelProject], 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"$PAGE_MENU_TABLE/site", "second"}));
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(LastWords(3), (Strings{std::string("-") + GetParam().directive,
                                     "$PAGE_MENU_TABLE/site", "second"}));
    EXPECT_EQ(Entries(list), (Strings{"EXPANDED/site", "second"}));
    // In force from below, the directive has nothing more to revert.
    EXPECT_FALSE(OpenMenu(list, 0).at(kRevert));
    ::unsetenv("PAGE_MENU_TABLE");
}

INSTANTIATE_TEST_SUITE_P(Lists, ContextMenuEachList, ::testing::ValuesIn(kLists),
                         RowName<ListCase>);

// When Revert is offered: only where a lower level gives the directive, the level written at
// gives it (or the page changed it), and the lock rules let a write there through.
struct OfferCase {
    const char* name;
    std::function<void(ProgramBuilder&)> build;
    bool changeFirst; // the page changes the list before the menu opens
    bool offered;
};
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}
const OfferCase kOffers[] = {
    {"siteGivesValues",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt").Values(LevelSite, {"S"}).Values(LevelProject, {"P"});
     },
     false, true},
    {"nothingBelow",
     [](ProgramBuilder& p) { p.Directive("include_ppt").Values(LevelProject, {"P"}); }, false,
     false},
    // The loader marks an empty list a file gives in the host word.
    {"installGivesAnEmptyList",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt").Values(LevelProject, {"P"}).Get().hostWord =
             (1 << LevelInstall) | (1 << LevelProject);
     },
     false, true},
    {"emptyBelowNotGiven",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt").Values(LevelProject, {"P"}).Get().hostWord = 1 << LevelProject;
     },
     false, false},
    {"inForceFromBelowAlready",
     [](ProgramBuilder& p) { p.Directive("include_ppt", LevelSite).Values(LevelSite, {"S"}); },
     false, false},
    {"inForceFromBelowChangedOnThePage",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt", LevelSite).Values(LevelSite, {"S", "T"});
     },
     true, true},
    {"lockedBySite",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt")
             .Values(LevelSite, {"S"})
             .Controls(LevelSite, {"lock"})
             .Values(LevelProject, {"P"});
     },
     false, false},
    {"userLevelClosed",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt", LevelUser).Values(LevelProject, {"P"}).Values(LevelUser, {"U"});
     },
     false, false},
    {"userLevelOpen",
     [](ProgramBuilder& p) {
         p.Directive("include_ppt", LevelUser)
             .Controls(LevelSite, {"allow_user_cpm"})
             .Values(LevelProject, {"P"})
             .Values(LevelUser, {"U"});
     },
     false, true},
};

class RevertOffer : public ContextMenu, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(RevertOffer, FollowsTheLevelsAndTheLocks) {
    ProgramBuilder program = Global();
    GetParam().build(program);
    CQVPptDlg& p = MakePage();
    if (GetParam().changeFirst) {
        OpenMenu(p.IncludeList, 0, "Move down");
        ASSERT_EQ(p.includeChanged, 1);
    }
    EXPECT_EQ(OpenMenu(p.IncludeList, 0).at(kRevert), GetParam().offered);
    EXPECT_EQ(p.CanRevert(p.IncludeList), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Cases, RevertOffer, ::testing::ValuesIn(kOffers), RowName<OfferCase>);

// A revert at the user level takes the directive out of the user's file: the project's values
// come in force, and the user level is marked.
TEST_F(ContextMenu, RevertAtTheUserLevelBringsTheProjectsValues) {
    Global()
        .Directive("include_ppt", LevelUser)
        .Controls(LevelSite, {"allow_user_cpm"})
        .Values(LevelProject, {"P"})
        .Values(LevelUser, {"U"});
    CQVPptDlg& p = MakePage();
    OpenMenu(p.IncludeList, 0, kRevert);
    EXPECT_EQ(Entries(p.IncludeList), Strings{"P"});
    std::string names;
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    CSpiDirective* d = Directive("include_ppt");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->winningLevel, LevelProject);
    EXPECT_TRUE(d->Values(LevelUser).IsEmpty());
    EXPECT_EQ(d->Values(LevelProject).Values(), Strings{"P"});
    EXPECT_EQ(d->hostFlags[LevelUser], 1);
    EXPECT_EQ(d->hostFlags[LevelProject], 0);
    EXPECT_EQ(d->changedUser, 1);
}

// A lock that comes after the revert refuses it at the commit with the store's usual report of a
// refused clear, and the project's values stay in force, unmarked for removal.
TEST_F(ContextMenu, ARevertThatTheLocksRefuseIsReportedAndChangesNothing) {
    Global().Directive("include_ppt").Values(LevelSite, {"S"}).Values(LevelProject, {"P"});
    CQVPptDlg& p = MakePage();
    OpenMenu(p.IncludeList, 0, kRevert);
    ASSERT_EQ(Entries(p.IncludeList), Strings{"S"});
    Global().Directive("include_ppt").Controls(LevelSite, {"lock"});

    std::string names;
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    ASSERT_EQ(refusals.size(), 1u);
    CSpiDirective* d = Directive("include_ppt");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->winningLevel, LevelProject);
    EXPECT_EQ(d->Values(LevelProject).Values(), Strings{"P"});
    EXPECT_EQ(d->hostFlags[LevelProject], 0);
}

// A list changed after its revert is written as any changed list: the level gives the new values
// and nothing is removed.
TEST_F(ContextMenu, AChangeAfterTheRevertIsWrittenAsUsual) {
    Global().Directive("include_ppt").Values(LevelSite, {"S1", "S2"}).Values(LevelProject, {"P"});
    CQVPptDlg& p = MakePage();
    OpenMenu(p.IncludeList, 0, kRevert);
    OpenMenu(p.IncludeList, 0, "Move down");
    ASSERT_EQ(Entries(p.IncludeList), (Strings{"S2", "S1"}));

    std::string names;
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    CSpiDirective* d = Directive("include_ppt");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->winningLevel, LevelProject);
    EXPECT_EQ(d->Values(LevelProject).Values(), (Strings{"S2", "S1"}));
    EXPECT_EQ(d->hostFlags[LevelProject], 0);

    // Reverted and committed, then written again before any save: the write wins.
    OpenMenu(p.IncludeList, 0, kRevert);
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    ASSERT_EQ(d->hostFlags[LevelProject], 1);
    OpenMenu(p.IncludeList, 0, "Move down");
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(d->winningLevel, LevelProject);
    EXPECT_EQ(d->Values(LevelProject).Values(), (Strings{"S2", "S1"}));
    EXPECT_EQ(d->hostFlags[LevelProject], 0);
}

} // namespace
