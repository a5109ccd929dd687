// The pieces of `project-setup config` that hold logic of their own: the nearest known name,
// the option words, the name patterns, the unified diff of --dry-run and the project's name; what
// a level gives of a directive.

#include "host/app/app_options.h"
#include "host/app/config_checks.h"
#include "host/app/config_command.h"
#include "host/app/config_diff.h"
#include "host/app/directive_levels.h"
#include "store/store_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

struct NameCase {
    const char* program;
    const char* directive;
    // The refusal is compared as a whole sentence, so a change of its wording has to be made here
    // too.
    const char* refusal; // nullptr: written
};

// The refusal repeats program and directive as they were typed, but suggests the known spelling:
// EXCLUDE_PTT leads to exclude_ppt. A suggestion comes even for a distant name such as control,
// and TESSELLARIUM takes a directive name that GLOBAL would refuse.
const NameCase nameCases[] = {
    {"GLOBAL", "merge_ppt", nullptr},
    {"global", "MERGE_PPT", nullptr},
    {"GLOBAL", "mege_ppt", "GLOBAL has no directive mege_ppt; did you mean merge_ppt?"},
    {"GLOBAL", "EXCLUDE_PTT", "GLOBAL has no directive EXCLUDE_PTT; did you mean exclude_ppt?"},
    {"GLOBAL", "pt", "GLOBAL has no directive pt; did you mean ppt?"},
    {"GLOBAL", "match_case_sensitive_ppt",
     "GLOBAL has no directive match_case_sensitive_ppt; did you mean match_case_sensitive_ptf?"},
    {"Global", "control", "Global has no directive control; did you mean ppt?"},
    {"TESSELLARIUM", "anything_at_all", nullptr},
};

TEST(config_checks, known_names_of_global_and_the_nearest) {
    for (const NameCase& c : nameCases) {
        const auto refusal = CheckWriteName(c.program, c.directive);
        if (c.refusal)
            EXPECT_EQ(refusal.value_or("(written)"), c.refusal) << c.directive;
        else
            EXPECT_FALSE(refusal) << *refusal;
    }
}

TEST(config_checks, distance_ignores_case) {
    EXPECT_EQ(NameDistance("MERGE_PPT", "merge_ppt"), 0u);
    EXPECT_EQ(NameDistance("mege_ppt", "merge_ppt"), 1u);
    EXPECT_EQ(NameDistance("", "ppt"), 3u);
    // Three edits: k becomes s, e becomes i, and g is added at the end. The empty name above costs
    // one insertion for each letter of ppt.
    EXPECT_EQ(NameDistance("kitten", "sitting"), 3u);
}

struct OptionCase {
    const char* directive;
    // True for an append, which is refused for an ON/OFF directive even when the word itself is
    // valid, because a second value would make it a list.
    bool appending;
    std::vector<std::string> values;
    const char* refusal;
};

// Three different refusals are told apart: a wrong word, a wrong number of values, and an append.
// The ppt rows show that a directive which is not an ON/OFF option takes free text and several
// values.
const OptionCase optionCases[] = {
    {"merge_ppt", false, {"ON"}, nullptr},
    {"merge_ppt", false, {"off"}, nullptr},
    {"Use_Library_PPT", false, {"On"}, nullptr},
    {"match_case_sensitive_ptf",
     false,
     {"maybe"},
     "match_case_sensitive_ptf takes one value, ON or OFF (any letter case); 'maybe' is neither"},
    {"merge_ppt",
     false,
     {"ON", "OFF"},
     "merge_ppt takes one value, ON or OFF (any letter case); 2 were given"},
    {"merge_ppt",
     false,
     {"1"},
     "merge_ppt takes one value, ON or OFF (any letter case); '1' is neither"},
    {"merge_ppt",
     true,
     {"ON"},
     "merge_ppt takes one value, ON or OFF (any letter case); append makes a list of it"},
    {"ppt", false, {"maybe"}, nullptr},
    {"ppt", true, {"a", "b"}, nullptr},
};

TEST(config_checks, option_words) {
    for (const OptionCase& c : optionCases) {
        const auto refusal = CheckOptionValues("GLOBAL", c.directive, c.appending, c.values);
        if (c.refusal)
            EXPECT_EQ(refusal.value_or("(written)"), c.refusal) << c.directive;
        else
            EXPECT_FALSE(refusal) << *refusal;
    }
    // The same directive name with the same bad word passes under another program: the ON/OFF rule
    // belongs to GLOBAL's directives, not to the name alone.
    EXPECT_FALSE(CheckOptionValues("OTHER", "merge_ppt", false, {"maybe"}));
}

struct PatternCase {
    const char* pattern;
    const char* program;
    const char* directive;
    bool matches;
};

