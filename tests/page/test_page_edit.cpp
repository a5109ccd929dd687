#include "page/tool_tip.h"
#include "page_fixture.h"
#include "platform/zelcommon/zel_common.h"

#include <QLineEdit>
#include <QToolTip>
#include <cstdlib>
#include <fstream>

namespace {

using Strings = std::vector<std::string>;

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

class EntryEditingEachList : public EntryEditing, public ::testing::WithParamInterface<ListCase> {
public:
    ListBox& List() { return (*page).*(GetParam().list); }
    int32_t Mark() { return (*page).*(GetParam().mark); }
    void SetUp() override {
        EntryEditing::SetUp();
        // Keeps the exclusion warning out of the way: a part table file is listed.
        Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
    }
};

// F2 opens the editor on the selected entry holding its text; Return puts the new text in the
// entry's place, keeps it selected, and counts as a change: notice, mark, `modified`.
TEST_P(EntryEditingEachList, F2AndReturnReplaceTheEntryAsAChange) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two", "three"});
    MakePage();
    ListBox& list = List();
    PressF2(list, 1);
    QLineEdit* editor = EditorOf(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "two");
    EXPECT_TRUE(editor->hasFocus());
    Type(list, "zwei");
    EXPECT_EQ(EditorOf(list), nullptr);
    EXPECT_EQ(Entries(list), (Strings{"one", "zwei", "three"}));
    EXPECT_TRUE(list.Contains("ZWEI"));
    EXPECT_FALSE(list.Contains("two"));
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_TRUE(list.Widget()->hasFocus());
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
    EXPECT_EQ(page->modified, 1u);
    const PageList* row = page->RowOf(list);
    ASSERT_NE(row, nullptr);
    EXPECT_GE((*page).*(row->width), list.TextWidth("zwei"));

    // The commit writes the edited list.
    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"one", "zwei", "three"}));
}

// Escape cancels, after any typing; an edit ended with the text as it was, or emptied, touches
// nothing: the same item stays, nothing is sent, no mark.
TEST_P(EntryEditingEachList, EscapeAnUnchangedTextOrAnEmptiedOneChangeNothing) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two"});
    MakePage();
    ListBox& list = List();
    QListWidgetItem* first = Item(list, 0);

    DoubleClick(list, 0);
    ASSERT_NE(EditorOf(list), nullptr);
    EXPECT_EQ(EditorOf(list)->text(), "one");
    Type(list, "other", Qt::Key_Escape);
    EXPECT_EQ(EditorOf(list), nullptr);

    DoubleClick(list, 0);
    Type(list, "one");
    PressF2(list, 0);
    Type(list, "   ");

    EXPECT_EQ(Entries(list), (Strings{"one", "two"}));
    EXPECT_EQ(Item(list, 0), first);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Mark(), 0);
    EXPECT_EQ(page->modified, 0u);
    EXPECT_TRUE(hostMessages.empty());
}

// Another entry's text (letter case ignored) is refused with a short note beside the entry; the
// entry's own text in another case is a change like any other.
TEST_P(EntryEditingEachList, ADuplicateOfAnotherEntryIsRefusedWithANote) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one", "two"});
    MakePage();
    ListBox& list = List();
    QListWidgetItem* second = Item(list, 1);
    PressF2(list, 1);
    Type(list, "ONE");
    EXPECT_EQ(Entries(list), (Strings{"one", "two"}));
    EXPECT_EQ(Item(list, 1), second);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Mark(), 0);
    EXPECT_EQ(QToolTip::text().toStdString(), "Already in the list: not changed");

    PressF2(list, 1);
    Type(list, "TWO");
    EXPECT_EQ(Entries(list), (Strings{"one", "TWO"}));
    ExpectNotices(1);
    EXPECT_EQ(Mark(), 1);
}

// Leaving the editor keeps what was typed, as the view's own editors do.
TEST_P(EntryEditingEachList, LeavingTheEditorEndsTheEdit) {
    Global().Directive(GetParam().directive).Values(LevelProject, {"one"});
    MakePage();
    ListBox& list = List();
    DoubleClick(list, 0);
    QLineEdit* editor = EditorOf(list);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "x");
    page->GetDlgItem(ResourceId::MergePptBox)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(EditorOf(list), nullptr);
    EXPECT_EQ(Entries(list), (Strings{"x"}));
    ExpectNotices(1);
}

INSTANTIATE_TEST_SUITE_P(Lists, EntryEditingEachList, ::testing::ValuesIn(kLists),
                         RowName<ListCase>);

