#include "page/path_text.h"
#include "page_fixture.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <cstdlib>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

class PageLoad : public PageFixture {};

TEST_F(PageLoad, ListsKeepFirstOccurrenceAndOrderDroppingRepeatsInAnyCase) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf", "A.PTF", "b.ptf", "B.Ptf", "a.pTf"});
    Global().Directive("exclude_ppt").Values(LevelSite, {"X", "y", "x"}).Winning(LevelSite);
    Global().Directive("include_ppt").Values(LevelUser, {"in"}).Winning(LevelUser);
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"a.ptf", "b.ptf"}));
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"X", "y"}));
    EXPECT_EQ(Entries(p.IncludeList), (Strings{"in"}));
    EXPECT_EQ(p.pptWidth,
              std::max(p.PartTableList.TextWidth("a.ptf"), p.PartTableList.TextWidth("b.ptf")));
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), p.pptWidth + 5);
    EXPECT_EQ(p.modified, 0u);
    EXPECT_EQ(p.pptChanged + p.excludeChanged + p.includeChanged, 0);
}

TEST_F(PageLoad, OptionFlagsReadOnlyOnInAnyCaseAndShowInTheBoxes) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {{"on", 1}, {"ON", 1}, {"oN", 1}, {"OFF", 0}, {"YES", 0}, {"1", 0}, {"TRUE", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Global().Directive("merge_ppt").Values(LevelProject, {c.value});
        Global().Directive("use_library_ppt").Values(LevelProject, {c.value});
        Global().Directive("match_case_sensitive_ptf").Values(LevelProject, {c.value});
        CQVPptDlg& p = MakePage();
        EXPECT_EQ(p.mergePpt, c.expected);
        EXPECT_EQ(p.useLibraryPpt, c.expected);
        EXPECT_EQ(p.matchCaseSensitive, c.expected);
        for (int id : {24006, 24007, 24008}) {
            auto* box = qobject_cast<QAbstractButton*>(p.GetDlgItem(id));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isChecked(), c.expected == 1) << id;
        }
    }
}

TEST_F(PageLoad, MissingOrEmptyOptionKeepsTheFlag) {
    Global().Directive("merge_ppt"); // exists, no value
    CQVPptDlg& p = MakePage();
    p.matchCaseSensitive = 1;
    p.mergePpt = 1;
    p.LoadPage();
    EXPECT_EQ(p.matchCaseSensitive, 1); // directive missing
    EXPECT_EQ(p.mergePpt, 1);           // no value
}

TEST_F(PageLoad, MissingListDirectiveLeavesListWidthAndExtentAlone) {
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(p.ExcludeList.GetCount(), 0);
    EXPECT_EQ(p.excludeWidth, 0);
    EXPECT_EQ(p.ExcludeList.GetHorizontalExtent(), 0);

    p.ExcludeList.AddString("typed");
    p.WidenList(p.ExcludeList, p.excludeWidth, "typed");
    EXPECT_EQ(p.excludeWidth, p.ExcludeList.TextWidth("typed")); // started from 0
    const int extent = p.ExcludeList.GetHorizontalExtent();
    p.LoadPage();
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"typed"}));
    EXPECT_EQ(p.ExcludeList.GetHorizontalExtent(), extent);
}

TEST_F(PageLoad, ReloadReplacesListsWhoseDirectiveExists) {
    Global().Directive("ppt").Values(LevelProject, {"s1.ptf", "S1.PTF", "s2.ptf"});
    Global().Directive("include_ppt"); // no values: emptied, width 0, extent 5
    CQVPptDlg& p = MakePage();
    p.PartTableList.AddString("typed.ptf");
    p.IncludeList.AddString("typed");
    p.includeWidth = 99;
    p.LoadPage();
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"s1.ptf", "s2.ptf"}));
    EXPECT_EQ(p.IncludeList.GetCount(), 0);
    EXPECT_EQ(p.includeWidth, 0);
    EXPECT_EQ(p.IncludeList.GetHorizontalExtent(), 5);
}

TEST_F(PageLoad, WidenListKeepsTheWidestWidthAndAlwaysSetsTheExtent) {
    CQVPptDlg& p = MakePage();
    const std::string narrow = "i";
    const std::string wide(40, 'W');
    const int wideWidth = p.PartTableList.TextWidth(wide);
    ASSERT_GT(wideWidth, p.PartTableList.TextWidth(narrow));

    int32_t width = 120;
    p.WidenList(p.PartTableList, width, narrow);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), 125);

    p.WidenList(p.PartTableList, width, wide);
    EXPECT_EQ(width, std::max(120, wideWidth));
    EXPECT_EQ(p.PartTableList.GetHorizontalExtent(), width + 5);
}

