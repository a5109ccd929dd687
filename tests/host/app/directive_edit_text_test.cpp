/*
 * Feeds texts to ParseDirectiveEditText through a TclCommandHost and checks either the groups of
 * values collected in a DirectiveEdits or the error text. Two tables drive two tests: well-formed
 * texts with the entries they must give, and malformed ones with the line to be blamed. A row gets
 * its own DirectiveEdits, but one Tcl host serves the whole table, so rows must not depend on a
 * new interpreter.
 */
#include "host/app/directive_edit_text.h"
#include "host/app/tcl_command_host.h"
#include "platform/qvcommon/directive_edits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<DirectiveEdits::Entry>;

// A plain vector gives the tests == on the whole content, order included.
Entries EntriesOf(const DirectiveEdits& edits) {
    return Entries(edits.begin(), edits.end());
}

struct ParseCase {
    const char* name;
    const char* text;
    // One entry per directive in order of first appearance, holding one group per line that names
    // it: "ppt a", "ppt b {c d}", "ppt" give the groups {a}, {b, c d} and {}.
    Entries expected;
};

const ParseCase parseCases[] = {
    {"nothing", "", {}},
    {"plain words", "ppt parts/a.ptf parts/b.ptf", {{"ppt", {{"parts/a.ptf", "parts/b.ptf"}}}}},
    {"braces keep blanks",
     "ppt parts/a.ptf {My Tables/b.ptf}",
     {{"ppt", {{"parts/a.ptf", "My Tables/b.ptf"}}}}},
    {"quotes keep blanks", "ppt \"My Tables/c.ptf\" d", {{"ppt", {{"My Tables/c.ptf", "d"}}}}},
    {"empty values", "ppt {} \"\" x", {{"ppt", {{"", "", "x"}}}}},
    {"backslashes", "ppt a\\\\b c\\ d {e\\f}", {{"ppt", {{"a\\b", "c d", "e\\f"}}}}},
    {"nothing substituted",
     "ppt {[exec touch X]} [x] $env(HOME) ${x}",
     {{"ppt", {{"[exec touch X]", "[x]", "$env(HOME)", "${x}"}}}}},
    {"blank lines and comments",
     "\n# a comment\n   \n\t# indented comment\nmerge_ppt ON\n\n",
     {{"merge_ppt", {{"ON"}}}}},
    {"hash inside a line is a word", "ppt a #b", {{"ppt", {{"a", "#b"}}}}},
    {"blanks around words", "  \tppt   a\t b  ", {{"ppt", {{"a", "b"}}}}},
    {"CRLF line ends", "ppt a\r\nmerge_ppt OFF\r\n", {{"ppt", {{"a"}}}, {"merge_ppt", {{"OFF"}}}}},
    {"no values make an empty group", "exclude_ppt", {{"exclude_ppt", {{}}}}},
    {"repeated lines make groups in order",
     "ppt a\nmerge_ppt ON\nppt b {c d}\nppt\nmerge_ppt off",
     {{"ppt", {{"a"}, {"b", "c d"}, {}}}, {"merge_ppt", {{"ON"}, {"off"}}}}},
    {"names compared exactly", "ppt a\nPPT b", {{"ppt", {{"a"}}}, {"PPT", {{"b"}}}}},
};

TEST(DirectiveEditText, ParsesLinesIntoGroups) {
    TclCommandHost tcl;
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(c.name);
        DirectiveEdits edits;
        std::string error;
        ASSERT_TRUE(ParseDirectiveEditText(tcl, c.text, edits, error)) << error;
        EXPECT_EQ(EntriesOf(edits), c.expected);
    }
}

struct ErrorCase {
    const char* name;
    const char* text;
    // Counted from 1, with blank and comment lines included; a brace left open at a line's end is
    // blamed on the line that opened it.
    int line;
};

const ErrorCase errorCases[] = {
    {"unbalanced brace", "ppt a\nppt {b c\nppt d", 2},
    {"brace closed over two lines", "ppt {a\nb}", 1},
    {"unbalanced quote", "# comment\n\nmerge_ppt \"ON", 3},
    {"text after a closing brace", "ppt {a}b", 1},
    {"text after a closing quote", "ppt a\nppt b\nppt \"c\"d", 3},
};

TEST(DirectiveEditText, MalformedLineIsReportedWithItsNumberAndChangesNothing) {
    TclCommandHost tcl;
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.name);
        DirectiveEdits edits;
        edits.Add("sentinel", {"kept"});
        std::string error;
        EXPECT_FALSE(ParseDirectiveEditText(tcl, c.text, edits, error));
        const std::string prefix = "line " + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only there, so this tests that the error
        // starts with the prefix.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_GT(error.size(), prefix.size()) << "no reason given";
        EXPECT_EQ(EntriesOf(edits), (Entries{{"sentinel", {{"kept"}}}}));
    }
}

} // namespace
