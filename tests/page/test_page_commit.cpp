/*
 * Checks what committing the page does to the store, to the caller's text of changed names and to
 * the command sent to the main window. A test stores values, makes the page so that it loads them,
 * changes the page and calls CommitPage, in that order, since the page shows what was stored when
 * it was made. Options are written when they differ from the store, lists when their changed mark
 * is set, and neither happens while modified is 0. Later tests hold the stored text to account:
 * lists are compared with a clear and full append, bytes that are not UTF-8 come back unchanged,
 * and expanded entries return to their stored spelling.
 */
#include "page_fixture.h"
#include "platform/zelcommon/zel_common.h"

#include <cstdlib>

namespace {

using Strings = std::vector<std::string>;

// StoreOptionsOff is a helper that tests call, not part of SetUp, because the test for missing
// options needs a store without them.
class PageCommit : public PageFixture {
public:
    // Options stored OFF at the project level, so an untouched page has nothing to write.
    void StoreOptionsOff() {
        // An option that is missing counts as changed, so without these values every expected name
        // list and command below would gain all three options.
        for (const char* name : {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"})
            Global().Directive(name).Values(LevelProject, {"OFF"});
    }
};

// One row of the table, used in the order store, page made, edit, commit, check. A null function
// skips its step.
struct CommitCase {
    const char* name;
    // Runs after StoreOptionsOff and before the page is made, so it can replace an OFF and the
    // page loads the result.
    std::function<void(PageFixture&)> store;
    // Changes the members of a loaded page directly. Nothing marks a list for it, so a row that
    // means a list to be written sets the changed mark itself.
    std::function<void(CQVPptDlg&)> edit;
    // The text the caller passes in. The commit appends to it and must not replace it.
    std::string namesIn;
    std::string namesOut;
    // The whole command in order: the two leading words, then the options, then the lists, each
    // only when changed.
    Strings words;
    // Looks at the store after the commit, for what the names and words do not tell.
    std::function<void(PageFixture&)> check;
};

// The table is built before any fixture exists, so its functions take the fixture or the page as
// an argument and capture nothing.
const CommitCase kCommitCases[] = {
    {"nothing differs: only the two leading words",
     nullptr,
     nullptr,
     "",
     "",
     {"setOptions", "ppt"},
     [](PageFixture& t) {
         // An option equal to its stored value is not written again, and a list directive that was
         // missing and not marked is not created.
         EXPECT_EQ(t.Directive("merge_ppt")->changedProject, 0);
         EXPECT_EQ(t.Directive("ppt"), nullptr);
     }},
    {"merge set on the page",
     nullptr,
     [](CQVPptDlg& p) { p.mergePpt = 1; },
     "",
     "merge_ppt",
     {"setOptions", "ppt", "-merge_ppt", "on"},
     [](PageFixture& t) { EXPECT_EQ(t.Winning("merge_ppt"), Strings{"ON"}); }},
    {"match case cleared on the page",
     [](PageFixture& t) {
         // Replaces the OFF stored just before, so that the page loads 1 and clearing it to 0 is a
         // difference.
         t.Global().Directive("match_case_sensitive_ptf").Values(LevelProject, {"ON"});
     },
     [](CQVPptDlg& p) { p.matchCaseSensitive = 0; },
     "",
     "match_case_sensitive_ptf",
     {"setOptions", "ppt", "-match_case_sensitive_ptf", "off"},
     [](PageFixture& t) { EXPECT_EQ(t.Winning("match_case_sensitive_ptf"), Strings{"OFF"}); }},
    {"backslashes become slashes only in the words",
     [](PageFixture& t) { t.Global().Directive("ppt").Values(LevelProject, {"old.ptf"}); },
     [](CQVPptDlg& p) {
         // The list is refilled, not extended: old.ptf must be gone from the store afterwards. The
         // store keeps lib\parts\a.ptf while the command carries lib/parts/a.ptf.
         p.PartTableList.ResetContent();
         p.PartTableList.AddString("lib\\parts\\a.ptf");
         p.PartTableList.AddString("b.ptf");
         p.pptChanged = 1;
     },
     "",
     "ppt",
     {"setOptions", "ppt", "-ppt", "lib/parts/a.ptf", "b.ptf"},
     [](PageFixture& t) {
         EXPECT_EQ(t.Winning("ppt"), (Strings{"lib\\parts\\a.ptf", "b.ptf"}));
     }},
    {"a marked empty list empties its directive",
     [](PageFixture& t) {
         // Stored at the site level only, so the commit has to override a value from another level
         // with an empty list.
         t.Global().Directive("exclude_ppt", LevelSite).Values(LevelSite, {"X"});
     },
     [](CQVPptDlg& p) {
         p.ExcludeList.ResetContent();
         p.excludeChanged = 1;
     },
     "",
     "exclude_ppt",
     {"setOptions", "ppt", "-exclude_ppt"},
     [](PageFixture& t) {
         // The project level now wins although it holds no values, and the site's X is still there
         // beneath it. An empty list is thus a value of its own and does not fall back to the
         // site.
         CSpiDirective* d = t.Directive("exclude_ppt");
         EXPECT_EQ(d->winningLevel, LevelProject);
         EXPECT_TRUE(d->Values(LevelProject).IsEmpty());
         EXPECT_EQ(d->Values(LevelSite).Values(), Strings{"X"});
     }},
    {"all six changed, empty text: joined by single commas",
     nullptr,
     [](CQVPptDlg& p) {
         // The lists are empty but marked, so each still gives a name and a bare word with no
         // values after it.
         p.matchCaseSensitive = p.useLibraryPpt = p.mergePpt = 1;
         p.pptChanged = p.excludeChanged = p.includeChanged = 1;
     },
     "",
     "match_case_sensitive_ptf,use_library_ppt,merge_ppt,ppt,exclude_ppt,include_ppt",
     {"setOptions", "ppt", "-match_case_sensitive_ptf", "on", "-use_library_ppt", "on",
      "-merge_ppt", "on", "-ppt", "-exclude_ppt", "-include_ppt"},
     nullptr},
    {"the caller's text is kept",
     nullptr,
     [](CQVPptDlg& p) {
         p.useLibraryPpt = 1;
         p.includeChanged = 1;
     },
     "host_names",
     "host_names,use_library_ppt,include_ppt",
     {"setOptions", "ppt", "-use_library_ppt", "on", "-include_ppt"},
     nullptr},
    {"the caller's text is kept when the first option changed too",
     nullptr,
     [](CQVPptDlg& p) {
         // The first option is the first name to be appended, so this row shows that it too gets a
         // comma after the caller's text.
         p.matchCaseSensitive = 1;
         p.useLibraryPpt = 1;
         p.includeChanged = 1;
     },
     "host_names",
     "host_names,match_case_sensitive_ptf,use_library_ppt,include_ppt",
     {"setOptions", "ppt", "-match_case_sensitive_ptf", "on", "-use_library_ppt", "on",
      "-include_ppt"},
     nullptr},
    {"missing list directive is created in GLOBAL",
     nullptr,
     [](CQVPptDlg& p) {
         p.PartTableList.AddString("n.ptf");
         p.PartTableList.AddString("N.PTF"); // a repeat typed in is written as it stands
         p.pptChanged = 1;
     },
     "",
     "ppt",
     {"setOptions", "ppt", "-ppt", "n.ptf", "N.PTF"},
     [](PageFixture& t) {
         // Guards the read on the next line. An ASSERT inside a lambda returns from the lambda
         // only, so the test itself goes on.
         ASSERT_NE(t.Directive("ppt"), nullptr);
         EXPECT_EQ(t.Winning("ppt"), (Strings{"n.ptf", "N.PTF"}));
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommitCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

class PageCommitCases : public PageCommit, public ::testing::WithParamInterface<CommitCase> {};

// Runs one row: the store is filled first, then the page is made from it, edited and committed
// once with the command asked for.
TEST_P(PageCommitCases, NamesStoreValuesAndWords) {
    const CommitCase& c = GetParam();
    StoreOptionsOff();
    // Calling an empty std::function throws, so rows with nullptr are skipped here and for edit
    // and check.
    if (c.store)
        c.store(*this);
    CQVPptDlg& p = MakePage();
    if (c.edit)
        c.edit(p);
    // Edits made straight on the members do not set this, and with 0 the commit would return at
    // once.
    p.modified = 1;
    std::string names = c.namesIn;
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, c.namesOut);
    // A commit that went through clears modified, so a second call with no further change would do
    // nothing.
    EXPECT_EQ(p.modified, 0u);
    // Stops the test before Commands()[0] is read when nothing was sent.
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].words, c.words);
    EXPECT_EQ(Commands()[0].lParam, 0);
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageCommitCases, ::testing::ValuesIn(kCommitCases),
                         RowName<CommitCase>);

// The page itself is not edited: two options are written as OFF only because the store has no
// value for them, while merge_ppt, stored OFF, stays out of names and words.
TEST_F(PageCommit, OptionMissingOrWithoutValueCountsAsChangedAndIsCreated) {
    Global().Directive("use_library_ppt"); // no value
    Global().Directive("merge_ppt").Values(LevelProject, {"OFF"});
    CQVPptDlg& p = MakePage();
    p.modified = 1;
    std::string names;
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, "match_case_sensitive_ptf,use_library_ppt");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].words, (Strings{"setOptions", "ppt", "-match_case_sensitive_ptf", "off",
                                            "-use_library_ppt", "off"}));
    EXPECT_EQ(Winning("match_case_sensitive_ptf"), Strings{"OFF"});
    EXPECT_EQ(Winning("use_library_ppt"), Strings{"OFF"});
}

