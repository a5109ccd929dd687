// The widest entry found without laying out every entry must be exactly the widest of laying
// out every entry, whatever the text: kerning, ligatures, marks, right-to-left, CJK, emoji, tabs,
// bytes that are not UTF-8 and texts longer than the layout shapes in one piece, and whatever
// the font's kerning, hinting and spacing.
#include "page/entry_health.h"
#include "page/list_box.h"
#include "page/text_width_model.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

QString Shown(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int WidestByLayingOutEach(const QFont& font, const Strings& texts) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(Shown(text)));
    return widest;
}

// Pieces that shaping treats in its own ways, mixed into plain path text.
const char* const kPieces[] = {
    "ffi",
    "ffl",
    "ff.",
    "fff",
    "office",
    "fi",
    "fl",
    "AV",
    "To",
    "Wa",
    "Ty.",
    "LT",
    "r,",
    "\t",
    "a\tb",
    "e\xcc\x81",
    "n\xcc\x83",
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
    "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",
    "\xe4\xb8\xad\xe6\x96\x87",
    "\xf0\x9f\x98\x80",
    "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
    "\xff\xfe",
    "\xc3(",
    "\xe2\x82",
    " ",
    "  ",
    "..",
    "--",
    "->",
    "www",
    "\x7f",
    "\xc2\x9c",
};

std::string RandomText(std::mt19937& rng) {
    std::string text;
    const int parts = static_cast<int>(rng() % 8);
    for (int p = 0; p < parts; ++p) {
        switch (rng() % 4) {
        case 0:
            text += kPieces[rng() % std::size(kPieces)];
            break;
        case 1:
            text += static_cast<char>(0x20 + rng() % 0x5f); // any printable ASCII
            break;
        default:
            text += "lib/parts/table_" + std::to_string(rng() % 100000) + ".ptf";
            break;
        }
    }
    return text;
}

std::vector<QFont> Fonts() {
    std::vector<QFont> fonts{QListWidget().font()};
    for (const char* family : {"DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans Condensed"}) {
        fonts.emplace_back(family, 11);
        fonts.emplace_back(family, 9);
        fonts.back().setBold(true);
    }
    QFont spaced = fonts.front();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    fonts.push_back(spaced);
    return fonts;
}

// The layout shapes a text in items of at most this many characters and kerns nothing across
// two items.
constexpr std::size_t kLayoutItem = 4096;

// `size` characters of path text with `pair`, two letters most fonts kern, across every item
// boundary (or ending the text when it has none). `inside`: the pair one character earlier,
// within its item: the same letters and (but where the text ends) the same pairs, none of them
// across a boundary.
std::string Straddling(std::size_t size, const std::string& pair, bool inside) {
    std::string text;
    while (text.size() < size)
        text += "lib/parts/table_";
    text.resize(size);
    std::vector<std::size_t> boundaries;
    for (std::size_t b = kLayoutItem; b < size; b += kLayoutItem)
        boundaries.push_back(b);
    if (boundaries.empty())
        boundaries.push_back(size - 1);
    for (const std::size_t b : boundaries) {
        const std::string around = inside ? "l" + pair + "ll" : "ll" + pair + "l";
        for (std::size_t i = 0; i < around.size(); ++i)
            if (b - 3 + i < size)
                text[b - 3 + i] = around[i];
    }
    return text;
}

const std::size_t kLongSizes[] = {kLayoutItem - 1, kLayoutItem, kLayoutItem + 1,
                                  3 * kLayoutItem + 2};
const char* const kKernedPairs[] = {"AV", "To", "Wa"};

// Fonts large enough that a kerned pair is worth more than the rounding to whole pixels.
std::vector<QFont> LargeFonts() {
    std::vector<QFont> fonts;
    for (QFont font : Fonts()) {
        font.setPixelSize(48);
        fonts.push_back(font);
    }
    return fonts;
}