// A pattern without a dot speaks of GLOBAL's directives, which is why *_ppt does not match OTHER's
// merge_ppt. With a dot it covers program and directive both. Letter case is ignored, and the
// whole name has to match: GLOBAL.ppt does not find exclude_ppt.
const PatternCase patternCases[] = {
    {"*_ppt", "GLOBAL", "merge_ppt", true},
    {"*_PPT", "GLOBAL", "merge_ppt", true},
    {"*_ppt", "OTHER", "merge_ppt", false},
    {"ppt", "GLOBAL", "ppt", true},
    {"?pt", "GLOBAL", "ppt", true},
    {"[em]*", "GLOBAL", "merge_ppt", true},
    {"[em]*", "GLOBAL", "ppt", false},
    {"tess*.*", "TESSELLARIUM", "grid", true},
    {"*.grid", "TESSELLARIUM", "grid", true},
    {"*.*", "GLOBAL", "ppt", true},
    {"GLOBAL.ppt", "GLOBAL", "exclude_ppt", false},
};

TEST(config_checks, name_patterns) {
    for (const PatternCase& c : patternCases)
        EXPECT_EQ(NameMatches(c.pattern, c.program, c.directive), c.matches)
            << c.pattern << " " << c.program << "." << c.directive;
}

// Each line keeps its line break, so joining the pieces gives the text back, and a last line
// without a break stays distinguishable from one with it.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // When no break is left, find gives npos and min falls back to the last byte. For "a\nb"
        // the second round starts at 2, gets end 3 and yields "b".
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Applies a unified diff as patch(1) would, checking each hunk's counts and its context.
std::string Apply(const std::string& before, const std::string& diff) {
    const std::vector<std::string> old = SplitLines(before);
    std::vector<std::string> lines = SplitLines(diff);
    std::string out;
    std::size_t oldAt = 0; // lines of `old` used so far
    // An empty diff has no lines at all, so the loop is skipped and the old text comes back
    // unchanged.
    std::size_t i = 2;     // past the two headers
    while (i < lines.size()) {
        std::size_t oldStart = 0, oldCount = 1, newStart = 0, newCount = 1;
        const std::string& header = lines[i++];
        char comma = 0;
        // Skips "@@ -", so that the first number read is the old start. A count left out, as in
        // "+1", means one line, hence the defaults of 1 above.
        std::istringstream in(header.substr(4));
        in >> oldStart;
        if (in.peek() == ',')
            in >> comma >> oldCount;
        // Steps over the space and the plus sign between the old range and the new one.
        in.ignore(2);
        in >> newStart;
        if (in.peek() == ',')
            in >> comma >> newCount;
        // Hunk starts count from 1, so "-2,7" begins at index 1. With an old count of 0 the start
        // names the line after which to insert, which is already the right index: "-0,0" gives 0.
        const std::size_t first = oldCount == 0 ? oldStart : oldStart - 1;
        // Hunks must come in ascending order without overlapping; a start before oldAt would mean
        // that old lines are used twice.
        EXPECT_GE(first, oldAt) << header;
        // Copies the unchanged lines between two hunks. at() throws for a header that points past
        // the old text, instead of reading beyond it.
        for (; oldAt < first; ++oldAt)
            out += old.at(oldAt);
        std::size_t seenOld = 0, seenNew = 0;
        // Lines inside a hunk begin with a space, a plus or a minus, so even a changed line whose
        // text starts with "@@ " is not taken for the next header.
        while (i < lines.size() && lines[i].rfind("@@ ", 0) != 0) {
            std::string line = lines[i++].substr(1);
            const char kind = lines[i - 1][0];
            // The marker belongs to the line just before it, whose break exists only in the diff.
            // Dropping that break lets "b\n" match an old last line "b".
            if (i < lines.size() && lines[i] == "\\ No newline at end of file\n") {
                line.pop_back();
                ++i;
            }
            // Context and removed lines both use up a line of the old text and must equal it;
            // context and added lines both go to the result. A context line therefore counts on
            // both sides.
            if (kind != '+') {
                EXPECT_EQ(old.at(oldAt), line) << header;
                ++oldAt;
                ++seenOld;
            }
            if (kind != '-') {
                out += line;
                ++seenNew;
            }
        }
        EXPECT_EQ(seenOld, oldCount) << header;
        EXPECT_EQ(seenNew, newCount) << header;
    }
    // What follows the last hunk is not part of the diff and is taken over as it stands.
    for (; oldAt < old.size(); ++oldAt)
        out += old[oldAt];
    return out;
}

// Both ends are included: Numbered(1, 4) gives four lines. With `from` above `to` the text is
// empty.
std::string Numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

