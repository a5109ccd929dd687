#include "page/tool_tip.h"
#include "page_fixture.h"
#include "platform/qvcommon/directive_edits.h"
#include "store_snapshot.h"

#include <QLabel>

namespace {

// The control that tells a directive's origin: its list's label or its option's box.
QWidget* ControlOf(CQVPptDlg& page, const std::string& directive) {
    for (const PageList& row : CQVPptDlg::Lists())
        if (directive == row.directive)
            return page.GetDlgItem(row.labelId);
    for (const PageOption& option : CQVPptDlg::Options())
        if (directive == option.directive)
            return page.GetDlgItem(option.boxId);
    return nullptr;
}

class PageOrigin : public PageDriver {
public:
    // What the control tells a screen reader (and a label's list too), after checking that its
    // tool tip shows the same text, as text.
    std::string Told(const std::string& directive) {
        QWidget* control = ControlOf(*page, directive);
        if (control == nullptr) {
            ADD_FAILURE() << "no control for " << directive;
            return {};
        }
        const QString told = control->accessibleDescription();
        EXPECT_EQ(control->toolTip().toStdString(), ToolTipMarkup(told).toStdString()) << directive;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_NE(label->buddy(), nullptr) << directive;
            if (label->buddy() != nullptr) {
                EXPECT_EQ(label->buddy()->accessibleDescription(), told) << directive;
            }
        }
        return told.toStdString();
    }
};

// One directive won at each level, one given nowhere, one with control words alone; the level
// files named as the store names them.
TEST_F(PageOrigin, EachControlNamesTheLevelFileItsValuesComeFrom) {
    Project().projectFileName = "board.cpm";
    Global().Directive("ppt", LevelInstall).Values(LevelInstall, {"std.ptf"});
    Global()
        .Directive("exclude_ppt", LevelSite)
        .Values(LevelInstall, {"OLD"})
        .Values(LevelSite, {"SITE_X"});
    Global()
        .Directive("include_ppt", LevelProject)
        .Values(LevelSite, {"S"})
        .Values(LevelProject, {"P"});
    Global()
        .Directive("use_library_ppt", LevelUser)
        .Values(LevelProject, {"OFF"})
        .Values(LevelUser, {"ON"})
        .Controls(LevelInstall, {"allow_user_cpm"});
    Global().Directive("match_case_sensitive_ptf").Controls(LevelSite, {"allow_user_cpm"});
    // "merge_ppt" is in no level file.
    CQVPptDlg& p = MakePage();

    const struct {
        const char* directive;
        const char* told;
    } kExpected[] = {
        {"ppt", "Values from zel.cpm (installation level)"},
        {"exclude_ppt", "Values from site.cpm (site level)"},
        {"include_ppt", "Values from board.cpm (project level)"},
        {"use_library_ppt", "Values from user.cpm (user level)"},
        {"merge_ppt", "Values not set at any level"},
        {"match_case_sensitive_ptf", "Values not set at any level"},
    };
    for (const auto& e : kExpected)
        EXPECT_EQ(Told(e.directive), e.told) << e.directive;

    // Asking again changes nothing in the store, and the answers stay.
    const StoreSnapshot before(Project());
    p.RefreshLockMarks();
    StoreSnapshot(Project()).ExpectSame(before);
    for (const auto& e : kExpected)
        EXPECT_EQ(Told(e.directive), e.told) << e.directive;
    EXPECT_EQ(Directive("merge_ppt"), nullptr);
}

TEST_F(PageOrigin, TheOriginSitsBeforeTheLockOnALockedControl) {
    Global()
        .Directive("merge_ppt", LevelSite)
        .Values(LevelSite, {"OFF"})
        .Controls(LevelSite, {"lock"});
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(Told("merge_ppt"), "Values from site.cpm (site level)\n"
                                 "Locked by site.cpm: changes here cannot be saved");
    // The mark itself tells the lock alone.
    EXPECT_EQ(p.LockMark("merge_ppt")->accessibleDescription().toStdString(),
              "Locked by site.cpm: changes here cannot be saved");
}

// A commit moves the values of an edited list from the site to the project; the label follows
// at once, as it does after a validation that puts a value where there was none.
TEST_F(PageOrigin, TheOriginFollowsACommitAndAValidation) {
    Project().projectFileName = "board.cpm";
    Global().Directive("exclude_ppt", LevelSite).Values(LevelSite, {"SITE_X"});
    Global().Directive("ppt", LevelProject).Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    ASSERT_EQ(Told("exclude_ppt"), "Values from site.cpm (site level)");
    AddExclude("MINE");
    // Editing alone writes nothing, so the values still come from the site.
    EXPECT_EQ(Told("exclude_ppt"), "Values from site.cpm (site level)");
    std::string names;
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(Told("exclude_ppt"), "Values from board.cpm (project level)");

    ASSERT_EQ(Told("include_ppt"), "Values not set at any level");
    DirectiveEdits edits;
    edits.Add("include_ppt", {"INC"});
    ASSERT_EQ(p.ValidateEdits(edits, names), 1);
    EXPECT_EQ(Told("include_ppt"), "Values from board.cpm (project level)");
}

TEST_F(PageOrigin, ALevelFileNameThatLooksLikeMarkupIsToldAsText) {
    Project().projectFileName = "<i>board</i>.cpm";
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    MakePage();
    EXPECT_EQ(Told("ppt"), "Values from <i>board</i>.cpm (project level)");
}

} // namespace