TEST_F(PageLoad, ExtentWiderThanTheListScrollsIt) {
    const std::string wide(300, 'W');
    Global().Directive("ppt").Values(LevelProject, {wide});
    CQVPptDlg& p = MakePage();
    QListWidget* list = p.PartTableList.Widget();
    ASSERT_NE(list, nullptr);
    QApplication::processEvents();
    const int extent = p.PartTableList.GetHorizontalExtent();
    EXPECT_GT(extent, list->viewport()->width());
    EXPECT_GE(list->horizontalScrollBar()->maximum(), extent - list->viewport()->width() - 8);
}

// Each relayout measures the rows again, so a run of adds must cost one, not one per add.
TEST_F(PageLoad, ManyWideningsRelayOutTheListOnceAndTheViewScrollsToTheLastExtent) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    CQVPptDlg& p = MakePage();
    QListWidget* list = p.PartTableList.Widget();
    ASSERT_NE(list, nullptr);
    QApplication::processEvents();
    QSignalSpy relayouts(list->itemDelegate(), &QAbstractItemDelegate::sizeHintChanged);

    for (int i = 1; i <= 100; ++i) {
        const std::string path(static_cast<std::size_t>(i) * 3, 'W');
        p.PartTableList.AddString(path);
        p.WidenList(p.PartTableList, p.pptWidth, path);
    }
    EXPECT_EQ(relayouts.count(), 0); // not before the event loop runs
    QApplication::processEvents();
    EXPECT_EQ(relayouts.count(), 1);
    const int extent = p.PartTableList.GetHorizontalExtent();
    EXPECT_EQ(extent, p.PartTableList.TextWidth(std::string(300, 'W')) + 5);
    EXPECT_GE(list->horizontalScrollBar()->maximum(), extent - list->viewport()->width() - 8);

    // The same width again changes nothing the view would lay out for.
    p.WidenList(p.PartTableList, p.pptWidth, "a.ptf");
    QApplication::processEvents();
    EXPECT_EQ(relayouts.count(), 1);
}

TEST_F(PageLoad, ValuesAreExpandedWhenTheStoreExpands) {
    ::setenv("PAGE_TEST_ROOT", "/h/", 1);
    Global().Directive("ppt").Values(LevelProject, {"$PAGE_TEST_ROOT/x.ptf", "${UNSET_VAR_X}/y"});
    Project().expandValues = 1;
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"/h/x.ptf", "${UNSET_VAR_X}/y"}));
    Strings read;
    EXPECT_TRUE(p.ReadAllValues("PPT", read));
    EXPECT_EQ(read, (Strings{"/h/x.ptf", "${UNSET_VAR_X}/y"}));
    EXPECT_FALSE(p.ReadAllValues("exclude_ppt", read));
    EXPECT_EQ(read.size(), 2u);
}

TEST_F(PageLoad, WithoutAStoreNothingIsLoaded) {
    Global().Directive("ppt").Values(LevelProject, {"a.ptf"});
    contextSlot = nullptr;
    CQVPptDlg& p = MakePage();
    EXPECT_EQ(p.PartTableList.GetCount(), 0);
    contextSlot = context.get();
    p.LoadPage();
    EXPECT_EQ(Entries(p.PartTableList), (Strings{"a.ptf"}));
}

// The stored text follows its entry through moves and is given up once the entry's text
// changes, however that happens.
TEST(ListBoxTest, StoredTextHoldsWhileTheEntryShowsItsText) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("/opt/a.ptf");
    list.AddString("b.ptf");
    list.AddString("/opt/c.ptf");
    list.SetStoredText(0, "$ROOT/a.ptf");
    list.SetStoredText(1, "b.ptf");
    list.SetStoredText(2, "$ROOT/c.ptf");
    list.SetStoredText(7, "nowhere");
    EXPECT_EQ(list.GetStoredText(0), "$ROOT/a.ptf");
    EXPECT_EQ(list.GetStoredText(1), "b.ptf");
    EXPECT_EQ(list.GetStoredText(7), "");
    ASSERT_TRUE(list.MoveString(0, 2));
    EXPECT_EQ(list.GetStoredText(2), "$ROOT/a.ptf");
    EXPECT_EQ(list.GetText(2), "/opt/a.ptf");
    widget.item(1)->setText(QStringLiteral("/opt/c2.ptf")); // an edit in place
    EXPECT_EQ(list.GetStoredText(1), "/opt/c2.ptf");
    list.DeleteString(0);
    EXPECT_EQ(list.GetStoredText(1), "$ROOT/a.ptf");
}

