/*
 * Checks how programs and directives are looked up and how the values in force are read. Reads
 * follow a fixed path: SelectProgram sets the current program, FindDirective sets the current
 * directive within it, ResetValues rewinds the winning level's list, and NextValue or ReadBool
 * walks it. The lookups and reads answer 0 for success, 1 when the name is not found and 2 when no
 * value is left, and failures leave selection and outputs as they were. The last test covers the
 * builders that the fixtures use to fill a project.
 */
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

// Two programs; every directive also holds decoy values at a level that is not in force.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        StoreBuilder store(project);
        store.Program("GLOBAL", LevelProject)
            .Directive("ppt", LevelSite)
            .Values(LevelSite, {"yes", "no"})
            .Values(LevelProject, {"decoy"});
        store.Program("GLOBAL").Directive("empty", LevelProject).Values(LevelUser, {"decoy"});
        // Both programs have a "ppt", so a lookup that searched the wrong program would still find
        // something, but a different object.
        store.Program("TESSELLARIUM", LevelUser)
            .Directive("ppt", LevelInstall)
            .Values(LevelInstall, {"other"});
    }

    // Can be called again for the same name: the existing directive is reused and its values at
    // that level are replaced, which the table tests below rely on. The directive is left current.
    CSpiDirective& Make(const std::string& name, std::vector<std::string> values,
                        int32_t level = LevelProject) {
        StoreBuilder(project)
            .Program("GLOBAL")
            .Directive(name, level)
            .Values(level, std::move(values));
        EXPECT_EQ(project.SelectProgram("GLOBAL"), 0);
        EXPECT_EQ(project.FindDirective(name), 0);
        return *project.currentDirective;
    }

    SetupContext context;
    CSpiProject& project = context.project;
};

TEST_F(Lookup, SelectProgramIgnoresCaseAndAFailureKeepsTheSelection) {
    EXPECT_EQ(project.SelectProgram("global"), 0);
    ASSERT_NE(project.currentProgram, nullptr);
    EXPECT_EQ(project.currentProgram->name, "GLOBAL");
    ASSERT_EQ(project.FindDirective("PPT"), 0);
    // Kept to compare identity, since the other program's directive has the same name.
    CSpiDirective* found = project.currentDirective;

    EXPECT_EQ(project.SelectProgram("missing"), 1);
    EXPECT_EQ(project.currentProgram->name, "GLOBAL");
    // The list's own position has to agree with the project's pointer, so a failed search must not
    // move it either.
    EXPECT_EQ(project.programList->CurrentItem()->name, "GLOBAL");

    // Another program leaves the directive of the previous one current.
    EXPECT_EQ(project.SelectProgram("Tessellarium"), 0);
    EXPECT_EQ(project.currentDirective, found);
    EXPECT_EQ(project.FindDirective("missing"), 1);
    EXPECT_EQ(project.currentDirective, found);
    // The same name now resolves in the newly selected program, so a different object becomes
    // current.
    EXPECT_EQ(project.FindDirective("ppt"), 0);
    EXPECT_NE(project.currentDirective, found);
}

TEST_F(Lookup, WithoutSelectionLookupsFindNothingAndReadsEnd) {
    std::string out = "keep";
    int32_t flag = 5;
    EXPECT_EQ(project.FindDirective("ppt"), 1);
    EXPECT_EQ(project.GetBool("ppt", flag, BoolOnOff), 1);
    // With no program selected there is no list to add to, so the call creates nothing and leaves
    // the current directive null.
    project.FindOrCreateDirective("ppt");
    EXPECT_EQ(project.currentDirective, nullptr);
    project.ResetValues();
    EXPECT_EQ(project.NextValue(out), 2);
    EXPECT_EQ(project.BoolDiffers(1, BoolOnOff), -1);
    EXPECT_EQ(project.AppendValue("x"), -1);
    EXPECT_EQ(project.SetValue("x"), -1);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(flag, 5);
}

