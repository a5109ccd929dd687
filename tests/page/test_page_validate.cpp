/*
 * Runs the page's ValidateEdits on batches of named directive edits and checks that a batch is
 * taken whole or refused whole. The fixture fills a store, MakePage builds the page from it, and
 * the run returns 1 with the names of changed directives or 0 with the old values back. A table of
 * rows covers single rules, and the separate tests cover state that must survive a run, such as
 * the caller's text and site-level values. Values the page should show at first have to be stored
 * before MakePage.
 */
#include "../store/directive_print.h"
#include "page_fixture.h"
#include "platform/qvcommon/directive_edits.h"
#include "store/directive_snapshot.h"

#include <QAbstractButton>
#include <cstdlib>

namespace {

using Strings = std::vector<std::string>;

// Every option starts at OFF and ppt holds one entry, so both a change and a restore can be seen.
// include_ppt and exclude_ppt are not set here, and the rows on missing directives depend on that.
class PageValidate : public PageFixture {
public:
    void SetUp() override {
        PageFixture::SetUp();
        Store().Program("TESSELLARIUM");
        for (const char* name : {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"})
            Global().Directive(name).Values(LevelProject, {"OFF"});
        Global().Directive("ppt").Values(LevelProject, {"old.ptf"});
    }

    // The size test guards the index below it, and a refusal that reports twice counts as wrong.
    bool Rejected() const {
        return hostMessages.size() == 1 && hostMessages[0].id == "PPTSTP-102" &&
               hostMessages[0].args.empty();
    }
    std::string SelectedProgram() {
        return Project().currentProgram ? Project().currentProgram->name : "";
    }
};

// edits fills the batch, result and names are what the run must return and report, and check
// examines the state afterwards. A null check leaves it at the assertions common to all rows.
struct ValidateCase {
    const char* name;
    std::function<void(DirectiveEdits&)> edits;
    int result;
    std::string names;
    std::function<void(PageValidate&)> check;
};

// Each Add is one group of values, and AddEmpty names a directive with no group. An option needs
// groups of a single word, so ON and OFF together are refused while ON given twice passes. A list
// joins its groups in order, replaces the stored entries, and may have no group at all, which
// empties it.
const ValidateCase kValidateCases[] = {
    {"option_on_accepted", [](DirectiveEdits& e) { e.Add("merge_ppt", {"on"}); }, 1, "merge_ppt",
     [](PageValidate& t) {
         EXPECT_EQ(t.Winning("merge_ppt"), Strings{"ON"});
         EXPECT_EQ(t.page->mergePpt, 1);
         EXPECT_TRUE(qobject_cast<QAbstractButton*>(t.page->GetDlgItem(24007))->isChecked());
     }},
    {"mixed_case_name_same_value_names_nothing",
     [](DirectiveEdits& e) { e.Add("Merge_PPT", {"Off"}); }, 1, "",
     [](PageValidate& t) {
         // Off equals the stored OFF and Merge_PPT finds merge_ppt, so the run succeeds but has no
         // change to name.
         EXPECT_EQ(t.Winning("merge_ppt"), Strings{"OFF"});
         EXPECT_EQ(t.Directive("merge_ppt")->changedProject, 0);
     }},
    {"two_words_in_one_option_group_rejected",
     [](DirectiveEdits& e) {
         e.Add("merge_ppt", {"ON", "OFF"});
     },
     0, "", [](PageValidate& t) { EXPECT_EQ(t.Winning("merge_ppt"), Strings{"OFF"}); }},
    {"option_yes_rejected", [](DirectiveEdits& e) { e.Add("use_library_ppt", {"yes"}); }, 0, "",
     nullptr},
    {"option_in_two_groups_accepted",
     [](DirectiveEdits& e) {
         e.Add("merge_ppt", {"ON"});
         e.Add("merge_ppt", {"ON"});
     },
     1, "merge_ppt", [](PageValidate& t) { EXPECT_EQ(t.Winning("merge_ppt"), Strings{"ON"}); }},
    {"list_groups_concatenated",
     [](DirectiveEdits& e) {
         e.Add("ppt", {"p1.ptf", "p2.ptf"});
         e.Add("ppt", {"p3.ptf"});
     },
     1, "ppt",
     [](PageValidate& t) {
         const Strings expected{"p1.ptf", "p2.ptf", "p3.ptf"};
         EXPECT_EQ(PageFixture::Entries(t.page->PartTableList), expected);
         EXPECT_EQ(t.Winning("ppt"), expected);
         EXPECT_EQ(t.page->pptChanged, 1);
     }},
    {"repeat_in_the_edit_dropped_by_the_reload",
     [](DirectiveEdits& e) {
         // Entries differing only in letter case count as one, and the first spelling is kept.
         e.Add("ppt", {"a.ptf", "A.PTF"});
     },
     1, "ppt", [](PageValidate& t) { EXPECT_EQ(t.Winning("ppt"), Strings{"a.ptf"}); }},
    {"unknown_name_after_a_list_rejects_and_restores",
     [](DirectiveEdits& e) {
         // With a valid edit ahead of the unknown name, the row shows a restore: old.ptf must be
         // back in both the store and the page's list. pptChanged still reads 1 afterwards, so
         // that flag is not put back with them.
         e.Add("ppt", {"new.ptf"});
         e.Add("not_a_ppt_directive", {"x"});
     },
     0, "",
     [](PageValidate& t) {
         EXPECT_EQ(t.Winning("ppt"), Strings{"old.ptf"});
         EXPECT_EQ(PageFixture::Entries(t.page->PartTableList), Strings{"old.ptf"});
         EXPECT_EQ(t.page->pptChanged, 1);
         EXPECT_EQ(t.Directive("not_a_ppt_directive"), nullptr);
     }},
    {"list_without_groups_is_emptied", [](DirectiveEdits& e) { e.AddEmpty("ppt"); }, 1, "ppt",
     [](PageValidate& t) {
         EXPECT_TRUE(t.Winning("ppt").empty());
         EXPECT_EQ(t.page->PartTableList.GetCount(), 0);
         EXPECT_EQ(t.page->pptChanged, 1);
     }},
    {"option_without_groups_rejected", [](DirectiveEdits& e) { e.AddEmpty("merge_ppt"); }, 0, "",
     nullptr},
    {"unknown_name_without_groups_rejected", [](DirectiveEdits& e) { e.AddEmpty("bogus"); }, 0, "",
     nullptr},
    {"missing_list_directive_created",
     [](DirectiveEdits& e) {
         e.Add("include_ppt", {"i1", "i2"});
     },
     1, "include_ppt",
     [](PageValidate& t) {
         ASSERT_NE(t.Directive("include_ppt"), nullptr);
         // The extra parentheses are needed because the preprocessor would split the braces at
         // their comma and hand EXPECT_EQ three arguments.
         EXPECT_EQ(t.Winning("include_ppt"), (Strings{"i1", "i2"}));
     }},
    {"missing_directive_created_by_a_rejected_run_stays_empty",
     [](DirectiveEdits& e) {
         e.Add("exclude_ppt", {"x"});
         e.Add("merge_ppt", {"maybe"});
     },
     0, "",
     [](PageValidate& t) {
         CSpiDirective* d = t.Directive("exclude_ppt");
         ASSERT_NE(d, nullptr);
         // The refused run leaves the new directive in the store, so it is compared with a freshly
         // constructed one to show that x did not stay in it.
         EXPECT_EQ(DirectiveSnapshot(*d),
                   DirectiveSnapshot(CSpiDirective("exclude_ppt", LevelProject)));
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const ValidateCase& c, std::ostream* os) {
    *os << c.name;
}

class PageValidateCases : public PageValidate,
                          public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(PageValidateCases, AcceptsOrRejects) {
    const ValidateCase& c = GetParam();
    CQVPptDlg& p = MakePage();
    DirectiveEdits edits;
    c.edits(edits);
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), c.result);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(Rejected(), c.result == 0);
    EXPECT_EQ(SelectedProgram(), "TESSELLARIUM");
    EXPECT_TRUE(Commands().empty());
    if (c.result == 1) {
        EXPECT_EQ(p.modified, 0u);
    }
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageValidateCases, ::testing::ValuesIn(kValidateCases),
                         RowName<ValidateCase>);

// One valid group does not save the batch: the second is refused, and mergePpt ends at the stored
// OFF. names starts as host to show that a refusal neither clears nor rewrites the caller's
// string.
TEST_F(PageValidate, RejectionKeepsModifiedAndTheCallersText) {
    CQVPptDlg& p = MakePage();
    p.modified = 1;
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"ON"});
    edits.Add("merge_ppt", {"bad"});
    std::string names = "host";
    EXPECT_EQ(p.ValidateEdits(edits, names), 0);
    EXPECT_EQ(names, "host");
    EXPECT_EQ(p.modified, 1u);
    EXPECT_EQ(p.mergePpt, 0);
}

// An empty batch still reloads the page and commits. The reload drops the typed entry and returns
// mergePpt to 0, yet exclude_ppt is named although its value is X as before, because its changed
// flag was set. merge_ppt has no such flag set here and is not named.
TEST_F(PageValidate, EmptyEditsReloadDiscardingUncommittedChangesAndCommit) {
    Global().Directive("exclude_ppt").Values(LevelProject, {"X"});
    CQVPptDlg& p = MakePage();
    p.ExcludeList.AddString("typed");
    p.excludeChanged = 1;
    p.mergePpt = 1; // shown on the page, not committed
    p.modified = 1;
    std::string names;
    EXPECT_EQ(p.ValidateEdits(DirectiveEdits{}, names), 1);
    EXPECT_EQ(names, "exclude_ppt");
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"X"});
    EXPECT_EQ(p.mergePpt, 0);
    EXPECT_EQ(Winning("exclude_ppt"), Strings{"X"});
    EXPECT_EQ(Winning("merge_ppt"), Strings{"OFF"});
    EXPECT_TRUE(hostMessages.empty());
}

