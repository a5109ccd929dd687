/*
 * Checks how "$" references in directive values are expanded, first through the free functions
 * ExpandValue, ReferencedVariables and VariableValue, then through the project's value reads. The
 * fixture sets the environment variables and the installation root before each of its tests, so
 * the expected texts can be literal. The project tests build a store, select the program, find the
 * directive and rewind its values before they read. The last test covers the installation root
 * itself and works without the fixture.
 */
#include "platform/zelcommon/zel_common.h"
#include "store/expand.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

// The installation root for one test, put back to the default afterwards.
class ScopedInstallRoot {
public:
    // No earlier root is remembered, so a second object made while one is alive would leave the
    // default root behind, not the outer one's.
    explicit ScopedInstallRoot(const char* root) { zelSetInstallRoot(root); }
    ~ScopedInstallRoot() { zelSetInstallRoot(nullptr); }
};

// The caller owns the returned buffer, so it is copied before it is freed. A null result becomes
// "(null)", since building a std::string from null is undefined, and free accepts null.
std::string InstallRoot() {
    char* root = zelGetInstallRoot();
    std::string copy = root != nullptr ? root : "(null)";
    std::free(root);
    return copy;
}

// HOME, D and the root end in a separator so the tests can see it dropped. E is set but empty
// while UNSET is not set at all, two cases with different results.
class Expansion : public ::testing::Test {
protected:
    ScopedEnv home{"HOME", "/h/"};
    ScopedEnv d{"D", "C:\\d\\"};
    ScopedEnv a{"A", "1"};
    ScopedEnv b{"B", "2"};
    ScopedEnv e{"E", ""};
    ScopedEnv unset{"UNSET", nullptr};
    ScopedEnv lowerRoot{"zel_inst_dir", "/from/env"};
    // This value must never show up in a result: it would mean the environment was asked for the
    // exact-case name. The lower-case name above is an ordinary variable and does come from the
    // environment.
    ScopedEnv envRoot{"ZEL_INST_DIR", "/not/asked"};
    ScopedInstallRoot root{"/opt/zel/"};
};

TEST_F(Expansion, TheReferenceFormsAndTheirMessages) {
    // A separator at the end of the text is dropped once a reference has been put in: HOME is
    // "/h/", so "$HOME/x" gives "/h/x", and "x/$E" gives "x" because the empty value leaves the
    // slash last. A literal "x/" keeps its slash. The character that ends a bare name is copied as
    // it is, so "$A$B" gives "1$B". The three forms word their messages differently, down to the
    // full stop, and a failure returns only the message, without the part already expanded.
    const struct {
        const char* input;
        bool success;
        std::string text; // the expansion, or the message
    } cases[] = {
        {"abc", true, "abc"},
        {"", true, ""},
        {"$HOME/x", true, "/h/x"},
        {"${HOME}/x", true, "/h/x"},
        {"$(HOME)/x", true, "/h/x"},
        {"$D", true, "C:\\d"},
        {"$A$B", true, "1$B"},
        {"${A}${B}", true, "12"},
        {"$(A)$(B)", true, "12"},
        {"$A.$B", true, "1.2"},
        {"x/$E", true, "x"},
        {"x/$E/", true, "x/"},
        {"$E", true, ""},
        {"x/", true, "x/"},
        {"$A\xc3\xa9", true, "1\xc3\xa9"},
        {"$ZEL_INST_DIR/lib", true, "/opt/zel/lib"},
        {"${ZEL_INST_DIR}", true, "/opt/zel"},
        {"$zel_inst_dir", true, "/from/env"},
        {"a$", false, "Invalid character "},
        {"$$", false, "Invalid character $ found after '${'"},
        {"$-x", false, "Invalid character - found after '${'"},
        {"${A", false, "Closing '}' not found."},
        {"$(A", false, ""},
        {"${A-B}", false, "Invalid character - found in environment variable name"},
        {"$(A-B)", false, "Invalid character - found in environment variable name"},
        {"${A)", false, "Invalid character ) found in environment variable name"},
        {"${A\xc3}", false, "Invalid character \xc3 found in environment variable name"},
        {"${}", false, "Environment Variable  not set"},
        {"$()", false, "Environment Variable  not set."},
        {"$UNSET", false, "Environment variable UNSET not set."},
        {"${UNSET}", false, "Environment Variable UNSET not set"},
        {"$(UNSET)", false, "Environment Variable UNSET not set."},
        {"$A/${UNSET}/x", false, "Environment Variable UNSET not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ExpandResult result = ExpandValue(std::string(c.input));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.text, c.text);
    }
    // Null is a failure without a message, whereas the empty string in the table succeeds with an
    // empty text.
    const ExpandResult none = ExpandValue(nullptr);
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.text, "");
}