TEST_F(Lookup, FindOrCreateDirectiveCreatesOnceAtTheTail) {
    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
    // Puts the list's own position on a known entry, so the test can show that creating a
    // directive does not move it.
    ASSERT_EQ(project.FindDirective("empty"), 0);
    auto& directives = *project.currentProgram->directiveList;
    const auto currentBefore = directives.Current();

    project.FindOrCreateDirective("merge_ppt");
    ASSERT_EQ(directives.Count(), 3u);
    // The fixture put two directives in GLOBAL, so the tail is index 2.
    CSpiDirective* created = directives.At(2);
    EXPECT_EQ(project.currentDirective, created);
    EXPECT_EQ(created->name, "merge_ppt");
    EXPECT_EQ(created->winningLevel, LevelProject);
    EXPECT_EQ(directives.Current(), currentBefore);
    std::string out = "keep";
    project.ResetValues();
    EXPECT_EQ(project.NextValue(out), 2);

    project.FindOrCreateDirective("MERGE_PPT");
    EXPECT_EQ(directives.Count(), 3u);
    EXPECT_EQ(project.currentDirective, created);
}

TEST_F(Lookup, NextValueReadsTheWinningLevelAndTheEndRewinds) {
    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
    ASSERT_EQ(project.FindDirective("ppt"), 0);
    project.ResetValues();
    std::string out;
    EXPECT_EQ(project.NextValue(out), 0);
    EXPECT_EQ(out, "yes");
    EXPECT_EQ(project.NextValue(out), 0);
    EXPECT_EQ(out, "no");
    // Reaching the end rewinds the cursor as well, so the next read starts over with "yes" without
    // a ResetValues call.
    EXPECT_EQ(project.NextValue(out), 2);
    EXPECT_EQ(project.NextValue(out), 0);
    EXPECT_EQ(out, "yes");

    ASSERT_EQ(project.FindDirective("empty"), 0);
    project.ResetValues();
    out = "keep";
    // The project level wins with an empty list, and reading does not fall back to the user
    // level's "decoy".
    EXPECT_EQ(project.NextValue(out), 2);
    EXPECT_EQ(out, "keep");
}