// Without a store the run returns 0 silently, so even the unknown name bogus raises no message,
// unlike in the refused rows.
TEST_F(PageValidate, WithoutAStoreNothingIsTouched) {
    CQVPptDlg& p = MakePage();
    const std::string program = SelectedProgram();
    contextSlot = nullptr;
    p.modified = 1;
    DirectiveEdits edits;
    edits.Add("ppt", {"new.ptf"});
    edits.Add("bogus", {"x"});
    std::string names = "host";
    EXPECT_EQ(p.ValidateEdits(edits, names), 0);
    EXPECT_EQ(names, "host");
    EXPECT_EQ(p.modified, 1u);
    EXPECT_EQ(p.pptChanged, 0);
    EXPECT_TRUE(hostMessages.empty());
    EXPECT_EQ(SelectedProgram(), program);
    EXPECT_EQ(Winning("ppt"), Strings{"old.ptf"});
}

// Putting the saved values back through the writing operations would leave project-level copies
// of site values behind, report locked directives again and write expanded values back.
class PageValidateRollback : public PageValidate {
public:
    // The base SetUp stores OFF at project level and so has to run first. The empty project values
    // then clear it, which lets the site's OFF win and makes a project copy left by a rollback
    // visible.
    void SetUp() override {
        PageValidate::SetUp();
        Global()
            .Directive("merge_ppt", LevelSite)
            .Values(LevelProject, {})
            .Values(LevelSite, {"OFF"})
            .Winning(LevelSite);
        Global()
            .Directive("exclude_ppt", LevelSite)
            .Values(LevelSite, {"s1", "s2"})
            .Winning(LevelSite);
    }
};