// Short entries that are narrower than any of the texts beside them, enough for the model.
Strings WithShortEntries(Strings texts) {
    for (char c = 'a'; c < 'a' + 16; ++c)
        texts.emplace_back(1, c);
    return texts;
}

int WidestInList(const ListBox& list, const Strings& texts) {
    int widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, list.TextWidth(text));
    return widest;
}

Strings Entries(const ListBox& list) {
    Strings entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(list.GetText(i));
    return entries;
}

} // namespace

TEST(TextWidthModel, WidestOfRandomListsIsTheWidestOfLayingOutEachEntry) {
    std::mt19937 rng(2024);
    for (const QFont& font : Fonts()) {
        SCOPED_TRACE(font.key().toStdString());
        for (int list = 0; list < 60; ++list) {
            Strings texts(16 + rng() % 100);
            for (std::string& text : texts)
                text = RandomText(rng);
            // Lists of near-equal entries, where the widest differs from the rest by a piece.
            if (list % 3 == 0) {
                const std::string same = "lib/parts/standard/part_table_";
                for (std::string& text : texts)
                    text = same + std::to_string(100000 + rng() % 900000) + ".ptf";
                texts[rng() % texts.size()] += kPieces[rng() % std::size(kPieces)];
            }
            ASSERT_EQ(WidestTextWidth(font, texts), WidestByLayingOutEach(font, texts))
                << "list " << list;
        }
    }
}

TEST(TextWidthModel, ModelWidthIsTheLayoutWidthWheneverThereIsOne) {
    std::mt19937 rng(77);
    for (const QFont& font : Fonts()) {
        SCOPED_TRACE(font.key().toStdString());
        TextWidthModel model(font);
        const QFontMetricsF metrics(font);
        int covered = 0;
        for (int i = 0; i < 3000; ++i) {
            const std::string text = RandomText(rng);
            std::int64_t budget = 1000;
            if (const auto width = model.Width64(text, budget)) {
                ++covered;
                ASSERT_EQ(*width, std::llround(metrics.horizontalAdvance(Shown(text)) * 64))
                    << text;
            }
        }
        EXPECT_GT(covered, 300); // the model covers plain path text
    }
}

// Resumed after the characters a text shares with the one before, the walk gives what a walk
// from the start gives, for texts that part anywhere: in plain text, in a ligature, before a tab
// or a byte beyond ASCII, and for texts that are the start of the one before.
TEST(TextWidthModel, ResumedAfterASharedStartTheWidthIsTheWholeWalks) {
    std::mt19937 rng(31);
    const std::string stems[] = {"lib/parts/standard/part_table_", "lib/parts/of", "Wa", ""};
    for (const QFont& font : Fonts()) {
        SCOPED_TRACE(font.key().toStdString());
        TextWidthModel resumed(font);
        TextWidthModel whole(font);
        std::vector<std::int64_t> widths;
        std::string last;
        int covered = 0;
        for (int i = 0; i < 2000; ++i) {
            std::string text = stems[rng() % std::size(stems)];
            if (rng() % 4 == 0)
                text = last.substr(0, rng() % (last.size() + 1));
            text += rng() % 2 ? std::to_string(rng() % 1000) : RandomText(rng);
            std::size_t shared = 0;
            while (shared < std::min(text.size(), last.size()) && text[shared] == last[shared])
                ++shared;
            std::int64_t budget = 1000;
            std::int64_t wholeBudget = 1000;
            const auto width = resumed.Width64After(text, shared, widths, budget);
            const auto expected = whole.Width64(text, wholeBudget);
            ASSERT_EQ(width, expected) << text << " after " << last;
            ASSERT_LE(widths.size(), text.size());
            if (width) {
                ++covered;
                ASSERT_EQ(widths.size(), text.size());
                ASSERT_EQ(widths.back(), *width);
            }
            last = std::move(text);
        }
        EXPECT_GT(covered, 300);
    }
}

