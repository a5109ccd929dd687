/*
 * Checks that a Tcl list given to the host runs as one command whose words arrive byte for byte,
 * with no substitution, and that nothing but setOptions reports options. Words go through Build
 * into a CTclArgsList, its Tcl object goes to EvaluateList, and the returned Evaluation gives the
 * return code, the result text, whether setOptions ran and with which arguments. The fixture keeps
 * one host per test, so evaluations that follow each other also show whether state leaks from one
 * to the next. SplitList and JsonWords are checked apart, on plain text and word lists.
 */
#include "host/app/tcl_command_host.h"
#include "platform/qvcommon/tcl_args_list.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Each word goes through its own start, add and end, so an empty word still makes an argument and
// blanks or brackets inside a word never split it. Words pass as C strings, so one with a null
// byte would be cut there.
std::unique_ptr<CTclArgsList> Build(const Words& words) {
    auto list = std::make_unique<CTclArgsList>();
    for (const std::string& word : words) {
        list->StartArgument();
        list->AddToArgument(word.c_str());
        list->EndArgument();
    }
    return list;
}

// Runs each test in a fresh empty directory as the current directory, so that anything a command
// manages to create shows up there.
class TclCommandHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the buffer must be writable and holds
        // the real directory name only after the call.
        std::string pattern = (fs::temp_directory_path() / "tclhost-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    // The current directory is put back before the removal, so the process is not left standing in
    // a directory that no longer exists.
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    // The current directory is compared as well, since a command that changed it would put
    // relative files elsewhere. Only the top level is listed, which is enough: a nested file needs
    // an entry there too.
    void ExpectDirectoryUntouched() {
        EXPECT_EQ(fs::current_path(), dir_);
        for (const auto& entry : fs::directory_iterator(dir_))
            ADD_FAILURE() << "created " << entry.path();
    }

    TclCommandHost host_;
    fs::path dir_;
    fs::path previous_;
};

struct WordsCase {
    const char* name;
    Words arguments;
};

TEST_F(TclCommandHostTest, SetOptionsReceivesExactlyTheWords) {
    const std::string absolute = (dir_ / "Y").string();
    // The substitution case names both a relative and an absolute file: were the brackets
    // evaluated by a shell-capable interpreter, X or Y would appear in the directory.
    const WordsCase cases[] = {
        {"plain", {"ppt", "-merge_ppt", "on"}},
        {"command substitution",
         {"ppt", "-ppt", "[exec touch X]", "[exec touch " + absolute + "]"}},
        {"braces with blanks", {"ppt", "{a b}", "a b", "{", "}"}},
        {"variables", {"ppt", "$env(HOME)", "${x}", "$"}},
        {"quotes", {"ppt", "\"q\"", "\""}},
        {"backslashes", {"ppt", "a\\\\b", "a\\b", "\\", "x\\"}},
        {"empty words", {"ppt", "", "-exclude_ppt", ""}},
        {"separators", {"ppt", "a;b", "a\nb", "#c"}},
        {"no arguments", {}},
    };
    // One host for all: each evaluation must report only its own words.
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Words words{"setOptions"};
        // The command name leads the list but is no part of the reported arguments, so with no
        // arguments the list is just "setOptions" and the report is empty.
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        const auto list = Build(words);
        const TclCommandHost::Evaluation evaluation = host_.EvaluateList(list->ListObj());
        EXPECT_EQ(evaluation.code, 0) << evaluation.result;
        EXPECT_TRUE(evaluation.setOptionsRan);
        EXPECT_EQ(evaluation.arguments.ToVector(), c.arguments);
        EXPECT_EQ(list->Words(), words) << "the caller's list was changed";
    }
    ExpectDirectoryUntouched();
}

TEST_F(TclCommandHostTest, OtherCommandsAndBadListsDoNotReachSetOptions) {
    // A successful setOptions comes first so that its flag and arguments would show up below if an
    // evaluation did not start from a clean state.
    const auto first = Build({"setOptions", "ppt", "a"});
    ASSERT_TRUE(host_.EvaluateList(first->ListObj()).setOptionsRan);

    const auto other = Build({"set", "x", "1"});
    TclCommandHost::Evaluation evaluation = host_.EvaluateList(other->ListObj());
    EXPECT_EQ(evaluation.code, 0) << evaluation.result;
    EXPECT_FALSE(evaluation.setOptionsRan);
    EXPECT_TRUE(evaluation.arguments.empty());

    // Tcl itself accepts an empty script, but the host reports a list without a command name as an
    // error, and a null list likewise.
    const auto empty = Build({});
    evaluation = host_.EvaluateList(empty->ListObj());
    EXPECT_NE(evaluation.code, 0);
    EXPECT_FALSE(evaluation.setOptionsRan);

    evaluation = host_.EvaluateList(nullptr);
    EXPECT_NE(evaluation.code, 0);
    EXPECT_FALSE(evaluation.setOptionsRan);

    // Tcl command names are case-sensitive, so this is an unknown command, and the message has to
    // name it.
    const auto unknown = Build({"setoptions", "ppt"});
    evaluation = host_.EvaluateList(unknown->ListObj());
    EXPECT_NE(evaluation.code, 0);
    EXPECT_FALSE(evaluation.setOptionsRan);
    EXPECT_NE(evaluation.result.find("setoptions"), std::string::npos) << evaluation.result;
}