TEST_F(PageValidateRollback, RejectedRunLeavesSiteLevelDirectivesExactlyAsTheyWere) {
    CQVPptDlg& p = MakePage();
    // Taken after MakePage, the snapshots hold the state the run starts from. exclude_ppt is
    // edited twice, and the state to return to is s1 and s2, not the e1 of the first edit.
    const DirectiveSnapshot merge(*Directive("merge_ppt"));
    const DirectiveSnapshot exclude(*Directive("exclude_ppt"));
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"ON"});
    edits.Add("exclude_ppt", {"e1"});
    edits.Add("EXCLUDE_PPT", {"e2"}); // the same directive again, under another spelling
    edits.Add("unknown", {"x"});
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), 0);
    EXPECT_TRUE(Rejected());
    EXPECT_EQ(DirectiveSnapshot(*Directive("merge_ppt")), merge);
    EXPECT_EQ(DirectiveSnapshot(*Directive("exclude_ppt")), exclude);
    EXPECT_EQ(Directive("merge_ppt")->winningLevel, LevelSite);
}

// The winning value would read OFF even if the run had written a project copy, so the whole
// snapshot is compared.
TEST_F(PageValidateRollback, AcceptedRunThatChangesNothingLeavesTheSiteValueAlone) {
    CQVPptDlg& p = MakePage();
    const DirectiveSnapshot merge(*Directive("merge_ppt"));
    DirectiveEdits edits;
    edits.Add("Merge_PPT", {"Off"});
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), 1);
    EXPECT_EQ(names, "");
    EXPECT_EQ(DirectiveSnapshot(*Directive("merge_ppt")), merge);
}