// A part table file goes through the add command's rules: made relative to the current
// directory, forward slashes, and its health mark follows the new path.
TEST_F(EntryEditing, APartTableFileIsMadeRelativeWithSlashesAndMarkedAgain) {
    CurrentDirectory cwd;
    std::filesystem::create_directories(cwd.Path() + "/lib");
    std::ofstream(cwd.Path() + "/lib/here.ptf") << "x";
    Global().Directive("ppt").Values(LevelProject, {"./lib/here.ptf", "b.ptf"});
    CQVPptDlg& p = MakePage();
    ListBox& list = p.PartTableList;
    ASSERT_FALSE(list.HasIcon(0));

    PressF2(list, 0);
    Type(list, cwd.Path() + "/lib/gone.ptf");
    EXPECT_EQ(Entries(list), (Strings{"./lib/gone.ptf", "b.ptf"}));
    EXPECT_TRUE(list.HasIcon(0));
    EXPECT_NE(list.GetNote(0).find("gone.ptf"), std::string::npos) << list.GetNote(0);

    PressF2(list, 0);
    Type(list, "./lib\\here.ptf");
    EXPECT_EQ(Entries(list), (Strings{"./lib/here.ptf", "b.ptf"}));
    EXPECT_FALSE(list.HasIcon(0));

    // The entry's own path typed whole is the entry as it is: the item stays untouched. Typed on
    // another entry, it is a duplicate.
    QListWidgetItem* first = Item(list, 0);
    PressF2(list, 0);
    Type(list, cwd.Path() + "/lib/here.ptf");
    EXPECT_EQ(Item(list, 0), first);
    EXPECT_TRUE(QToolTip::text().isEmpty());
    PressF2(list, 1);
    Type(list, cwd.Path() + "/lib/here.ptf");
    EXPECT_EQ(Entries(list), (Strings{"./lib/here.ptf", "b.ptf"}));
    EXPECT_EQ(QToolTip::text().toStdString(), "Already in the list: not changed");
    EXPECT_EQ(Item(list, 0), first);
    // The same file spelt another way is a duplicate too, as for the add command.
    PressF2(list, 1);
    Type(list, "LIB//./here.ptf/");
    EXPECT_EQ(Entries(list), (Strings{"./lib/here.ptf", "b.ptf"}));
    EXPECT_EQ(QToolTip::text().toStdString(), "Already in the list: not changed");
    ExpectNotices(2);
    EXPECT_EQ(p.pptChanged, 1);
}

// An edited exclusion warns as an added one does while no part table file is listed and the
// cell-level box is clear; an included name never warns.
TEST_F(EntryEditing, AnEditedExclusionWarnsAsAnAddedOne) {
    Global().Directive("exclude_ppt").Values(LevelProject, {"OLD"});
    Global().Directive("include_ppt").Values(LevelProject, {"INC"});
    CQVPptDlg& p = MakePage();
    PressF2(p.ExcludeList, 0);
    Type(p.ExcludeList, "NEW");
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"NEW"}));
    EXPECT_EQ(Warnings(), 1u);
    PressF2(p.IncludeList, 0);
    Type(p.IncludeList, "INC2");
    EXPECT_EQ(Warnings(), 1u);

    Click(ResourceId::UseLibraryPptBox);
    PressF2(p.ExcludeList, 0);
    Type(p.ExcludeList, "NEWER");
    EXPECT_EQ(Warnings(), 1u);
    ExpectNotices(4);
}

// Return and Escape end the edit only: the window around the page never sees them.
TEST_F(EntryEditing, ReturnAndEscapeStayInTheEditor) {
    Global().Directive("include_ppt").Values(LevelProject, {"one"});
    CQVPptDlg& p = MakePage();
    int seen = 0;
    class KeyCounter final : public QObject {
    public:
        explicit KeyCounter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            count_ += key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
            return false;
        }

    private:
        int& count_;
    } counter(seen);
    parent.installEventFilter(&counter);
    p.installEventFilter(&counter);
    PressF2(p.IncludeList, 0);
    Type(p.IncludeList, "two");
    PressF2(p.IncludeList, 0);
    Type(p.IncludeList, "three", Qt::Key_Escape);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(Entries(p.IncludeList), (Strings{"two"}));
}

// ---- Entries shown expanded ----

