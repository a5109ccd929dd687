#include "page/tool_tip.h"
#include "page_fixture.h"

#include <QFontMetrics>

namespace {

using Strings = std::vector<std::string>;

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- Shortening ----

struct ShortCase {
    const char* name;
    std::string text;
    std::size_t most;
    std::string shortened;
};
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

class Shortening : public ::testing::TestWithParam<ShortCase> {};

// A text is cut where a character starts, so what is shown is still UTF-8; bytes that are no
// UTF-8 are cut where the limit falls.
TEST_P(Shortening, CutsWhereACharacterStarts) {
    EXPECT_EQ(Shortened(GetParam().text, GetParam().most), GetParam().shortened);
}

const ShortCase kShortCases[] = {
    {"fits", "abcd", 4, "abcd"},
    {"ascii", "abcdef", 4, "abcd\xE2\x80\xA6"},
    {"twoByteCharacterAcrossTheLimit", "abc\xC3\xA9", 4, "abc\xE2\x80\xA6"},
    {"twoByteCharacterBeforeTheLimit", "ab\xC3\xA9x", 4, "ab\xC3\xA9\xE2\x80\xA6"},
    {"fourByteCharacterAcrossTheLimit", "a\xF0\x9F\x98\x80z", 4, "a\xE2\x80\xA6"},
    {"noUtf8", "\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80\xE2\x80\xA6"},
};
INSTANTIATE_TEST_SUITE_P(Texts, Shortening, ::testing::ValuesIn(kShortCases), RowName<ShortCase>);

// A tool tip's lines are at most kToolTipLine characters wide, and a text cut for it says how
// long it is.
TEST(ToolTipText, BreaksLongLinesAndTellsTheLengthOfACutText) {
    const std::string line(2 * kToolTipLine + 3, 'x');
    const QString tip = ToolTipText(line + "\nshort", 10 * kToolTipLine);
    const QStringList lines = tip.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), kToolTipLine);
    EXPECT_EQ(lines[1].size(), kToolTipLine);
    EXPECT_EQ(lines[2], QStringLiteral("xxx"));
    EXPECT_EQ(lines[3], QStringLiteral("short"));

    const QString cut = ToolTipText(std::string(1000, 'y') + std::string(500, 'z'), 300, true);
    EXPECT_TRUE(cut.startsWith(QString(kToolTipLine, QLatin1Char('y')) + QLatin1Char('\n')));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026) + QStringLiteral("\n(1500 characters in all)")))
        << cut.toStdString();
    EXPECT_LT(cut.size(), 400);
    EXPECT_FALSE(ToolTipText("abc", 300, true).contains(QStringLiteral("characters")));
}

// ---- Long entries in the lists ----

struct ListCase {
    const char* name;
    const char* directive;
    ListBox CQVPptDlg::*list;
    int32_t CQVPptDlg::*mark;
    const char* unit; // the text repeated to make a long value
};
const ListCase kLists[] = {
    {"partTableFiles", "ppt", &CQVPptDlg::PartTableList, &CQVPptDlg::pptChanged, "dir/"},
    {"exclude", "exclude_ppt", &CQVPptDlg::ExcludeList, &CQVPptDlg::excludeChanged, "TABLE_"},
    {"includeBeyondAscii", "include_ppt", &CQVPptDlg::IncludeList, &CQVPptDlg::includeChanged,
     "T\xC3\xA4"
     "belle_"},
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// More than a line edit holds by default (32767 characters), and far more than a row shows.
std::string LongValue(const char* unit, const std::string& end) {
    std::string value;
    while (value.size() < 100000)
        value += unit;
    return value + end;
}

class LongEntries : public EntryEditing, public ::testing::WithParamInterface<ListCase> {
public:
    ListBox& List() { return (*page).*(GetParam().list); }
    void SetUp() override {
        EntryEditing::SetUp();
        Global().Directive("use_library_ppt").Values(LevelProject, {"ON"});
        longA = LongValue(GetParam().unit, "A");
        longB = LongValue(GetParam().unit, "B");
        // Two long values alike in all that a row shows are two entries.
        Global().Directive(GetParam().directive).Values(LevelProject, {"short", longA, longB});
    }
    // The words the last setOptions command sent for the list.
    Strings SentList() {
        const Strings words = Commands().back().words;
        const auto from =
            std::find(words.begin(), words.end(), "-" + std::string(GetParam().directive));
        if (from == words.end())
            return {};
        const auto to = std::find_if(from + 1, words.end(),
                                     [](const std::string& w) { return w.rfind('-', 0) == 0; });
        return Strings(from + 1, to);
    }
    std::string longA;
    std::string longB;
};

// A long entry's row shows its beginning and an ellipsis, and the list is as wide as what it
// shows; the list itself holds, compares and hands out the whole text.
TEST_P(LongEntries, ShowShortenedButHoldTheWholeText) {
    MakePage();
    ListBox& list = List();
    ASSERT_EQ(Entries(list), (Strings{"short", longA, longB}));
    const std::string shown = list.Widget()->item(1)->text().toStdString();
    EXPECT_EQ(shown, Shortened(longA));
    EXPECT_TRUE(EndsWith(shown, kEllipsis));
    EXPECT_LE(shown.size(), kShownMost + kEllipsis.size());
    EXPECT_EQ(shown.substr(0, shown.size() - kEllipsis.size()),
              longA.substr(0, shown.size() - kEllipsis.size()));
    EXPECT_EQ(list.Widget()->item(2)->text(), list.Widget()->item(1)->text());

    const QFontMetrics metrics(list.Widget()->font());
    const int widest = metrics.horizontalAdvance(QString::fromStdString(shown));
    EXPECT_EQ(list.TextWidth(longA), widest);
    EXPECT_EQ(list.GetHorizontalExtent(), widest + 5);

    EXPECT_TRUE(list.Contains(longB));
    EXPECT_FALSE(list.Contains(shown));
    EXPECT_EQ(list.FindStringExact(longB), 2);
    EXPECT_EQ(list.GetStoredText(2), longB);
    // A repeat of the whole text is not added; one that differs past what is shown is.
    auto add = [&](const std::string& text) {
        if (GetParam().list == &CQVPptDlg::PartTableList)
            page->AddPptPaths({text});
        else
            page->AddName(list, text);
    };
    add(longA);
    EXPECT_EQ(list.GetCount(), 3);
    add(LongValue(GetParam().unit, "C"));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetText(3), LongValue(GetParam().unit, "C"));
}