TEST_F(PageValidateRollback, AcceptedRunChangesOnlyWhatTheCommitWrites) {
    CQVPptDlg& p = MakePage();
    const DirectiveSnapshot merge(*Directive("merge_ppt"));
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"OFF"});
    edits.Add("exclude_ppt", {"e1", "e2"});
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), 1);
    EXPECT_EQ(names, "exclude_ppt");
    EXPECT_EQ(DirectiveSnapshot(*Directive("merge_ppt")), merge);
    CSpiDirective* exclude = Directive("exclude_ppt");
    EXPECT_EQ(exclude->winningLevel, LevelProject);
    EXPECT_EQ(exclude->Values(LevelProject).Values(), (Strings{"e1", "e2"}));
    EXPECT_EQ(exclude->Values(LevelSite).Values(), (Strings{"s1", "s2"}));
}

// refusals counts over the whole test, so a rollback through the refusing operations would push it
// above the three that applying ON causes.
TEST_F(PageValidateRollback, LockedDirectiveIsNotReportedAgainWhilePutBack) {
    Global().Directive("merge_ppt").Controls(LevelSite, {"lock"});
    CQVPptDlg& p = MakePage();
    const DirectiveSnapshot merge(*Directive("merge_ppt"));
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"ON"});
    edits.Add("unknown", {"x"});
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), 0);
    // Applying the edit reports the refused clear, the refused clear of the replacement and the
    // refused set; putting the old state back reports nothing.
    EXPECT_EQ(refusals.size(), 3u);
    EXPECT_EQ(DirectiveSnapshot(*Directive("merge_ppt")), merge);
}

// With expansion on, the page lists /h/x while the store keeps the reference. A rollback fed from
// the page's list would store /h/x, which the comparison with the raw text would catch.
TEST_F(PageValidate, StoredReferenceStaysRawAfterARunWithExpansion) {
    ::setenv("PAGE_TEST_HOME", "/h", 1);
    Global().Directive("ppt").Values(LevelProject, {"$PAGE_TEST_HOME/x"});
    Project().expandValues = 1;
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(Entries(p.PartTableList), Strings{"/h/x"});
    DirectiveEdits edits;
    edits.Add("ppt", {"y.ptf"});
    edits.Add("unknown", {"x"});
    std::string names;
    EXPECT_EQ(p.ValidateEdits(edits, names), 0);
    EXPECT_EQ(Winning("ppt"), Strings{"$PAGE_TEST_HOME/x"});
    EXPECT_EQ(Directive("ppt")->changedProject, 0);
}

} // namespace