TEST_F(Lookup, GetBoolReadsTheFirstValueInTheStyle) {
    const struct {
        const char* value;
        int32_t style;
        int32_t flag;
    } cases[] = {
        {"ON", BoolOnOff, 1},
        {"on", BoolOnOff, 1},
        {"YES", BoolOnOff, 0},
        {"YES", BoolYesNo, 1},
        {"yes", BoolTrueFalse, 0},
        {"TRUE", BoolTrueFalse, 1},
        {"no", BoolYesNo, 0},
        {"off", BoolOnOff, 0},
        {"1", BoolOnOff, 0},
        {"", BoolOnOff, 0},
        {"on ", BoolOnOff, 0},
        {"anything", 5, 0},
        {"on", 5, 0},
        {"''", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " style " + std::to_string(c.style));
        // The second value says yes under BoolOnOff, so reading at the cursor instead of at the
        // start would turn the expected 0 into 1 for rows such as "off".
        CSpiDirective& d = Make("option", {c.value, "ON"});
        std::string skipped; // a cursor moved past the first value must not matter
        d.WinningValues().Rewind();
        d.WinningValues().Next(skipped);
        // Neither 0 nor 1, so the check shows that the flag was really written. A word that does
        // not fit the style still counts as read: "YES" under BoolOnOff gives result 0 and flag 0.
        int32_t flag = 42;
        EXPECT_EQ(project.GetBool("OPTION", flag, c.style), 0);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(Lookup, GetBoolLeavesTheFlagWithoutDirectiveOrValue) {
    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
    int32_t flag = 42;
    EXPECT_EQ(project.GetBool("missing", flag, BoolOnOff), 1);
    EXPECT_EQ(flag, 42);
    // Result 2 means that the directive exists but has no value in force. It has become the
    // current directive all the same.
    EXPECT_EQ(project.GetBool("empty", flag, BoolOnOff), 2);
    EXPECT_EQ(flag, 42);
    EXPECT_EQ(project.currentDirective->name, "empty");
}

TEST_F(Lookup, ReadBoolReadsAtTheCursor) {
    Make("option", {"off", "on"});
    project.ResetValues();
    int32_t flag = 42;
    EXPECT_EQ(project.ReadBool(flag, BoolOnOff), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(project.ReadBool(flag, BoolOnOff), 0);
    EXPECT_EQ(flag, 1);
    // At the end the flag keeps the 1 from the read before, so callers have to look at the result
    // first.
    EXPECT_EQ(project.ReadBool(flag, BoolOnOff), 2);
    EXPECT_EQ(flag, 1);
}

TEST_F(Lookup, BoolDiffersComparesWithTheSpelledWord) {
    // Result 0 needs exactly one value that equals the spelled flag, letter case ignored. {"on",
    // "on"} differs although both match, and an empty list differs even for flag 0.
    const struct {
        std::vector<std::string> values;
        int32_t flag;
        int32_t style;
        int result;
    } cases[] = {
        {{"on"}, 1, BoolOnOff, 0},
        {{"on", "on"}, 1, BoolOnOff, -1},
        {{}, 0, BoolOnOff, -1},
        {{"off"}, 0, BoolOnOff, 0},
        {{"ON"}, 7, BoolOnOff, 0},
        {{"no"}, 0, BoolYesNo, 0},
        {{"YES"}, 1, BoolYesNo, 0},
        {{"true"}, 1, BoolTrueFalse, 0},
        {{"False"}, 0, BoolTrueFalse, 0},
        {{"yes"}, 1, BoolOnOff, -1},
        {{"''"}, 0, 7, 0},
        {{"''"}, 1, 7, 0},
        {{"on"}, 1, 7, -1},
        {{""}, 0, 7, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " style " + std::to_string(c.style) + " " +
                     (c.values.empty() ? "" : c.values[0]));
        Make("option", c.values, LevelUser);
        EXPECT_EQ(project.BoolDiffers(c.flag, c.style), c.result);
    }
    EXPECT_EQ(SpelledBool(0, BoolYesNo), "NO");
    // Any non-zero flag is spelled as true, negative ones included.
    EXPECT_EQ(SpelledBool(-3, BoolTrueFalse), "TRUE");
    EXPECT_EQ(SpelledBool(1, 3), "''");
}

// A builder finds names as the list's own lookup does (case ignored, the first from the head),
// short lists by a walk and long ones by its index, which takes in what was appended since
// without the builder.
TEST(StoreBuilderLookup, FindsTheFirstOfANameInShortAndLongLists) {
    for (const int count : {5, 31, 32, 200}) {
        SCOPED_TRACE(count);
        // A new project for each length, so the positions below can be worked out from `count`
        // alone.
        CSpiProject project;
        StoreBuilder store(project);
        ProgramBuilder global = store.Program("GLOBAL");
        for (int i = 0; i < count; ++i)
            global.Directive("d" + std::to_string(i)).Values(LevelProject, {std::to_string(i)});
        for (int i = 0; i < count; ++i)
            store.Program("P" + std::to_string(i));
        // Appended behind the builders' backs, then found through them.
        global.Get().directiveList->Append(std::make_unique<CSpiDirective>("late", LevelSite));
        project.programList->Append(std::make_unique<CSpiProgram>("Late", LevelProject));

        // Finding by name returns the existing directive with its values untouched; even the
        // shortest list holds "d3".
        EXPECT_EQ(global.Directive("D3").Get().Values(LevelProject).Values(),
                  std::vector<std::string>{"3"});
        // The directives d0 to d(count - 1) fill the first `count` places, so the one appended
        // directly is at index `count`.
        EXPECT_EQ(&global.Directive("LATE").Get(), global.Get().directiveList->At(count));
        EXPECT_EQ(global.Get().directiveList->Count(), static_cast<std::size_t>(count) + 1);
        // GLOBAL was added first and sits at the head. The P programs take indexes 1 to `count`,
        // which puts "Late" at count + 1.
        EXPECT_EQ(&store.Program("global").Get(), project.programList->At(0));
        EXPECT_EQ(&store.Program("late").Get(),
                  project.programList->At(static_cast<std::size_t>(count) + 1));
        // A new name is appended once.
        global.Directive("New_One");
        global.Directive("new_one");
        // The numbered directives, "late" and one "New_One": for 5 that is 7. The second call
        // differs in letter case alone and must find the first.
        EXPECT_EQ(global.Get().directiveList->Count(), static_cast<std::size_t>(count) + 2);
        EXPECT_EQ(project.programList->Count(), static_cast<std::size_t>(count) + 2);
        // The lists' own lookups were not moved.
        EXPECT_FALSE(global.Get().directiveList->Current().has_value());
    }
}

} // namespace