// Both refusals must leave everything alone: the caller's text, the store, the command and,
// without a store, the modified mark, so that the change is not lost.
TEST_F(PageCommit, NothingHappensWhenUnmodifiedOrWithoutStore) {
    StoreOptionsOff();
    CQVPptDlg& p = MakePage();
    p.mergePpt = 1;
    p.pptChanged = 1;
    std::string names = "kept";
    EXPECT_EQ(p.CommitPage(names, 1), 0); // modified 0
    p.modified = 1;
    // Only the slot is cleared. The context stays alive, which lets the checks below still read
    // the store.
    contextSlot = nullptr;
    EXPECT_EQ(p.CommitPage(names, 1), 0);
    EXPECT_EQ(p.modified, 1u);
    EXPECT_EQ(names, "kept");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Winning("merge_ppt"), Strings{"OFF"});
    EXPECT_EQ(Directive("ppt"), nullptr);
}

TEST_F(PageCommit, WithoutTheCommandOrAMainWindowNothingIsSent) {
    StoreOptionsOff();
    CQVPptDlg& p = MakePage();
    p.mergePpt = 1;
    p.modified = 1;
    std::string names;
    // With 0 as the second argument the store is written and the names are given as usual, but no
    // command goes out.
    EXPECT_EQ(p.CommitPage(names, 0), 1);
    EXPECT_EQ(names, "merge_ppt");
    EXPECT_EQ(Winning("merge_ppt"), Strings{"ON"});
    EXPECT_TRUE(Commands().empty());

    SetMainWindow(nullptr);
    // The commit above stored ON, so going back to 0 is a difference again and gives the name a
    // second time.
    p.mergePpt = 0;
    p.modified = 1;
    // Names are appended, so without this the result would be merge_ppt,merge_ppt.
    names.clear();
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, "merge_ppt");
    EXPECT_EQ(p.modified, 0u);
    EXPECT_TRUE(Commands().empty());
}