// A deleted or reset entry takes its stored text with it: a new entry showing the same text
// stands for itself.
TEST(ListBoxTest, StoredTextGoesWithItsEntry) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("/opt/a.ptf");
    list.AddString("/opt/b.ptf");
    list.SetStoredText(0, "$ROOT/a.ptf");
    list.SetStoredText(1, "$ROOT/b.ptf");
    list.DeleteString(0);
    list.AddString("/opt/a.ptf");
    EXPECT_EQ(list.GetStoredText(0), "$ROOT/b.ptf");
    EXPECT_EQ(list.GetStoredText(1), "/opt/a.ptf");
    list.SetStoredText(1, "$ROOT/a.ptf");
    list.ResetContent();
    list.AddString("/opt/a.ptf");
    EXPECT_EQ(list.GetStoredText(0), "/opt/a.ptf");
    // Texts that are not UTF-8 are read back as added, stored text or not.
    const std::string bytes = "/opt/\xff.ptf";
    list.AddString(bytes);
    EXPECT_EQ(list.GetStoredText(1), bytes);
    list.SetStoredText(1, "$ROOT/\xff.ptf");
    EXPECT_EQ(list.GetStoredText(1), "$ROOT/\xff.ptf");
}

// Keyed by a form of their texts, the entries are found by that form: the first of several
// with one key, never the one excepted, and the table follows deletes, moves and resets.
TEST(ListBoxTest, FindKeyGivesTheFirstEntryWithTheSameKey) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("./x.ptf");
    EXPECT_EQ(list.FindKey("x.ptf"), -1); // no form yet: the key is the text
    EXPECT_EQ(list.FindKey("./X.PTF"), 0);
    list.SetKeyForm(&WriteLexicallyNormal);
    Strings more{"y.ptf", "X.ptf", "z//w.ptf"};
    list.AddStrings(more); // "X.ptf" is another text with the same key
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.FindKey("x.ptf"), 0);
    EXPECT_EQ(list.FindKey("x.ptf", 0), 2);
    EXPECT_EQ(list.FindKey("./z/w.ptf/"), 3);
    EXPECT_EQ(list.FindKey("w.ptf"), -1);
    EXPECT_TRUE(list.Contains("./X.ptf"));
    EXPECT_FALSE(list.Contains("./y.ptf")); // Contains compares texts
    ASSERT_TRUE(list.MoveString(2, 0));     // X.ptf ./x.ptf y.ptf z//w.ptf
    EXPECT_EQ(list.FindKey("x.ptf"), 0);
    EXPECT_EQ(list.FindKey("x.ptf", 0), 1);
    EXPECT_EQ(list.DeleteString(0), 3);
    EXPECT_EQ(list.FindKey("x.ptf"), 0);
    EXPECT_EQ(list.FindKey("x.ptf", 0), -1);
    list.ResetContent();
    EXPECT_EQ(list.FindKey("x.ptf"), -1);
    list.AddString("a/./b.ptf");
    EXPECT_EQ(list.FindKey("A/B.ptf"), 0);
}

TEST(ListBoxTest, CaseFoldedLookupFollowsDeletesAndResets) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("Lib");
    list.AddString("other");
    EXPECT_TRUE(list.Contains("LIB"));
    EXPECT_FALSE(list.Contains("li"));
    EXPECT_EQ(list.DeleteString(0), 1);
    EXPECT_FALSE(list.Contains("lib"));
    EXPECT_EQ(list.DeleteString(5), -1);
    EXPECT_TRUE(list.Contains("OTHER"));
    list.ResetContent();
    EXPECT_FALSE(list.Contains("other"));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), -1);

    ListBox unbound;
    EXPECT_EQ(unbound.AddString("x"), -1);
    EXPECT_EQ(unbound.GetCount(), 0);
    EXPECT_FALSE(unbound.Contains("x"));
}

// The lookup compares with the entries' own texts: a repeat added alone stays listed until both
// go, an entry edited in place past the box is found by its new text only, and deleting it or the
// widget leaves nothing behind to be read.
TEST(ListBoxTest, CaseFoldedLookupReadsTheEntriesThemselves) {
    auto widget = std::make_unique<QListWidget>();
    ListBox list;
    list.Attach(widget.get());
    list.AddString("a.ptf");
    list.AddString("A.PTF");
    list.AddString("b.ptf");
    EXPECT_EQ(list.DeleteString(0), 2);
    EXPECT_TRUE(list.Contains("a.ptf"));
    EXPECT_EQ(list.FindStringExact("a.Ptf"), 0);
    widget->item(1)->setText(QStringLiteral("c.ptf"));
    EXPECT_FALSE(list.Contains("b.ptf"));
    EXPECT_EQ(list.DeleteString(1), 1);
    Strings again{"c.ptf", "B.ptf"};
    list.AddStrings(again);
    EXPECT_EQ(again, (Strings{"c.ptf", "B.ptf"}));
    EXPECT_TRUE(list.Contains("b.PTF"));
    widget.reset();
    EXPECT_FALSE(list.Contains("a.ptf"));
    EXPECT_EQ(list.GetCount(), 0);
}