// The names a value refers to are those the expansion looks up, set or not, past one that is
// not set, up to a malformed reference.
TEST_F(Expansion, ReferencedVariablesAreTheNamesTheExpansionLooksUp) {
    // A name that occurs twice is listed once, at its first place: "${A}${B}/$A" gives A, B. An
    // empty name is left out but the scan goes on, so "${}/$A" still gives A. A malformed
    // reference ends the scan and keeps the names before it: "$A/$-x/$B" gives only A.
    const struct {
        const char* input;
        std::vector<std::string> names;
    } cases[] = {
        {"abc", {}},
        {"$HOME/x", {"HOME"}},
        {"${HOME}/x", {"HOME"}},
        {"$(HOME)/x", {"HOME"}},
        {"$A$B", {"A"}}, // the "$" after a name is plain text
        {"${A}${B}/$A", {"A", "B"}},
        {"$UNSET/${A}", {"UNSET", "A"}},
        {"$ZEL_INST_DIR/lib", {"ZEL_INST_DIR"}},
        {"${}/$A", {"A"}},
        {"$A/${B", {"A"}},
        {"$A/$-x/$B", {"A"}},
        {"${A-B}/$B", {}},
        {"x$", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ReferencedVariables(c.input), c.names);
    }
}

// A variable set to nothing gives an empty string, and only an unset one gives nullopt. The root
// keeps its final slash here, so the trimming belongs to ExpandValue and not to the lookup.
TEST_F(Expansion, VariableValueIsWhatTheExpansionPuts) {
    EXPECT_EQ(VariableValue("A"), std::optional<std::string>("1"));
    EXPECT_EQ(VariableValue("E"), std::optional<std::string>(""));
    EXPECT_EQ(VariableValue("UNSET"), std::nullopt);
    // The installation root, not the environment, answers the root's name in its exact case.
    EXPECT_EQ(VariableValue("ZEL_INST_DIR"), std::optional<std::string>("/opt/zel/"));
    EXPECT_EQ(VariableValue("zel_inst_dir"), std::optional<std::string>("/from/env"));
}

TEST_F(Expansion, LongTextsAreExpandedWhole) {
    const std::string longValue(100000, 'v');
    const std::string longName(3000, 'N');
    ScopedEnv big(longName.c_str(), longValue.c_str());
    const ExpandResult result = ExpandValue("<${" + longName + "}>" + std::string(5000, 't'));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.text, "<" + longValue + ">" + std::string(5000, 't'));
    // Without braces the "x" is itself a name character, so the name looked up is one longer than
    // the variable that was set, and the lookup fails.
    const ExpandResult missing = ExpandValue("$" + longName + "x");
    EXPECT_EQ(missing.text, "Environment variable " + longName + "x not set.");
}