// Committing clears modified but not the list marks. Once modified is set again, a marked list is
// written whole even though it has not changed since.
TEST_F(PageCommit, MarksStaySetSoALaterCommitWritesTheListAgain) {
    StoreOptionsOff();
    CQVPptDlg& p = MakePage();
    p.ExcludeList.AddString("X");
    p.excludeChanged = 1;
    p.modified = 1;
    std::string names;
    p.CommitPage(names, 0);
    p.modified = 1;
    names.clear();
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(p.excludeChanged, 1);
    EXPECT_EQ(names, "exclude_ppt");
    EXPECT_EQ(Commands().back().words, (Strings{"setOptions", "ppt", "-exclude_ppt", "X"}));
}

// A lock at the site level refuses each write to ppt. The refusals are counted, yet CommitPage
// still returns 1, still names ppt and still sends the page's entries, and the option's write goes
// through.
TEST_F(PageCommit, RefusedListWritesAreReportedAndTheCommitGoesOn) {
    StoreOptionsOff();
    Global()
        .Directive("ppt", LevelSite)
        .Values(LevelSite, {"site.ptf"})
        .Controls(LevelSite, {"lock"});
    CQVPptDlg& p = MakePage();
    p.PartTableList.ResetContent();
    p.PartTableList.AddString("a.ptf");
    p.PartTableList.AddString("b.ptf");
    p.pptChanged = 1;
    p.mergePpt = 1;
    p.modified = 1;
    std::string names;
    EXPECT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, "merge_ppt,ppt");
    EXPECT_EQ(refusals.size(), 3u); // the clear and each of the two appends
    CSpiDirective* d = Directive("ppt");
    EXPECT_EQ(d->winningLevel, LevelSite);
    // The site's value stays in force, so the command and the store differ here: the words carry
    // a.ptf and b.ptf.
    EXPECT_EQ(d->Values(LevelSite).Values(), Strings{"site.ptf"});
    EXPECT_EQ(Winning("merge_ppt"), Strings{"ON"});
    EXPECT_EQ(Commands().back().words,
              (Strings{"setOptions", "ppt", "-merge_ppt", "on", "-ppt", "a.ptf", "b.ptf"}));
}

