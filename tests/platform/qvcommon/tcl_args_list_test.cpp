/*
 * Puts words into a Tcl argument list and checks that Tcl gets the same words back, whatever
 * blanks, braces, dollars or line ends they hold. Build fills a list word by word. The fixture
 * then feeds the resulting command to Tcl's list parser and to its command parser, and the second
 * one reports through the "unknown" command into recorded_. The remaining tests cover the list
 * object, words made from pieces, and the bytes that need no quoting.
 */
#include "platform/qvcommon/tcl_args_list.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tcl.h>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// A real interpreter in which every command is unknown: Tcl then calls "unknown" with the words
// of the command as parsed, which the test records.
class TclRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        CTclArgsList warmUp; // Tcl is initialised by the first list
        interp_ = Tcl_CreateInterp();
        // Tcl keeps the address of recorded_ and hands it to Record, which is static and has no
        // other way to the fixture. The interpreter must therefore go before the member does,
        // which TearDown sees to.
        Tcl_CreateObjCommand(interp_, "unknown", &Record, &recorded_, nullptr);
    }
    void TearDown() override { Tcl_DeleteInterp(interp_); }

    static int Record(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
        auto* recorded = static_cast<std::vector<Words>*>(data);
        Words words;
        // objv[0] is "unknown" itself, so the words of the command start at 1.
        for (int i = 1; i < objc; ++i) {
            int length = 0;
            const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
            words.emplace_back(bytes, static_cast<std::size_t>(length));
        }
        recorded->push_back(std::move(words));
        return TCL_OK;
    }

    // The words of `command` as Tcl's list parser splits it.
    Words SplitList(const std::string& command) {
        int count = 0;
        const char** elements = nullptr;
        EXPECT_EQ(Tcl_SplitList(interp_, command.c_str(), &count, &elements), TCL_OK)
            << Tcl_GetStringResult(interp_);
        Words words(elements, elements + count);
        // Tcl_SplitList returns the pointers and the strings in one block. A single Tcl_Free
        // releases both, and it has to come after the words were copied.
        Tcl_Free(reinterpret_cast<char*>(elements));
        return words;
    }

    // The words of `command` as Tcl's command parser hands them to the command it calls.
    Words Evaluate(const std::string& command) {
        recorded_.clear();
        EXPECT_EQ(Tcl_EvalEx(interp_, command.data(), static_cast<int>(command.size()), 0), TCL_OK)
            << Tcl_GetStringResult(interp_);
        // A semicolon or line end left unquoted would split the command, and Record would run once
        // for each part.
        EXPECT_LE(recorded_.size(), 1u) << "one command made several";
        // The command of an empty list calls nothing and records nothing, which counts here as no
        // words.
        return recorded_.empty() ? Words{} : recorded_.front();
    }

    Tcl_Interp* interp_ = nullptr;
    std::vector<Words> recorded_;
};

// Each word goes in as one piece. An empty word adds no characters, but its start and end still
// make it a word.
std::unique_ptr<CTclArgsList> Build(const Words& words) {
    auto list = std::make_unique<CTclArgsList>();
    for (const std::string& word : words) {
        list->StartArgument();
        list->AddToArgument(word.c_str());
        list->EndArgument();
    }
    return list;
}

struct RoundTripCase {
    const char* name;
    Words words;
};

// Most rows begin with setOptions and try the words after it. The later rows try the first word,
// where a bare # would turn the whole command into a comment. Wrapping in braces is not enough for
// every row: unbalanced braces and a trailing backslash break it, and Tcl replaces a backslash
// before a line end even inside braces.
const RoundTripCase roundTripCases[] = {
    {"plain", {"setOptions", "ppt", "-merge_ppt", "on"}},
    {"blanks and tabs", {"setOptions", "a b", " lead", "trail ", "tab\there", "  "}},
    {"empty words", {"setOptions", "", "-exclude_ppt", "", ""}},
    {"balanced braces", {"setOptions", "{a b}", "{}", "x{y}z", "{{nested}}"}},
    {"unbalanced braces", {"setOptions", "{", "}", "a{b", "}a{", "{{}", "x}"}},
    {"brackets", {"setOptions", "[exec rm x]", "[", "]", "a[b]c"}},
    {"dollars", {"setOptions", "$HOME", "${x}", "$(ZEL_INST_DIR)/lib", "$"}},
    {"backslashes",
     {"setOptions", "lib\\parts\\a.ptf", "\\", "\\\\", "a\\nb", "\\{", "\\$x", "\\\n"}},
    {"trailing backslash", {"setOptions", "dir\\", "{dir\\", "x \\"}},
    {"double quotes", {"setOptions", "\"", "\"quoted\"", "say \"hi\"", "\"unterminated"}},
    {"semicolons and comments", {"setOptions", "a;b", ";", "#x", "# comment"}},
    {"newlines", {"setOptions", "a\nb", "\n", "line\r\n", "\nlead"}},
    {"mixture", {"setOptions", "{\"$[\\ \n]}", "} {", "\\}", "{\\}"}},
    {"eight-bit text", {"setOptions", "caf\xc3\xa9.ptf", "\xe2\x82\xac"}},
    {"tricky first word", {"{a b}", "x"}},
    {"leading hash first word", {"#not a comment", "x"}},
    {"empty first word", {"", "x"}},
    {"no words", {}},
};