// The tool tip shows the beginning of the whole text, a line at a time, and how long it is,
// without growing with the text.
TEST_P(LongEntries, ToolTipShowsTheBeginningAndTheLength) {
    MakePage();
    ListBox& list = List();
    const QString markup = HoverToolTip(*list.Widget(), 1);
    ASSERT_FALSE(markup.isEmpty());
    EXPECT_LT(markup.size(), 8000);
    // What the user reads; the markup holds break opportunities besides.
    const QString tip = ShownToolTip(markup);
    const QString count =
        QStringLiteral("(%1 characters in all)").arg(QString::fromStdString(longA).size());
    EXPECT_TRUE(tip.contains(count)) << tip.left(200).toStdString();
    EXPECT_TRUE(
        QString(tip).remove(QChar('\n')).contains(QString::fromStdString(longA.substr(0, 18))));
    // A note about the entry (the part table file's health) is shortened alike.
    const QVariant description = list.Widget()->item(1)->data(Qt::AccessibleDescriptionRole);
    if (description.isValid()) {
        EXPECT_LE(description.toString().toUtf8().size(),
                  static_cast<qsizetype>(kShownMost + kEllipsis.size()));
    }
}

// F2 edits the whole text, and the commit writes and sends it whole; so do commits of a list
// whose long entries were moved or left alone, and a remove takes the whole entry.
TEST_P(LongEntries, EditCommitAndSendTheWholeText) {
    MakePage();
    ListBox& list = List();
    PressF2(list, 1);
    QLineEdit* editor = EditorOf(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), longA);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "Z");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    const std::string edited = longA + "Z";
    EXPECT_EQ(Entries(list), (Strings{"short", edited, longB}));
    ExpectNotices(1);

    std::string names;
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"short", edited, longB}));
    EXPECT_EQ(SentList(), (Strings{"short", edited, longB}));

    // Opened and ended unchanged: nothing happens.
    PressF2(list, 2);
    ASSERT_NE(EditorOf(list), nullptr);
    EXPECT_EQ(EditorOf(list)->text().toStdString(), longB);
    QTest::keyClick(EditorOf(list), Qt::Key_Return);
    EXPECT_EQ(page->modified, 0u);

    page->MoveSelected(list, -1);
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"short", longB, edited}));
    EXPECT_EQ(SentList(), (Strings{"short", longB, edited}));

    list.SetCurSel(2);
    page->OnCommand(page->RowOf(list)->removeCommand);
    EXPECT_EQ(Entries(list), (Strings{"short", longB}));
    ASSERT_EQ(page->CommitPage(names, 1), 1);
    EXPECT_EQ(Winning(GetParam().directive), (Strings{"short", longB}));
}

INSTANTIATE_TEST_SUITE_P(Lists, LongEntries, ::testing::ValuesIn(kLists), RowName<ListCase>);

} // namespace