// A text longer than the layout's item is laid out in pieces, kerned within each piece only; a
// model width, where there is one, is that width.
TEST(TextWidthModel, ModelWidthOfTextsLongerThanALayoutItemIsTheirLayoutWidth) {
    for (const QFont& font : LargeFonts()) {
        SCOPED_TRACE(font.key().toStdString());
        TextWidthModel model(font);
        const QFontMetricsF metrics(font);
        for (const std::size_t size : kLongSizes) {
            for (const char* pair : kKernedPairs) {
                for (const bool inside : {false, true}) {
                    const std::string text = Straddling(size, pair, inside);
                    std::int64_t budget = 1000;
                    if (const auto width = model.Width64(text, budget)) {
                        ASSERT_EQ(*width, std::llround(metrics.horizontalAdvance(Shown(text)) * 64))
                            << size << " characters, " << pair << (inside ? " inside" : "");
                    }
                }
            }
        }
    }
}

// The same letters kerned across an item boundary or within an item: the one across is wider,
// though a model that kerns it would find the two alike.
TEST(TextWidthModel, WidestOfTextsLongerThanALayoutItemIsTheWidestOfLayingOutEach) {
    std::vector<QFont> fonts = Fonts();
    for (const QFont& font : LargeFonts())
        fonts.push_back(font);
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.key().toStdString());
        for (const std::size_t size : kLongSizes) {
            for (const char* pair : kKernedPairs) {
                const Strings texts =
                    WithShortEntries({Straddling(size, pair, true), Straddling(size, pair, false)});
                ASSERT_EQ(WidestTextWidth(font, texts), WidestByLayingOutEach(font, texts))
                    << size << " characters, " << pair;
            }
        }
    }
}

namespace {

// Changes of a font that change the layout's advances (most fonts kern; hinting moves advances
// to whole pixels or off them), some of which QFont::key() does not tell.
struct FontChange {
    const char* name;
    void (*change)(QFont&);
};
const FontChange kFontChanges[] = {
    {"kerning off", [](QFont& f) { f.setKerning(false); }},
    {"full hinting", [](QFont& f) { f.setHintingPreference(QFont::PreferFullHinting); }},
    {"no hinting", [](QFont& f) { f.setHintingPreference(QFont::PreferNoHinting); }},
    {"vertical hinting", [](QFont& f) { f.setHintingPreference(QFont::PreferVerticalHinting); }},
    {"no antialias", [](QFont& f) { f.setStyleStrategy(QFont::NoAntialias); }},
    {"letter spacing", [](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4); }},
    {"letter spacing in percent",
     [](QFont& f) { f.setLetterSpacing(QFont::PercentageSpacing, 104); }},
    {"word spacing", [](QFont& f) { f.setWordSpacing(1.5); }},
    {"stretch", [](QFont& f) { f.setStretch(QFont::Condensed); }},
};

// Two texts that change places as the widest between `before` and `after`, when there are any
// (a change that moves no advance has none): with a model of `before` the list would take the
// wrong one. Otherwise every candidate.
Strings Reordered(const QFont& before, const QFont& after) {
    Strings candidates;
    for (const char* piece : {"AV", "To", "Wa", "Ty.", "r,", "a b ", "ffi", "x", "l", "m", "W"})
        for (int n = 1; n <= 24; ++n) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += piece;
            candidates.push_back(text);
        }
    const QFontMetrics was(before);
    const QFontMetrics is(after);
    std::vector<int> wasWidth;
    std::vector<int> isWidth;
    for (const std::string& text : candidates) {
        wasWidth.push_back(was.horizontalAdvance(Shown(text)));
        isWidth.push_back(is.horizontalAdvance(Shown(text)));
    }
    for (std::size_t a = 0; a < candidates.size(); ++a)
        for (std::size_t b = 0; b < candidates.size(); ++b)
            if (wasWidth[a] < wasWidth[b] && isWidth[a] > isWidth[b])
                return {candidates[a], candidates[b]};
    return candidates;
}

} // namespace