// A commit leaves in the store the values that still match the list from the first on and
// writes the rest: the store, the refusals and the words must be what clearing the directive
// and appending every entry gives, whatever the list did since it was loaded.
TEST_F(PageCommit, ListWritesKeepingTheMatchingValuesAreWholeWrites) {
    struct Case {
        const char* name;
        // The level the values are stored at, and so the one in force when the page loads.
        int32_t winning;
        Strings controls; // at the site level
        std::function<void(ListBox&)> edit;
        // Refused writes to expect: one for the clear and one for each entry. Five values and one
        // added give 7, and five with one removed give 5.
        std::size_t refused;
    };
    // The index is captured by value because the returned function outlives this call.
    auto removeAt = [](int index) { return [index](ListBox& l) { l.DeleteString(index); }; };
    auto addOne = [](ListBox& l) { l.AddString("f.ptf"); };
    // The edits differ in where the list first departs from the store. With one added all five
    // values match, with index 2 removed the first two do, and with index 0 removed none does.
    const Case cases[] = {
        {"left alone", LevelProject, {}, nullptr, 0},
        {"one added", LevelProject, {}, addOne, 0},
        {"the middle removed", LevelProject, {}, removeAt(2), 0},
        {"the first removed", LevelProject, {}, removeAt(0), 0},
        {"the last moved up", LevelProject, {}, [](ListBox& l) { l.MoveString(4, 3); }, 0},
        {"an entry as long as the value it replaces",
         LevelProject,
         {},
         [](ListBox& l) {
             // lib/b.ptf has the nine characters of lib\b.ptf but for the slash, so comparing
             // lengths alone would wrongly keep the stored value.
             l.DeleteString(1);
             l.AddString("lib/b.ptf");
             l.MoveString(4, 1);
         },
         0},
        {"a longer entry starting as the value",
         LevelProject,
         {},
         [](ListBox& l) {
             // a.ptf.old begins with a.ptf, so a comparison that stops at the end of the stored
             // value would take them for equal.
             l.DeleteString(0);
             l.AddString("a.ptf.old");
             l.MoveString(4, 0);
         },
         0},
        {"two apart removed and one added",
         LevelProject,
         {},
         [](ListBox& l) {
             // The higher index goes first so that the lower one still points at lib\b.ptf. What
             // remains is the first, third and fifth value, then f.ptf.
             l.DeleteString(3);
             l.DeleteString(1);
             l.AddString("f.ptf");
         },
         0},
        {"two in a row removed",
         LevelProject,
         {},
         [](ListBox& l) {
             // After the first removal c.ptf has moved to index 1, so the same call twice removes
             // two neighbours.
             l.DeleteString(1);
             l.DeleteString(1);
         },
         0},
        {"the middle removed, a new entry before the last",
         LevelProject,
         {},
         [](ListBox& l) {
             // Four entries are left, f.ptf becomes index 4 and moves to 3, just before e.ptf. The
             // list is again five long, so its count does not show the change.
             l.DeleteString(2);
             l.AddString("f.ptf");
             l.MoveString(4, 3);
         },
         0},
        {"the first removed, the last moved up",
         LevelProject,
         {},
         [](ListBox& l) {
             l.DeleteString(0);
             l.MoveString(3, 2);
         },
         0},
        {"emptied", LevelProject, {}, [](ListBox& l) { l.ResetContent(); }, 0},
        {"in force at the site: moved to the project level", LevelSite, {}, addOne, 0},
        {"in force at the site, the middle removed", LevelSite, {}, removeAt(2), 0},
        {"locked at the site: every write refused", LevelSite, {"lock"}, addOne, 7},
        {"locked at the site, the middle removed: every write refused",
         LevelSite,
         {"lock"},
         removeAt(2),
         5},
    };
    // Entries in UTF-8 (one beyond ASCII), and a list holding an entry that is not UTF-8 (kept
    // as bytes).
    const Strings storedSets[] = {{"a.ptf", "lib\\b.ptf", "c.ptf", "d\xC3\xA9.ptf", "e.ptf"},
                                  {"a.ptf", "lib\\b.ptf", "c.ptf", "\xE3.ptf", "e.ptf"}};
    // Taken by reference, because the trace below tells the two sets apart by the address of the
    // array element.
    for (const Strings& stored : storedSets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (&stored == storedSets ? "" : ", bytes kept"));
            // Each case starts afresh. The page made on the old context goes before that context
            // is replaced, and the slot is a plain pointer that has to be set to the new one.
            page.reset();
            context = std::make_unique<SetupContext>();
            contextSlot = context.get();
            // Refusals add up across cases, and the count below is for this case alone.
            refusals.clear();
            StoreOptionsOff();
            Global()
                .Directive("ppt", c.winning)
                .Values(c.winning, stored)
                .Controls(LevelSite, c.controls);
            CQVPptDlg& p = MakePage();
            if (c.edit)
                c.edit(p.PartTableList);
            // Read after the edit, this is what clearing and appending every entry would store, so
            // it serves as the expected result.
            const Strings entries = Entries(p.PartTableList);
            p.pptChanged = 1;
            p.modified = 1;
            std::string names;
            EXPECT_EQ(p.CommitPage(names, 1), 1);
            EXPECT_EQ(Winning("ppt"), c.refused ? stored : entries);
            EXPECT_EQ(Directive("ppt")->winningLevel, c.refused ? c.winning : LevelProject);
            // A commit writes at the project level, so values stored at the site remain there even
            // once the project level wins.
            EXPECT_EQ(Directive("ppt")->Values(LevelSite).Values(),
                      c.winning == LevelSite ? stored : Strings{});
            // A write, or the report of a refused one, leaves the cursor at the end.
            EXPECT_TRUE(Directive("ppt")->WinningValues().CursorAtEnd());
            EXPECT_EQ(refusals.size(), c.refused);
            Strings words{"setOptions", "ppt", "-ppt"};
            // Copied, so that turning the slashes for the command leaves entries as they are.
            for (std::string entry : entries) {
                std::replace(entry.begin(), entry.end(), '\\', '/');
                words.push_back(entry);
            }
            EXPECT_EQ(Commands().back().words, words);
        }
    }
}