TEST_F(Expansion, NextValueExpandsOnlyWhenSwitchedOnAndKeepsFailures) {
    // Only the value 1 switches expansion on; 2 and -1 act like 0. Where expansion fails, the
    // reader gets the stored text and not the message.
    const struct {
        int32_t expandValues;
        const char* stored;
        const char* handedOut;
    } cases[] = {
        {1, "$A/x", "1/x"},  {1, "$UNSET/x", "$UNSET/x"}, {1, "$", "$"},
        {0, "$A/x", "$A/x"}, {2, "$A/x", "$A/x"},         {-1, "$A/x", "$A/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " expand " + std::to_string(c.expandValues));
        SetupContext context;
        context.project.expandValues = c.expandValues;
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt")
            .Values(LevelProject, {c.stored});
        ASSERT_EQ(context.project.SelectProgram("GLOBAL"), 0);
        ASSERT_EQ(context.project.FindDirective("ppt"), 0);
        context.project.ResetValues();
        std::string out;
        EXPECT_EQ(context.project.NextValue(out), 0);
        EXPECT_EQ(out, c.handedOut);
        // The single value is used up, so the read returns 2 and leaves the previous text in the
        // output.
        EXPECT_EQ(context.project.NextValue(out), 2);
        EXPECT_EQ(out, c.handedOut);
        // Reading changes neither the switch nor the stored list, so the expanded text is never
        // written back.
        EXPECT_EQ(context.project.expandValues, c.expandValues);
        EXPECT_EQ(context.project.currentDirective->Values(LevelProject).Values()[0], c.stored);
    }
}

// The stored text is readable whatever the switch says, at the same cursor as NextValue.
TEST_F(Expansion, NextStoredValueHandsOutTheTextAsStored) {
    for (const int32_t expandValues : {0, 1}) {
        SCOPED_TRACE(expandValues);
        SetupContext context;
        context.project.expandValues = expandValues;
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt")
            .Values(LevelProject, {"$A/x", "${B}/y", "z"});
        ASSERT_EQ(context.project.SelectProgram("GLOBAL"), 0);
        ASSERT_EQ(context.project.FindDirective("ppt"), 0);
        context.project.ResetValues();
        std::string out;
        // The two kinds of read alternate over three values. Each continues where the other
        // stopped, which shows that they advance one cursor.
        EXPECT_EQ(context.project.NextStoredValue(out), 0);
        EXPECT_EQ(out, "$A/x");
        EXPECT_EQ(context.project.NextValue(out), 0);
        EXPECT_EQ(out, expandValues == 1 ? "2/y" : "${B}/y");
        EXPECT_EQ(context.project.NextStoredValue(out), 0);
        EXPECT_EQ(out, "z");
        EXPECT_EQ(context.project.NextStoredValue(out), 2);
        EXPECT_EQ(out, "z");
    }
    // With no program or directive selected, the read reports the end and leaves the output alone.
    SetupContext empty;
    std::string out = "kept";
    EXPECT_EQ(empty.project.NextStoredValue(out), 2);
    EXPECT_EQ(out, "kept");
}

// One pass hands out what the two reads give, with the stored text only where it differs.
TEST_F(Expansion, NextValueAndStoredAgreesWithTheTwoReads) {
    const std::vector<std::string> values = {"$A/x", "${B}/y", "z", "$UNSET/q",
                                             "${E}", "$",      "",  "a$"};
    for (const int32_t expandValues : {0, 1}) {
        SCOPED_TRACE(expandValues);
        SetupContext context;
        context.project.expandValues = expandValues;
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt")
            .Values(LevelProject, values);
        ASSERT_EQ(context.project.SelectProgram("GLOBAL"), 0);
        ASSERT_EQ(context.project.FindDirective("ppt"), 0);
        // The first pass records what NextValue gives, as the reference for the second. The count
        // check proves that failed expansions and empty values do not end a pass early.
        std::vector<std::string> shown;
        std::string value;
        context.project.ResetValues();
        while (context.project.NextValue(value) == 0)
            shown.push_back(value);
        ASSERT_EQ(shown.size(), values.size());
        context.project.ResetValues();
        // Both outputs start with stale content, so the first call has to overwrite them even when
        // nothing differs.
        std::string stored = "left over";
        bool differs = true;
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(values[i]);
            ASSERT_EQ(context.project.NextValueAndStored(value, stored, differs), 0);
            EXPECT_EQ(value, shown[i]);
            // With expansion on, "${E}" becomes empty and differs, so its stored text is given.
            // "$UNSET/q" fails, is shown as stored and counts as no difference.
            EXPECT_EQ(differs, shown[i] != values[i]);
            EXPECT_EQ(stored, differs ? values[i] : std::string());
        }
        EXPECT_EQ(context.project.NextValueAndStored(value, stored, differs), 2);
        EXPECT_FALSE(differs);
    }
}

TEST_F(Expansion, BooleansAreReadAfterExpansion) {
    ScopedEnv flag("FLAG", "On");
    SetupContext context;
    context.project.expandValues = 1;
    StoreBuilder(context.project)
        .Program("GLOBAL")
        .Directive("merge_ppt")
        .Values(LevelProject, {"$FLAG"});
    ASSERT_EQ(context.project.SelectProgram("GLOBAL"), 0);
    int32_t value = 0;
    // GetBool is given the directive's name, so no FindDirective or ResetValues comes first. The
    // stored "$FLAG" has to become "On" before it can be read as 1.
    EXPECT_EQ(context.project.GetBool("merge_ppt", value, BoolOnOff), 0);
    EXPECT_EQ(value, 1);
}

TEST(InstallRoot, TheHostSettingElseThePrefixOfTheRunningProgram) {
    zelSetInstallRoot("/srv/zel");
    EXPECT_EQ(InstallRoot(), "/srv/zel");
    // An empty root counts as no setting and brings back the default, just as null does.
    zelSetInstallRoot("");
    // Test programs are built into <build>/bin.
    const std::filesystem::path expected = std::filesystem::canonical(STORE_TEST_BUILD_ROOT);
    EXPECT_EQ(std::filesystem::path(InstallRoot()), expected);
    // A root is set again first, so that the null call has something to clear.
    zelSetInstallRoot("/srv/zel");
    zelSetInstallRoot(nullptr);
    EXPECT_EQ(std::filesystem::path(InstallRoot()), expected);

    const ScopedInstallRoot fromRoot{"/srv/zel/"};
    const ExpandResult result = ExpandValue(std::string("$(ZEL_INST_DIR)/share"));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.text, "/srv/zel/share");
}

} // namespace