struct ExpandedCase {
    const char* name;
    const char* directive;
    ListBox CQVPptDlg::*list;
    const char* written; // as the store holds it
    const char* shown;   // expanded
    const char* editedWritten;
    const char* editedShown;
};
const ExpandedCase kExpanded[] = {
    {"partTableFiles", "ppt", &CQVPptDlg::PartTableList, "$ZEL_INST_DIR/share/parts/standard.ptf",
     "/opt/zel/share/parts/standard.ptf", "$ZEL_INST_DIR/share/parts/other.ptf",
     "/opt/zel/share/parts/other.ptf"},
    {"exclude", "exclude_ppt", &CQVPptDlg::ExcludeList, "$PAGE_EDIT_TABLE", "OBSOLETE",
     "${PAGE_EDIT_TABLE}_2", "OBSOLETE_2"},
};
void PrintTo(const ExpandedCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandedEntries : public EntryEditing, public ::testing::WithParamInterface<ExpandedCase> {
public:
    void SetUp() override {
        EntryEditing::SetUp();
        zelSetInstallRoot("/opt/zel");
        ::setenv("PAGE_EDIT_TABLE", "OBSOLETE", 1);
        Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
        Global()
            .Directive(GetParam().directive)
            .Values(LevelProject, {GetParam().written, "plain"});
        Project().expandValues = 1;
    }
    void TearDown() override {
        EntryEditing::TearDown();
        zelSetInstallRoot(nullptr);
        ::unsetenv("PAGE_EDIT_TABLE");
    }
    ListBox& List() { return (*page).*(GetParam().list); }
    std::string Description(int row) {
        return Item(List(), row)->data(Qt::AccessibleDescriptionRole).toString().toStdString();
    }
    CurrentDirectory cwd;
};

// An entry shown expanded tells in its tool tip and description how it is written; one shown
// as written does not.
TEST_P(ExpandedEntries, ToolTipAndDescriptionTellTheTextAsWritten) {
    MakePage();
    ListBox& list = List();
    ASSERT_EQ(Entries(list), (Strings{GetParam().shown, "plain"}));
    const std::string told = std::string("Written as ") + GetParam().written;
    const std::string description = Description(0);
    EXPECT_EQ(description.substr(0, told.size()), told);
    // Any note of the entry (a part table file's health) follows on its own line.
    EXPECT_TRUE(description.size() == told.size() || description[told.size()] == '\n')
        << description;
    EXPECT_EQ(HoverToolTip(*list.Widget(), 0), ToolTipMarkup(QString::fromStdString(description)));
    EXPECT_EQ(Description(1).find("Written as"), std::string::npos) << Description(1);
}

// F2 edits the text as written; ended unchanged, the entry is left as it was. Changed, the entry
// shows expanded as the others do, keeps the text as typed, and the commit writes and sends that.
TEST_P(ExpandedEntries, F2EditsTheTextAsWrittenAndTheListShowsItExpanded) {
    MakePage();
    ListBox& list = List();
    QListWidgetItem* first = Item(list, 0);
    PressF2(list, 0);
    ASSERT_NE(EditorOf(list), nullptr);
    EXPECT_EQ(EditorOf(list)->text().toStdString(), GetParam().written);
    QTest::keyClick(EditorOf(list), Qt::Key_Return);
    PressF2(list, 0);
    Type(list, GetParam().written);
    EXPECT_EQ(Item(list, 0), first);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(page->modified, 0u);

    PressF2(list, 0);
    Type(list, GetParam().editedWritten);
    EXPECT_EQ(Entries(list), (Strings{GetParam().editedShown, "plain"}));
    EXPECT_EQ(list.GetStoredText(0), GetParam().editedWritten);
    EXPECT_EQ(Description(0).rfind(std::string("Written as ") + GetParam().editedWritten, 0), 0u)
        << Description(0);
    EXPECT_EQ(list.GetCurSel(), 0);
    ExpectNotices(1);
    // The entry's expansion typed on another entry is a duplicate, as an added one would be.
    PressF2(list, 1);
    Type(list, GetParam().editedShown);
    EXPECT_EQ(QToolTip::text().toStdString(), "Already in the list: not changed");
    EXPECT_EQ(Entries(list), (Strings{GetParam().editedShown, "plain"}));

    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{GetParam().editedWritten, "plain"}));
    const Strings words = Commands().back().words;
    EXPECT_NE(std::find(words.begin(), words.end(), GetParam().editedWritten), words.end());

    // Typed out as expanded, the entry is written so.
    PressF2(list, 0);
    EXPECT_EQ(EditorOf(list)->text().toStdString(), GetParam().editedWritten);
    Type(list, GetParam().editedShown);
    EXPECT_EQ(list.GetStoredText(0), GetParam().editedShown);
    EXPECT_EQ(Description(0).find("Written as"), std::string::npos);
    ASSERT_EQ(page->CommitPage(names, 0), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{GetParam().editedShown, "plain"}));
}

INSTANTIATE_TEST_SUITE_P(Lists, ExpandedEntries, ::testing::ValuesIn(kExpanded),
                         RowName<ExpandedCase>);

} // namespace