struct DiffCase {
    const char* name;
    std::string before;
    std::string after;
    std::string diff; // empty: only checked by applying it
};

const DiffCase diffCases[] = {
    {"one_line_changed", "a\nb\nc\n", "a\nB\nc\n",
     "--- x\n+++ x\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
    {"line_removed_far_from_the_ends", Numbered(1, 10), Numbered(1, 4) + Numbered(6, 10),
     "--- x\n+++ x\n@@ -2,7 +2,6 @@\n line 2\n line 3\n line 4\n-line 5\n line 6\n line 7\n line "
     "8\n"},
    {"new_file", "", "a\n", "--- x\n+++ x\n@@ -0,0 +1 @@\n+a\n"},
    {"emptied", "a\nb\n", "", "--- x\n+++ x\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
    {"no_line_break_at_the_end", "a\nb", "a\nc",
     "--- x\n+++ x\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at "
     "end of file\n"},
    {"two_hunks", Numbered(1, 20), "line 0\n" + Numbered(1, 19), ""},
    {"changes_close_together_one_hunk", Numbered(1, 12),
     Numbered(1, 2) + Numbered(4, 9) + "new\n" + Numbered(10, 12), ""},
    {"scattered", "a\nb\nc\nd\ne\nf\ng\nh\n", "b\nc\nX\nd\nf\ng\nh\ni\n", ""},
};

TEST(config_diff, unified_diffs) {
    for (const DiffCase& c : diffCases) {
        const std::string diff = UnifiedDiff(c.before, c.after, "x", "x");
        if (!c.diff.empty()) {
            EXPECT_EQ(diff, c.diff) << c.name;
        }
        // Run for the cases with an expected diff too, which checks Apply itself against diffs
        // written by hand.
        EXPECT_EQ(Apply(c.before, diff), c.after) << c.name << "\n" << diff;
    }
    EXPECT_EQ(UnifiedDiff("same\n", "same\n", "x", "x"), "");
    const std::string twoHunks =
        UnifiedDiff(Numbered(1, 20), "line 0\n" + Numbered(1, 19), "x", "x");
    EXPECT_EQ(std::count(twoHunks.begin(), twoHunks.end(), '@'), 8) << twoHunks;
}

TEST(app_options, project_name_from_the_directory_whatever_the_slashes) {
    namespace fs = std::filesystem;
    const std::string here = fs::current_path().filename().string();
    // Dots and trailing slashes are resolved before the last component is taken: "a/b/.." is a,
    // and "." is the name of the directory the test runs in. The root has no such component and
    // gives an empty name.
    const std::pair<std::string, std::string> cases[] = {
        {".", here},          {"./", here},           {"board", "board"}, {"board/", "board"},
        {"board//", "board"}, {"./board/.", "board"}, {"/", ""},          {"a/b/..", "a"},
    };
    for (const auto& [directory, name] : cases)
        EXPECT_EQ(ProjectNameOf(directory), name) << directory;
    // The trailing slash goes, except for the root, which consists of nothing else. An empty path
    // stays empty and does not turn into the current directory.
    EXPECT_EQ(AbsolutePath("board/"), (fs::current_path() / "board").string());
    EXPECT_EQ(AbsolutePath("/"), "/");
    EXPECT_EQ(AbsolutePath(""), "");
}

// config takes the window's level options into the same fields, and none of its other options.
TEST(app_options, config_takes_the_windows_level_options_and_no_other) {
    const struct {
        const char* name;
        // A pointer to the member lets one row check that both ways of parsing store into the same
        // field.
        std::string AppOptions::*field;
        bool level;
    } cases[] = {
        {"--project", &AppOptions::projectDir, true},
        {"--project-name", &AppOptions::projectName, true},
        {"--install", &AppOptions::installDir, true},
        {"--site", &AppOptions::siteDir, true},
        {"--user", &AppOptions::userDir, true},
        {"--module", &AppOptions::modulePath, false},
        {"--screenshot", &AppOptions::screenshot, false},
        {"--log", &AppOptions::logFile, false},
        {"--widget-map", &AppOptions::widgetMap, false},
    };
    for (const auto& c : cases) {
        // The window's parser takes all nine names in the --name=value form; the lookup below must
        // then find just the five marked as level options.
        const ParsedOptions parsed = ParseAppOptions({std::string(c.name) + "=v"});
        EXPECT_FALSE(parsed.error) << c.name;
        EXPECT_EQ(parsed.options.*(c.field), "v") << c.name;
        const AppOption* level = FindLevelOption(c.name);
        ASSERT_EQ(level != nullptr, c.level) << c.name;
        if (!level)
            continue;
        // Fresh options keep the "v" parsed above from hiding a value that was never stored. `at`
        // starts on the option's name and must end on the value taken from the next argument, here
        // 1.
        AppOptions options;
        std::size_t at = 0;
        EXPECT_EQ(TakeOptionValue(*level, std::nullopt, {c.name, "w"}, at, options), std::nullopt);
        EXPECT_EQ(options.*(c.field), "w") << c.name;
        EXPECT_EQ(at, 1u) << c.name;
        // Back on the name, now with no argument after it, so the value is missing. In the check
        // after it an empty text is passed as the value, which is a different error from passing
        // none.
        at = 0;
        EXPECT_EQ(TakeOptionValue(*level, std::nullopt, {c.name}, at, options),
                  std::string(c.name) + " needs a value");
        EXPECT_EQ(TakeOptionValue(*level, "", {c.name}, at, options),
                  std::string(c.name) + " needs a non-empty value");
    }
    // A flag: config takes it before the command only, where it looks for it itself.
    EXPECT_EQ(FindLevelOption("--expand"), nullptr);
    EXPECT_EQ(FindLevelOption("--help"), nullptr);
}

// Both usage texts give each option's help from one column on, a longer help going on under it.
TEST(app_options, usage_texts_align_the_options_help) {
    const std::string window = AppUsage("p");
    const std::string config = ConfigUsage("p");
    const struct {
        const char* name;
        const std::string* text;
        // A run of whole lines, breaks and spaces included, so a match also proves their order and
        // that nothing stands between them. The help starts after 23 characters, which leaves two
        // spaces behind the longest entry, "--project-name NAME".
        const char* lines;
    } cases[] = {
        {"window, two lines", &window,
         "  --project DIR        the project directory (default: the current directory);\n"
         "                       the program runs with it as its current directory\n"
         "  --project-name NAME  the project's name; its level file is NAME.cpm\n"},
        {"window, a flag among values", &window,
         "  --user DIR           the user's directory holding user.cpm (default: none)\n"
         "  --expand             expand environment references in the values shown\n"
         "  --screenshot FILE    render the window offscreen, save it as FILE (PNG), exit\n"},
        {"config, its own texts", &config,
         "Level options, as for the window:\n"
         "  --project DIR        the project directory (default: the current directory)\n"
         "  --project-name NAME  the project's name; its level file is NAME.cpm\n"
         "                       (default: the project directory's last component)\n"
         "  --install DIR        the installation directory holding zel.cpm\n"},
        {"config, the level options end with --expand", &config,
         "  --user DIR           the user's directory holding user.cpm\n"
         "  --expand             expand environment references in the values shown\n"
         "\n"
         "Commands:\n"},
    };
    for (const auto& c : cases)
        EXPECT_NE(c.text->find(c.lines), std::string::npos) << c.name << "\n" << *c.text;
    // The window-only options must not leak into config's text, although the level options appear
    // in both.
    EXPECT_EQ(config.find("--module"), std::string::npos);
    EXPECT_EQ(config.find("--screenshot"), std::string::npos);
}

// A level with a removal waiting for the save gives nothing any more, whatever the store or its
// file still holds; without the mark, values or a change mark make it give the directive.
TEST(directive_levels, a_pending_removal_takes_the_level_out) {
    const struct {
        const char* name;
        std::vector<std::string> values;
        bool changed;
        bool removing;
        bool given;
    } cases[] = {
        {"values", {"a.ptf"}, false, false, true},
        {"emptiedByAWrite", {}, true, false, true},
        {"notGiven", {}, false, false, false},
        {"removalPending", {}, true, true, false},
        {"removalPendingWithValues", {"a.ptf"}, true, true, false},
    };
    for (const auto& c : cases) {
        CSpiProject project;
        // The reference outlives the temporary builders, because they hold just pointers and the
        // directive belongs to the project. An empty c.values leaves the project level with a list
        // that has no entries.
        CSpiDirective& directive = StoreBuilder(project)
                                       .Program("GLOBAL")
                                       .Directive("ppt")
                                       .Values(LevelSite, {"site.ptf"})
                                       .Values(LevelProject, c.values)
                                       .Get();
        // The builder sets neither mark, so both are put in by hand. The change mark tells a level
        // emptied by a write, which still gives the directive, from one that never gave it.
        directive.changedProject = c.changed ? 1 : 0;
        directive.hostFlags[LevelProject] = c.removing ? 1 : 0;
        const DirectiveLevels levels =
            DescribeDirective(project, "GLOBAL", "ppt", LevelDocuments{});
        EXPECT_EQ(levels.levels[LevelProject].given, c.given) << c.name;
        // The site level keeps its value in every case, so a removal pending at the project level
        // must not take another level out with it.
        EXPECT_TRUE(levels.levels[LevelSite].given) << c.name;
    }
}

} // namespace
