// The log pane's summary of a long line, made from the words: its head and length are those of
// the line the words make.
#include "host/app/log_summary.h"
#include "platform/qvcommon/tcl_args_list.h"

#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <tcl.h>

namespace {

const std::string kPrefix = "prefix: ";

// Random lists of words, short and long, of bytes that stand as they are and (in some rounds)
// bytes that Tcl quotes or JSON escapes, and bytes beyond ASCII.
template <typename Each> void ForRandomLists(Each each) {
    const std::string plain = "abcXYZ019-_./:,+=@%^~*?!&|<>'()";
    const std::string special = " \t\n\r\x01{}[]$;\"\\#\xc3\xa9";
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fffu;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        CTclArgsList list;
        const unsigned words = next() % 40;
        for (unsigned w = 0; w < words; ++w) {
            std::string word;
            const unsigned size = next() % (round % 4 == 0 ? 60 : 8);
            for (unsigned i = 0; i < size; ++i) {
                const bool odd = round % 3 == 0 && next() % 50 == 0;
                word += odd ? special[next() % special.size()] : plain[next() % plain.size()];
            }
            list.AddArgument(word);
        }
        each(list);
    }
}

const std::size_t kHeads[] = {0, 1, 50, 100000};

// The head starts the line and holds at least `headBytes` of it, or all of it.
void ExpectHeadOf(const std::string& line, const LineSummary& summary, std::size_t headBytes) {
    EXPECT_EQ(line.compare(0, summary.head.size(), summary.head), 0) << summary.head;
    EXPECT_GE(summary.head.size(), std::min(headBytes, line.size()));
    EXPECT_EQ(summary.units, static_cast<std::size_t>(QString::fromStdString(line).size()));
}

TEST(LogSummary, ACommandOfWordsThatStandAsTheyAreIsSummarisedAsCommandMakesIt) {
    ForRandomLists([](const CTclArgsList& list) {
        bool allPlain = true;
        for (const std::string& word : list.Words())
            allPlain = allPlain && CTclArgsList::StandsAsIs(word);
        const TclWords words(list.ListObj());
        for (const std::size_t headBytes : kHeads) {
            const std::optional<LineSummary> summary = SummariseCommand(kPrefix, words, headBytes);
            ASSERT_EQ(summary.has_value(), allPlain);
            if (summary)
                ExpectHeadOf(kPrefix + list.Command(), *summary, headBytes);
        }
    });
}

TEST(LogSummary, AJsonArrayOfAsciiWordsIsSummarisedAsAppendJsonWordsMakesIt) {
    ForRandomLists([](const CTclArgsList& list) {
        std::string line = kPrefix;
        AppendJsonWords(line, list.Words());
        bool allPlain = true;
        for (const std::string& word : list.Words())
            allPlain = allPlain && CTclArgsList::StandsAsIs(word);
        const bool ascii = std::all_of(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const TclWords words(list.ListObj());
        for (const std::size_t headBytes : kHeads) {
            const std::optional<LineSummary> summary =
                SummariseJsonWords(kPrefix, words, headBytes);
            ASSERT_EQ(summary.has_value(), ascii);
            if (summary)
                ExpectHeadOf(line, *summary, headBytes);
            // Words known to stand as they are give the same summary without being read again.
            if (summary && allPlain) {
                const std::optional<LineSummary> known =
                    SummariseJsonWords(kPrefix, words, headBytes, true);
                ASSERT_TRUE(known);
                EXPECT_EQ(known->head, summary->head);
                EXPECT_EQ(known->units, summary->units);
            }
        }
    });
}

// The received words are the command's own objects after its name; equal bytes in other
// objects, or other words, are not.
TEST(LogSummary, ArgumentsAreTheCommandsOwnWordsAfterItsName) {
    CTclArgsList list;
    for (const char* word : {"setOptions", "-ppt", "a.ptf", "b.ptf"})
        list.AddArgument(word);
    const TclWords command(list.ListObj());
    int count = 0;
    Tcl_Obj** elements = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(nullptr, list.ListObj(), &count, &elements), TCL_OK);
    const TclWords own(Tcl_NewListObj(count - 1, elements + 1));
    CTclArgsList copy;
    for (const char* word : {"-ppt", "a.ptf", "b.ptf"})
        copy.AddArgument(word);
    const TclWords equalBytes(copy.ListObj());
    const TclWords fewer(Tcl_NewListObj(count - 2, elements + 1));
    const TclWords none(Tcl_NewListObj(0, nullptr));
    EXPECT_TRUE(AreArgumentsOf(own, command));
    EXPECT_FALSE(AreArgumentsOf(equalBytes, command));
    EXPECT_FALSE(AreArgumentsOf(fewer, command));
    EXPECT_FALSE(AreArgumentsOf(none, command));
    EXPECT_FALSE(AreArgumentsOf(own, TclWords()));
}

} // namespace