// The interpreter is a safe one: commands that reach files, processes, sockets, the current
// directory or the process itself are not callable, nor can a script get them back.
TEST_F(TclCommandHostTest, UnsafeCommandsAreNotAvailable) {
    for (const char* name : {"exec", "open", "socket", "file", "source", "load", "unload", "cd",
                             "pwd", "glob", "exit", "encoding", "fconfigure"}) {
        SCOPED_TRACE(name);
        // "info commands" succeeds with an empty result for a name that does not exist, so the
        // code must be 0 here and the empty result is the proof.
        const auto list = Build({"info", "commands", name});
        const TclCommandHost::Evaluation evaluation = host_.EvaluateList(list->ListObj());
        EXPECT_EQ(evaluation.code, 0) << evaluation.result;
        EXPECT_EQ(evaluation.result, "");
    }

    const std::string absolute = (dir_ / "Y").string();
    // The same few effects are tried directly, by a namespace-qualified name, through eval and
    // uplevel, through the hidden commands of the interpreter, and in a child interpreter, which a
    // safe interpreter can only create as a safe one.
    const Words attempts[] = {
        {"exec", "touch", "X"},
        {"exec", "touch", absolute},
        {"open", "X", "w"},
        {"open", absolute, "w"},
        {"socket", "-server", "x", "0"},
        {"file", "mkdir", "X"},
        {"::tcl::file::mkdir", "X"},
        {"cd", "/"},
        {"eval", "exec touch X"},
        {"uplevel", "#0", "exec touch X"},
        {"interp", "invokehidden", "", "exec", "touch", "X"},
        {"interp", "expose", "", "exec"},
        {"interp", "eval", "", "open X w"},
        {"eval", "interp create c; c eval {exec touch X}"},
    };
    for (const Words& words : attempts) {
        SCOPED_TRACE(words.front() + " " + words.back());
        const auto list = Build(words);
        const TclCommandHost::Evaluation evaluation = host_.EvaluateList(list->ListObj());
        EXPECT_NE(evaluation.code, 0) << evaluation.result;
        EXPECT_FALSE(evaluation.setOptionsRan);
    }
    ExpectDirectoryUntouched();
}

TEST(TclCommandHostSplit, SplitsListTextWithoutSubstitution) {
    TclCommandHost host;
    // Starts with a word so that leftovers would show: a successful split replaces the contents,
    // even when the text is empty.
    Words words{"stale"};
    std::string error;
    // Only list syntax counts: braces and quotes group, the escaped blank joins "f g", while the
    // bracketed text is cut at its blanks into three words and $x stays as written.
    ASSERT_TRUE(host.SplitList("a {b c} \"d e\" [exec touch X] $x f\\ g", words, error)) << error;
    EXPECT_EQ(words, (Words{"a", "b c", "d e", "[exec", "touch", "X]", "$x", "f g"}));
    ASSERT_TRUE(host.SplitList("", words, error)) << error;
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(host.SplitList("a {b", words, error));
    EXPECT_FALSE(error.empty());
}

TEST(JsonWords, EscapesWhatJsonRequires) {
    const struct {
        Words words;
        const char* json;
    } cases[] = {
        {{}, "[]"},
        {{"setOptions", "ppt"}, "[\"setOptions\", \"ppt\"]"},
        {{""}, "[\"\"]"},
        {{"say \"hi\"", "a\\b"}, "[\"say \\\"hi\\\"\", \"a\\\\b\"]"},
        {{"a\nb\r\tc"}, "[\"a\\nb\\r\\tc\"]"},
        {{"\x01\x1f"}, "[\"\\u0001\\u001f\"]"},
        {{"caf\xc3\xa9"}, "[\"caf\xc3\xa9\"]"},
        // Long words, read eight bytes at a time: what needs escaping in each place of a word.
        {{"./lib/parts/standard/table.ptf"}, "[\"./lib/parts/standard/table.ptf\"]"},
        {{"abcdefgh\"ijklmnop"}, "[\"abcdefgh\\\"ijklmnop\"]"},
        {{"abcdefghijklmno\\"}, "[\"abcdefghijklmno\\\\\"]"},
        {{"abcdefghijklmnop\x7f\x1f"}, "[\"abcdefghijklmnop\x7f\\u001f\"]"},
        {{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\x05xyz"},
         "[\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\\u0005xyz\"]"},
        {{"\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7"}, "[\"\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonWords(c.words), c.json);
    }
}

} // namespace