TEST_F(TclRoundTrip, CommandYieldsExactlyTheWordsPutIn) {
    for (const RoundTripCase& c : roundTripCases) {
        SCOPED_TRACE(c.name);
        const auto list = Build(c.words);
        const std::string command = list->Command();
        SCOPED_TRACE("command: " + command);
        EXPECT_EQ(list->Words(), c.words);
        EXPECT_EQ(SplitList(command), c.words);
        // The list parser substitutes nothing, so a bare $HOME would pass SplitList. Only the
        // command parser shows that dollars, brackets and semicolons are quoted as well.
        EXPECT_EQ(Evaluate(command), c.words);
    }
}

TEST_F(TclRoundTrip, CommandSubstitutesNothing) {
    // With x set, a substituted $x would arrive as "expanded" instead of failing as an unknown
    // variable.
    Tcl_SetVar(interp_, "x", "expanded", TCL_GLOBAL_ONLY);
    const auto list = Build({"setOptions", "[set ::hit 1]", "$x", "${x}"});
    EXPECT_EQ(Evaluate(list->Command()), (Words{"setOptions", "[set ::hit 1]", "$x", "${x}"}));
    // If the bracketed text had been run as a script, it would have left the global variable hit
    // behind.
    EXPECT_EQ(Tcl_GetVar(interp_, "hit", TCL_GLOBAL_ONLY), nullptr);
}

TEST_F(TclRoundTrip, ListObjectHoldsTheWords) {
    const Words words{"setOptions", "ppt", "-ppt", "a b.ptf", "{"};
    const auto list = Build(words);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(interp_, list->ListObj(), &count, &elements), TCL_OK);
    ASSERT_EQ(static_cast<std::size_t>(count), words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(Tcl_GetString(elements[i]), words[i]);

    recorded_.clear();
    // Evaluating the list object itself, without going through Command(), must call the same
    // command with the same words.
    ASSERT_EQ(Tcl_EvalObjEx(interp_, list->ListObj(), 0), TCL_OK);
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_.front(), words);
}

// A caller that keeps a reference to the list object must not see later words, and the list
// must go on growing.
TEST_F(TclRoundTrip, WordsAddedAfterListObjWasKept) {
    const auto list = Build({"setOptions"});
    Tcl_Obj* kept = list->ListObj();
    // This second reference makes the object shared. Tcl does not allow a shared object to be
    // changed in place, so the list has to go on with a copy of its own.
    Tcl_IncrRefCount(kept);
    list->StartArgument();
    list->AddToArgument("ppt");
    list->EndArgument();
    EXPECT_EQ(list->Words(), (Words{"setOptions", "ppt"}));
    EXPECT_STREQ(Tcl_GetString(kept), "setOptions");
    Tcl_DecrRefCount(kept);
}

TEST(CTclArgsListTest, WordsAreBuiltFromPieces) {
    CTclArgsList list;
    EXPECT_TRUE(list.Words().empty());
    EXPECT_EQ(list.Command(), "");

    list.StartArgument();
    list.AddToArgument("-");
    list.AddToArgument("exclude");
    list.AddToArgument("");
    // An empty or null piece adds nothing and does not end the word, so the five pieces give
    // "-exclude_ppt". The start and end without a piece that follow give an empty word.
    list.AddToArgument(nullptr);
    list.AddToArgument("_ppt");
    list.EndArgument();
    list.StartArgument();
    list.EndArgument();
    EXPECT_EQ(list.Words(), (Words{"-exclude_ppt", ""}));
}

// A word enters Words() when it is closed, either by EndArgument or by the next StartArgument. The
// surplus EndArgument must not add an empty word between "b" and "c".
TEST(CTclArgsListTest, OpenWordIsNotPartOfTheList) {
    CTclArgsList list;
    list.StartArgument();
    list.AddToArgument("a");
    EXPECT_TRUE(list.Words().empty());
    list.StartArgument(); // closes "a"
    list.AddToArgument("b");
    list.EndArgument();
    list.EndArgument();      // nothing open
    list.AddToArgument("c"); // opens a word
    list.EndArgument();
    EXPECT_EQ(list.Words(), (Words{"a", "b", "c"}));
}

} // namespace

namespace {

// Every byte at every place of words read eight bytes at a time and then one by one: only
// letters, digits and the marks Tcl never quotes let a word stand as it is, and such a word
// does stand so in the command.
TEST(CTclArgsListTest, EveryByteAtEveryPlaceDecidesWhetherAWordStandsAsItIs) {
    const std::string marks = "-_./:,+=@%^~*?!&|<>'()";
    // Written bare, an empty word would vanish between the blanks, so it needs quoting.
    EXPECT_FALSE(CTclArgsList::StandsAsIs(""));
    for (int byte = 1; byte < 256; ++byte) {
        const auto c = static_cast<char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || marks.find(c) != std::string::npos;
        // The sizes lie around the blocks of eight: 1 and 7 have only single bytes, 8 and 16 only
        // full blocks, 9 a block and one byte, 23 two blocks and seven bytes.
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{8},
                                       std::size_t{9}, std::size_t{16}, std::size_t{23}}) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string word(size, 'a');
                word[at] = c;
                // The assertion ends the test at the first wrong byte, so one mistake does not
                // print thousands of failures.
                ASSERT_EQ(CTclArgsList::StandsAsIs(word), plain)
                    << byte << " at " << at << " of " << size;
                if (plain) {
                    CTclArgsList list;
                    list.AddArgument("setOptions");
                    list.AddArgument(word);
                    // Ties the answer of StandsAsIs to what Command() writes: both must agree on
                    // which words go unquoted.
                    EXPECT_EQ(list.Command(), "setOptions " + word);
                }
            }
        }
    }
}

} // namespace