// A list loaded in one font, then loaded again after a change of the font, has the widest of
// the new font.
TEST(TextWidthModel, AfterAFontChangeTheWidestIsThatOfTheNewFont) {
    for (const FontChange& c : kFontChanges) {
        SCOPED_TRACE(c.name);
        QListWidget widget;
        QFont font = widget.font();
        font.setPixelSize(24);
        widget.setFont(font);
        ListBox list;
        list.Attach(&widget);
        QFont changed = font;
        c.change(changed);
        const Strings texts = WithShortEntries(Reordered(font, changed));
        Strings loaded = texts;
        const int widest = list.AddStrings(loaded);
        ASSERT_EQ(widest, WidestInList(list, Entries(list)));
        widget.setFont(changed);
        list.ResetContent();
        Strings reloaded = texts;
        const int widestAfter = list.AddStrings(reloaded);
        EXPECT_EQ(widestAfter, WidestInList(list, Entries(list)));
    }
}

// One model for a font and what is the same font; another for each change of its advances.
TEST(TextWidthModel, EveryChangeOfTheAdvancesHasItsOwnModel) {
    QFont font = QListWidget().font();
    font.setPixelSize(24);
    TextWidthModel& model = TextWidthModel::For(font);
    EXPECT_EQ(&TextWidthModel::For(QFont(font)), &model);
    for (const FontChange& c : kFontChanges) {
        SCOPED_TRACE(c.name);
        QFont changed = font;
        c.change(changed);
        EXPECT_NE(&TextWidthModel::For(changed), &model);
    }
}

TEST(TextWidthModel, CoversPrintableAsciiOnly) {
    TextWidthModel model(QListWidget().font());
    struct Case {
        const char* name;
        std::string text;
        bool covered;
    };
    const Case cases[] = {
        {"plain", "lib/parts/a_table.ptf", true},
        {"spaces", "a b  c", true},
        {"tab", "a\tb", false},
        {"delete", "a\x7f", false},
        {"accent", "caf\xc3\xa9", false},
        {"combining", "e\xcc\x81", false},
        {"hebrew", "\xd7\xa9\xd7\x9c", false},
        {"cjk", "\xe4\xb8\xad", false},
        {"emoji", "\xf0\x9f\x98\x80", false},
        {"not utf-8", "a\xff", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t budget = 1000;
        EXPECT_EQ(model.Width64(c.text, budget).has_value(), c.covered);
    }
}

TEST(TextWidthModel, LearnsNothingBeyondItsBudget) {
    TextWidthModel model(QListWidget().font());
    std::int64_t none = 0;
    EXPECT_FALSE(model.Width64("abc", none).has_value());
    EXPECT_TRUE(model.Width64("a", none).has_value()); // advances are known from the start
    std::int64_t some = 1000;
    EXPECT_TRUE(model.Width64("abc", some).has_value());
    EXPECT_EQ(some, 1000 - 3);                           // two pairs and one run of three
    EXPECT_TRUE(model.Width64("abc", none).has_value()); // learnt once, kept
}

TEST(TextWidthModel, ADisagreeingLayoutEndsTheModel) {
    TextWidthModel model(QListWidget().font());
    std::int64_t budget = 1000;
    const auto width = model.Width64("table", budget);
    ASSERT_TRUE(width.has_value());
    EXPECT_TRUE(model.Confirms("table", *width));
    EXPECT_FALSE(model.Confirms("table", *width + 1));
    EXPECT_FALSE(model.Trusted());
    EXPECT_FALSE(model.Width64("table", budget).has_value());
}

TEST(TextWidthModel, ListBoxWidestIsTheWidestOfLayingOutEachEntry) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        Strings texts(20 + rng() % 200);
        for (std::string& text : texts)
            text = RandomText(rng) + std::to_string(round);
        list.ResetContent();
        Strings added = texts;
        const int widest = list.AddStrings(added);
        int expected = 0;
        for (const std::string& text : added)
            expected = std::max(expected, list.TextWidth(text));
        ASSERT_EQ(widest, expected) << "round " << round;
    }
}