// Entries are bytes: a value that is not UTF-8 shows with replacement characters, but the page
// must hand back, move, remove and write exactly the bytes it read.
TEST_F(PageCommit, EntriesThatAreNotUtf8AreWrittenBackByteForByte) {
    StoreOptionsOff();
    // The third value repeats the first when letter case is ignored, and is dropped on loading.
    // The last literal is split because a hex escape runs on through every hex digit, and the b of
    // bom would be read as part of it.
    const Strings ppt{"a\xE3.ptf",
                      "\xff",
                      "A\xE3.PTF",
                      "\xfe",
                      "b\xC3\xA9.ptf",
                      "\xed\xa0\x80",
                      "\xef\xbb\xbf"
                      "bom.ptf"};
    Global().Directive("ppt").Values(LevelProject, ppt);
    Global().Directive("exclude_ppt").Values(LevelProject, {"\xE3"});
    CQVPptDlg& p = MakePage();
    // "\xff" and "\xfe" look alike on the page and are two entries all the same.
    const Strings shown{"a\xE3.ptf",
                        "\xff",
                        "\xfe",
                        "b\xC3\xA9.ptf",
                        "\xed\xa0\x80",
                        "\xef\xbb\xbf"
                        "bom.ptf"};
    EXPECT_EQ(Entries(p.PartTableList), shown);
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"\xE3"});
    // Letter case is ignored for the letters, while the byte that is not UTF-8 must match as it
    // is.
    EXPECT_TRUE(p.PartTableList.Contains("a\xE3.PtF"));

    // Moving the first entry down puts \xff at index 0, and \xfe is then at index 2. Removing that
    // one must not take its look-alike.
    p.PartTableList.SetCurSel(0);
    p.MoveSelected(p.PartTableList, 1);
    p.PartTableList.SetCurSel(2);
    ASSERT_EQ(p.PartTableList.GetText(2), "\xfe");
    p.PartTableList.DeleteString(2);
    EXPECT_FALSE(p.PartTableList.Contains("\xfe"));
    EXPECT_TRUE(p.PartTableList.Contains("\xff"));
    p.AddName(p.IncludeList, "in\xC0");

    // This list was not edited, so it is marked by hand to have its single byte written back too.
    p.excludeChanged = 1;
    p.modified = 1;
    std::string names;
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    const Strings written{"\xff", "a\xE3.ptf", "b\xC3\xA9.ptf", "\xed\xa0\x80",
                          "\xef\xbb\xbf"
                          "bom.ptf"};
    EXPECT_EQ(Winning("ppt"), written);
    EXPECT_EQ(Winning("exclude_ppt"), Strings{"\xE3"});
    EXPECT_EQ(Winning("include_ppt"), Strings{"in\xC0"});
    Strings words{"setOptions", "ppt", "-ppt"};
    words.insert(words.end(), written.begin(), written.end());
    words.insert(words.end(), {"-exclude_ppt", "\xE3", "-include_ppt", "in\xC0"});
    EXPECT_EQ(Commands().back().words, words);
}