// The table of entries grows while entries go in one by one and in batches, and every delete
// (from any place in its runs of entries) leaves every other entry found and the deleted one not.
TEST(ListBoxTest, LookupFollowsManyAddsAndDeletesInAnyOrder) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    Strings model;
    for (int batch = 0; batch < 6; ++batch) {
        Strings texts;
        for (int i = 0; i < 400; ++i)
            texts.push_back("lib/t" + std::to_string(batch) + "_" + std::to_string(i) + ".ptf");
        model.insert(model.end(), texts.begin(), texts.end());
        list.AddStrings(texts);
        const std::string single = "single" + std::to_string(batch);
        list.AddString(single);
        model.push_back(single);
    }
    ASSERT_EQ(PageFixture::Entries(list), model);
    unsigned state = 12345;
    for (int step = 0; !model.empty(); ++step) {
        state = state * 1103515245u + 12345u;
        const std::size_t index = (state >> 8) % model.size();
        const std::string gone = model[index];
        ASSERT_EQ(list.DeleteString(static_cast<int>(index)), static_cast<int>(model.size() - 1));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        ASSERT_FALSE(list.Contains(gone)) << gone;
        if (step % 97 != 0)
            continue;
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_TRUE(list.Contains(model[i])) << model[i];
            ASSERT_EQ(list.FindKey(model[i]), static_cast<int>(i)) << model[i];
        }
    }
    EXPECT_EQ(list.GetCount(), 0);
}

// Lent texts go in as copies; what is left names the texts appended, the lender's own.
TEST(ListBoxTest, AddStringsOfLentTextsLeavesTheLentTextsAppended) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("x");
    const Strings owner{"a", "X", "b", "A", "c"};
    ListBox::Lent lent;
    for (const std::string& text : owner)
        lent.push_back(&text);
    std::vector<std::size_t> keptFrom;
    list.AddStrings(lent, nullptr, &keptFrom);
    EXPECT_EQ(lent, (ListBox::Lent{&owner[0], &owner[2], &owner[4]}));
    EXPECT_EQ(keptFrom, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(PageFixture::Entries(list), (Strings{"x", "a", "b", "c"}));
    EXPECT_EQ(owner, (Strings{"a", "X", "b", "A", "c"}));
}

// Each entry appended is told by its place among the texts passed.
TEST(ListBoxTest, AddStringsTellsWhereEachAppendedEntryCameFrom) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("x");
    Strings texts{"a", "X", "b", "A", "c"};
    std::vector<std::size_t> keptFrom{9};
    list.AddStrings(texts, nullptr, &keptFrom);
    EXPECT_EQ(texts, (Strings{"a", "b", "c"}));
    EXPECT_EQ(keptFrom, (std::vector<std::size_t>{0, 2, 4}));
    Strings none{"B"};
    list.AddStrings(none, nullptr, &keptFrom);
    EXPECT_TRUE(keptFrom.empty());
}

TEST(ListBoxTest, AddStringsAppendsOnlyWhatIsNotListedAndGivesTheWidest) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("Lib");
    const std::string wide(30, 'W');
    Strings texts{"lib", "b", wide, "B", "c", "LIB"};
    EXPECT_EQ(list.AddStrings(texts), list.TextWidth(wide));
    EXPECT_EQ(texts, (Strings{"b", wide, "c"}));
    EXPECT_EQ(PageFixture::Entries(list), (Strings{"Lib", "b", wide, "c"}));
    EXPECT_TRUE(list.Contains("C"));
    list.DeleteString(1);
    EXPECT_FALSE(list.Contains("b")); // counted once, so one delete forgets it

    list.SetMark(1, QIcon(), "note");
    EXPECT_EQ(list.GetNote(1), "note");
    EXPECT_EQ(widget.item(1)->data(Qt::AccessibleDescriptionRole).toString(), "note");
    EXPECT_FALSE(list.HasIcon(1));
    Strings none{"c", "C"};
    EXPECT_EQ(list.AddStrings(none), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(list.GetCount(), 3);
}

} // namespace