TEST(ListBoxMarks, AddStringsMarksTheEntriesTheMarkerNamesInOneGo) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    list.AddString("listed");
    const QIcon icon = widget.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    Strings asked;
    Strings texts{"a", "LISTED", "missing", "b", "note only", "A"};
    const int widest = list.AddStrings(texts, [&](const std::string& text) {
        asked.push_back(text);
        if (text == "missing")
            return std::pair<QIcon, std::string>{icon, "Not found: missing"};
        if (text == "note only")
            return std::pair<QIcon, std::string>{QIcon(), "Expands to: x"};
        return std::pair<QIcon, std::string>{};
    });
    EXPECT_EQ(texts, (Strings{"a", "missing", "b", "note only"}));
    EXPECT_EQ(asked, texts); // the repeats are not asked about
    EXPECT_EQ(widest, WidestInList(list, texts));
    ASSERT_EQ(list.GetCount(), 5);
    struct Row {
        int index;
        bool icon;
        std::string note;
    };
    const Row rows[] = {{0, false, ""},
                        {1, false, ""},
                        {2, true, "Not found: missing"},
                        {3, false, ""},
                        {4, false, "Expands to: x"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(list.HasIcon(row.index), row.icon);
        EXPECT_EQ(list.GetNote(row.index), row.note);
        const QListWidgetItem* item = widget.item(row.index);
        EXPECT_EQ(item->data(Qt::AccessibleDescriptionRole).toString().toStdString(), row.note);
        EXPECT_EQ(item->data(Qt::ToolTipRole).isValid(), !row.note.empty());
    }
    EXPECT_EQ(Entries(list), (Strings{"listed", "a", "missing", "b", "note only"}));
    // A marked entry moves with its mark.
    ASSERT_TRUE(list.MoveString(2, 0));
    EXPECT_EQ(list.GetNote(0), "Not found: missing");
    EXPECT_TRUE(list.HasIcon(0));
}

// Marks worked out on a worker give the list the same entries, marks and widest as marks
// asked for entry by entry; the icon is asked for once, and only when an entry is marked.
TEST(ListBoxMarks, MarksWorkedOutAsideGiveTheSameListAsMarksAskedInTurn) {
    const QIcon icon = QListWidget().style()->standardIcon(QStyle::SP_MessageBoxWarning);
    std::mt19937 rng(9);
    for (const int size : {0, 1, 255, 256, 257, 2000}) {
        SCOPED_TRACE(size);
        Strings texts;
        for (int i = 0; i < size; ++i)
            texts.push_back(i % 7 == 6 ? texts[rng() % texts.size()] : RandomText(rng));
        auto plain = [](const std::string& text) {
            PlainMark mark;
            mark.icon = text.size() % 3 == 0;
            if (text.size() % 2 == 0)
                mark.note = "note of " + text;
            return mark;
        };
        QListWidget inTurnWidget;
        QListWidget asideWidget;
        ListBox inTurn;
        ListBox aside;
        inTurn.Attach(&inTurnWidget);
        aside.Attach(&asideWidget);
        inTurn.AddString("listed");
        aside.AddString("listed");
        Strings inTurnTexts = texts;
        Strings asideTexts = texts;
        std::vector<std::size_t> inTurnFrom;
        std::vector<std::size_t> asideFrom;
        const int inTurnWidest = inTurn.AddStrings(
            inTurnTexts,
            [&](const std::string& text) {
                const PlainMark mark = plain(text);
                return std::pair<QIcon, std::string>{mark.icon ? icon : QIcon(), mark.note};
            },
            &inTurnFrom);
        int iconAsked = 0;
        const int asideWidest = AddStringsMarkedAside(
            aside, asideTexts, plain,
            [&] {
                ++iconAsked;
                return icon;
            },
            &asideFrom);
        EXPECT_EQ(asideWidest, inTurnWidest);
        EXPECT_EQ(asideTexts, inTurnTexts);
        EXPECT_EQ(asideFrom, inTurnFrom);
        ASSERT_EQ(Entries(aside), Entries(inTurn));
        bool anyIcon = false;
        for (int i = 0; i < aside.GetCount(); ++i) {
            EXPECT_EQ(aside.HasIcon(i), inTurn.HasIcon(i)) << i;
            EXPECT_EQ(aside.GetNote(i), inTurn.GetNote(i)) << i;
            anyIcon = anyIcon || aside.HasIcon(i);
        }
        EXPECT_EQ(iconAsked, anyIcon ? 1 : 0);
    }
}