// With expansion on, the page shows expansions, but an entry the user left alone (moved is
// still alone) is written and sent as it was read, so a portable reference survives a commit.
TEST_F(PageDriver, UntouchedEntriesAreCommittedAsStoredNotAsExpanded) {
    CurrentDirectory cwd;
    zelSetInstallRoot("/opt/zel");
    ::setenv("PAGE_TEST_PARTS", "/data/parts", 1);
    ::setenv("PAGE_TEST_TABLE", "OBSOLETE", 1);
    for (const char* name : {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"})
        Global().Directive(name).Values(LevelProject, {"OFF"});
    // Three ways of writing a reference and one plain name. The second and fourth both expand to
    // /data/parts\c.ptf, apart from letter case.
    const Strings stored{"$ZEL_INST_DIR/share/parts/standard.ptf", "${PAGE_TEST_PARTS}\\c.ptf",
                         "local.ptf", "$(PAGE_TEST_PARTS)\\C.PTF"};
    Global().Directive("ppt").Values(LevelProject, stored);
    Global().Directive("exclude_ppt").Values(LevelProject, {"$PAGE_TEST_TABLE"});
    Project().expandValues = 1;
    CQVPptDlg& p = MakePage();
    // The last value expands to a repeat of the second and is dropped, as any repeat is.
    const Strings shown{"/opt/zel/share/parts/standard.ptf", "/data/parts\\c.ptf", "local.ptf"};
    EXPECT_EQ(Entries(p.PartTableList), shown);
    EXPECT_EQ(Entries(p.ExcludeList), Strings{"OBSOLETE"});

    // Alt+Up moves the second entry to the top. Its stored text has to move with it, or the commit
    // would write the references in the wrong places.
    Select(p.PartTableList, 1);
    p.PartTableList.Widget()->setFocus();
    QTest::keyClick(p.PartTableList.Widget(), Qt::Key_Up, Qt::AltModifier);
    AddPpt("new.ptf");
    AddExclude("NEW_TABLE");
    EXPECT_EQ(Entries(p.PartTableList),
              (Strings{"/data/parts\\c.ptf", "/opt/zel/share/parts/standard.ptf", "local.ptf",
                       "new.ptf"}));

    std::string names;
    // Modified is not set by hand here, since the key and the add commands have already marked the
    // page.
    ASSERT_EQ(p.CommitPage(names, 1), 1);
    EXPECT_EQ(names, "ppt,exclude_ppt");
    const Strings written{"${PAGE_TEST_PARTS}\\c.ptf", "$ZEL_INST_DIR/share/parts/standard.ptf",
                          "local.ptf", "new.ptf"};
    EXPECT_EQ(Winning("ppt"), written);
    EXPECT_EQ(Winning("exclude_ppt"), (Strings{"$PAGE_TEST_TABLE", "NEW_TABLE"}));
    ASSERT_EQ(Commands().size(), 1u);
    // The command also carries the stored references, not the expansions, with only the backslash
    // turned.
    EXPECT_EQ(Commands()[0].words,
              (Strings{"setOptions", "ppt", "-ppt", "${PAGE_TEST_PARTS}/c.ptf",
                       "$ZEL_INST_DIR/share/parts/standard.ptf", "local.ptf", "new.ptf",
                       "-exclude_ppt", "$PAGE_TEST_TABLE", "NEW_TABLE"}));
    // What the page shows stays as it was.
    EXPECT_EQ(Entries(p.ExcludeList), (Strings{"OBSOLETE", "NEW_TABLE"}));
    EXPECT_EQ(p.PartTableList.GetText(1), "/opt/zel/share/parts/standard.ptf");

    // A removed entry takes its stored text with it; a later commit writes the rest as stored.
    Select(p.PartTableList, 0);
    // Removes ${PAGE_TEST_PARTS}\c.ptf, now first. If its stored text stayed behind, the entries
    // after it would be written with their neighbour's text.
    QTest::keyClick(p.PartTableList.Widget(), Qt::Key_Delete);
    p.modified = 1;
    ASSERT_EQ(p.CommitPage(names, 0), 1);
    EXPECT_EQ(Winning("ppt"),
              (Strings{"$ZEL_INST_DIR/share/parts/standard.ptf", "local.ptf", "new.ptf"}));
    zelSetInstallRoot(nullptr);
    ::unsetenv("PAGE_TEST_PARTS");
    ::unsetenv("PAGE_TEST_TABLE");
}

} // namespace