TEST(ListBoxMarks, AFailingMarkerFailsTheAddAfterTheWorkerEnds) {
    QListWidget widget;
    ListBox list;
    list.Attach(&widget);
    Strings texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("entry " + std::to_string(i));
    auto failAt = [](const std::string& text) {
        if (text == "entry 700")
            throw std::runtime_error("no mark");
        return PlainMark{};
    };
    EXPECT_THROW(AddStringsMarkedAside(list, texts, failAt, nullptr), std::runtime_error);
    EXPECT_LE(list.GetCount(), 700);
}

// A batch that fails part way keeps what it put in findable: each entry in is listed (in any
// letter case) and its repeats are dropped by a later add, while the entries never put in are not.
// "entry 300" fails: aside its icon is asked for and fails, with the 300 entries before it in;
// in turn its mark fails, with the entries up to "entry 100" in, which a note put in at once.
TEST(ListBoxMarks, EntriesPutInByAFailedBatchAreListed) {
    struct Case {
        const char* name;
        bool aside;
        bool keyed;
        int in;
    };
    const Case cases[] = {
        {"marked aside", true, false, 300},
        {"marked in turn", false, false, 101},
        {"marked aside, keyed", true, true, 300},
        {"marked in turn, keyed", false, true, 101},
    };
    const std::string failing = "entry 300";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QListWidget widget;
        ListBox list;
        list.Attach(&widget);
        if (c.keyed)
            list.SetKeyForm([](std::string_view text, std::string& key) { key = text; });
        Strings texts;
        for (int i = 0; i < 1000; ++i)
            texts.push_back("entry " + std::to_string(i % 900));
        if (c.aside) {
            auto markOf = [&failing](const std::string& text) {
                return PlainMark{text == failing, {}};
            };
            auto iconOf = []() -> QIcon { throw std::runtime_error("no icon"); };
            EXPECT_THROW(AddStringsMarkedAside(list, texts, markOf, iconOf), std::runtime_error);
        } else {
            auto markOf = [&failing](const std::string& text) {
                if (text == failing)
                    throw std::runtime_error("no mark");
                return std::make_pair(QIcon(), std::string(text == "entry 100" ? "note" : ""));
            };
            EXPECT_THROW(list.AddStrings(texts, markOf), std::runtime_error);
        }
        const int count = list.GetCount();
        ASSERT_EQ(count, c.in);
        for (int i = 0; i < count; ++i) {
            std::string upper = list.GetText(i);
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            EXPECT_TRUE(list.Contains(upper)) << i;
            EXPECT_EQ(list.FindStringExact(upper), i);
        }
        EXPECT_FALSE(list.Contains(failing));
        EXPECT_FALSE(list.Contains("entry 899"));
        Strings again{"ENTRY 0", "Entry " + std::to_string(c.in - 1), failing};
        list.AddStrings(again);
        EXPECT_EQ(again, Strings{failing});
        EXPECT_EQ(list.GetCount(), count + 1);
    }
}
