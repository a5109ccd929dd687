/*
 * Checks that writes to a directive land at the right level, are refused when a lock applies, and
 * leave everything else alone. The first test compares the store with a small model of the rule
 * over all 7^4 setting combinations, four winning levels and three operations. The fixture tests
 * then pin single cases: a value already in force, creation of a missing directive, and refusals.
 * The last test runs one-step list writes and their step-by-step equivalents in two separate
 * projects and compares the outcomes. Writes act on the project's current directive, so a program
 * must be selected and a directive found before them.
 */
#include "store/directive_snapshot.h"
#include "store_fixture.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Control settings one level may hold, with what they say. Letter case varies; the last row holds
// near misses that say nothing.
struct ControlSetting {
    std::vector<std::string> words;
    bool lock;
    bool allow;
};
// A row's index is what a combination stores for a level, so failure traces print these indexes.
// With the present seven rows, the trace "settings 1030" means "lock" at level 0, "Allow_User_CPM"
// at level 2 and no control words at levels 1 and 3.
const ControlSetting kSettings[] = {
    {{}, false, false},
    {{"lock"}, true, false},
    {{"LOCK"}, true, false},
    {{"Allow_User_CPM"}, false, true},
    {{"allow_user_cpm", "unrelated"}, false, true},
    {{"LoCk", "ALLOW_USER_CPM"}, true, true},
    {{"locked", "allow_user", " lock", "allow_user_cpm2", "unlock"}, false, false},
};
// Taken from the table so that the loops follow it: seven rows give 7^4 = 2401 combinations, and
// an eighth row would raise that to 4096.
constexpr int kSettingCount = static_cast<int>(std::size(kSettings));
// Every way of giving each of the four levels one of the settings.
constexpr int kCombinations = kSettingCount * kSettingCount * kSettingCount * kSettingCount;

// The setting of each level in combination `combination` (0 to kCombinations - 1).
std::array<int, 4> SettingOf(int combination) {
    std::array<int, 4> setting{};
    // Reads the combination as a base-7 number whose lowest digit belongs to level 0. For 10,
    // level 0 gets 10 % 7 = 3, the rest becomes 1, level 1 gets 1, and levels 2 and 3 get 0.
    for (int level = 0, rest = combination; level < 4; ++level, rest /= kSettingCount)
        setting[level] = rest % kSettingCount;
    return setting;
}

// The rule, written plainly. A write lands at the user level when the user level wins, else at the
// project level. A project-level write is refused when the installation or site settings say
// "lock". A user-level write is refused when the installation, site or project settings say
// "lock", or when neither the installation nor the site settings say "allow_user_cpm". The lowest
// level saying "lock" among those that count is recorded as the lock level.
struct Expected {
    int32_t target;
    bool refused;
    int32_t lockLevel;     // after the write
    int32_t reportedLevel; // lowest "lock" among levels 0..2, -1 when none: what LockLevel finds
};

// `winning` is the level in force before the write. The model reads nothing but the settings
// table, so it stays independent of the store code it is compared with.
Expected ApplyRule(const std::array<int, 4>& setting, int32_t winning) {
    Expected e{};
    // Winning levels 0, 1 and 2 all write at 2, which means that a write to a directive won at the
    // installation or site level also moves it up to the project level.
    e.target = winning == 3 ? 3 : 2;
    e.lockLevel = -1;
    // The scan stops short of the target, so a level's own "lock" does not stop writes to itself.
    // With "lock" at level 2 alone, a write with target 2 passes, while one with target 3 is
    // refused with lockLevel 2.
    for (int32_t level = 0; level < e.target; ++level) {
        if (kSettings[setting[level]].lock) {
            e.lockLevel = level;
            break;
        }
    }
    // The project level's "allow_user_cpm" is left out on purpose: opening the user level is up to
    // levels 0 and 1.
    const bool userOpened = kSettings[setting[0]].allow || kSettings[setting[1]].allow;
    // A user-level write can thus be refused while lockLevel is still -1, when no level says
    // "lock" but neither of the two lowest opens the user level.
    e.refused = e.lockLevel != -1 || (e.target == 3 && !userOpened);
    e.reportedLevel = -1;
    // Unlike the scan above, this one covers levels 0 to 2 whatever the target. With "lock" at
    // level 2 alone and target 2, the write goes through with lockLevel -1, yet reportedLevel is
    // 2.
    for (int32_t level = 0; level < 3; ++level) {
        if (kSettings[setting[level]].lock) {
            e.reportedLevel = level;
            break;
        }
    }
    return e;
}

// The level is part of each value, for example "v2a" and "v2b" for level 2, so that a value read
// from or written to the wrong level shows up in the comparison.
std::vector<std::string> LevelValues(int32_t level) {
    const std::string tag = std::to_string(level);
    return {"v" + tag + "a", "v" + tag + "b"};
}

// Makes "ppt" of GLOBAL in force at `winning`, each level holding its values and the control
// words of its setting.
DirectiveBuilder BuildPpt(CSpiProject& project, const std::array<int, 4>& setting,
                          int32_t winning) {
    DirectiveBuilder d = StoreBuilder(project).Program("GLOBAL").Directive("ppt", winning);
    // Levels above the winning one are filled too. They hold values that are not in force, which
    // shows whether a write that moves the directive drops them or mixes them in.
    for (int32_t level = 0; level < 4; ++level)
        d.Values(level, LevelValues(level)).Controls(level, kSettings[setting[level]].words);
    return d;
}

// One write under test together with its expected effect, so the same loop body can check all the
// operations.
struct Operation {
    const char* name;
    std::function<int(CSpiProject&)> run;
    // The values at the target level after a write that went through, from those in force before.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> after;
    // Style flags expected on the refusal box. They differ by operation: the append adds
    // BoxTopmost, the other two do not.
    uint32_t boxStyle;
};

TEST(LockRules, EveryControlSettingCombinationAtEveryWinningLevel) {
    const Operation operations[] = {
        {"AppendValue", [](CSpiProject& p) { return p.AppendValue("new"); },
         [](std::vector<std::string> v) {
             v.push_back("new");
             return v;
         },
         BoxIconStop | BoxTopmost},
        {"ClearValues", [](CSpiProject& p) { return p.ClearValues(); },
         [](const std::vector<std::string>&) { return std::vector<std::string>{}; }, BoxIconStop},
        {"SetValue", [](CSpiProject& p) { return p.SetValue("new"); },
         [](const std::vector<std::string>&) { return std::vector<std::string>{"new"}; },
         BoxIconStop},
    };
    RecordedBoxes recorded;
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    // Compared with the full product at the end, so a loop that skipped cases would fail the test
    // instead of passing quietly.
    int checked = 0;

    for (int combination = 0; combination < kCombinations; ++combination) {
        const std::array<int, 4> setting = SettingOf(combination);
        for (int32_t winning = 0; winning < 4; ++winning) {
            for (const Operation& op : operations) {
                SCOPED_TRACE(std::string(op.name) + " winning " + std::to_string(winning) +
                             " settings " + std::to_string(setting[0]) +
                             std::to_string(setting[1]) + std::to_string(setting[2]) +
                             std::to_string(setting[3]));
                // A new project for each operation, because a write that goes through changes
                // values, winning level and change flags that the next operation must not see.
                SetupContext context;
                CSpiProject& project = context.project;
                project.logFilePath = scratch.Path(); // a directory: no block, keeps the run lean
                DirectiveBuilder d = BuildPpt(project, setting, winning);
                ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
                ASSERT_EQ(project.FindDirective("ppt"), 0);
                CSpiDirective& directive = d.Get();
                // The recorder outlives the iterations, so boxes from earlier cases have to go
                // before the write is run; the count checked below is for this write alone.
                recorded.boxes.clear();

                const Expected e = ApplyRule(setting, winning);
                const int result = op.run(project);

                EXPECT_EQ(result, e.refused ? -1 : 0);
                // A write that goes through lifts winning levels 0 and 1 to 2 and leaves 2 and 3
                // as they are. A refused one must not move the directive at all.
                const int32_t winningAfter =
                    e.refused ? winning : std::max<int32_t>(winning, LevelProject);
                EXPECT_EQ(directive.winningLevel, winningAfter);
                for (int32_t level = 0; level < 4; ++level) {
                    std::vector<std::string> values = LevelValues(level);
                    // Values the target held while it was not in force are dropped. Appending with
                    // winning level 0 leaves just "new" at the project level, while with winning
                    // level 2 it leaves "v2a", "v2b", "new".
                    if (!e.refused && level == e.target)
                        values = op.after(winning < 2 ? std::vector<std::string>{} : values);
                    EXPECT_EQ(directive.Values(level).Values(), values) << "level " << level;
                    EXPECT_EQ(directive.Controls(level).Values(), kSettings[setting[level]].words);
                }
                // At most one change flag is set, the one of the level written to; a refusal sets
                // neither.
                EXPECT_EQ(directive.changedProject, !e.refused && e.target == 2 ? 1 : 0);
                EXPECT_EQ(directive.changedUser, !e.refused && e.target == 3 ? 1 : 0);
                // Has to be checked before the LockLevel call below, which overwrites this field.
                EXPECT_EQ(directive.lockLevel, e.lockLevel);
                // Fatal on a mismatch, since the block below reads the first box.
                ASSERT_EQ(recorded.boxes.size(), e.refused ? 1u : 0u);
                if (e.refused) {
                    EXPECT_EQ(recorded.boxes[0].style, op.boxStyle);
                    // Using reportedLevel here is sound because it equals lockLevel whenever the
                    // write is refused. It is -1 when the user level was just not opened, and the
                    // box must then end with whatever LevelFileName gives for -1.
                    const std::string lockFile = project.LevelFileName(e.reportedLevel);
                    const std::string text = recorded.boxes[0].text;
                    // Compares the whole tail from the last occurrence of the phrase, so no text
                    // may follow the file name. If the phrase were missing, substr would throw and
                    // the test would fail.
                    EXPECT_EQ(text.substr(text.rfind("is locked at ")), "is locked at " + lockFile);
                }

                // A value that is no level, which shows that LockLevel leaves its argument alone
                // when it finds no lock.
                int32_t level = 99;
                EXPECT_EQ(directive.LockLevel(level), e.reportedLevel != -1 ? 1 : 0);
                EXPECT_EQ(level, e.reportedLevel != -1 ? e.reportedLevel : 99);
                // LockLevel also records what it finds. After a project-level write that passed
                // under a project "lock", the field goes from -1 to 2 here.
                EXPECT_EQ(directive.lockLevel, e.reportedLevel);
                ++checked;
                // Non-fatal failures do not stop the loop by themselves, and a broken rule could
                // otherwise report thousands of cases.
                if (HasFailure())
                    return; // one combination's messages are enough to see the fault
            }
        }
    }
    // With seven settings this is 2401 * 4 * 3 = 28812 checks.
    EXPECT_EQ(checked, kCombinations * 4 * 3);
}

TEST(LockRules, CheckLocksCountsOnlyTheLevelsBelowTheTarget) {
    CSpiDirective directive("ppt", LevelProject);
    DirectiveBuilder(directive).Controls(LevelProject, {"lock"}).Controls(LevelUser, {"lock"});
    // Target 2 looks at levels 0 and 1, so the locks at the project and user levels do not count.
    EXPECT_EQ(directive.CheckLocks(2), SpiResult::Free);
    EXPECT_EQ(directive.lockLevel, -1);
    // "allow_user_cpm" at the project level does not open the user level.
    DirectiveBuilder(directive).Controls(LevelProject, {"allow_user_cpm"});
    // Setting the project's control words again replaced its "lock", so this refusal comes from
    // the user level not being opened, and no lock level is recorded.
    EXPECT_EQ(directive.CheckLocks(3), SpiResult::Locked);
    EXPECT_EQ(directive.lockLevel, -1);
    DirectiveBuilder(directive)
        .Controls(LevelSite, {"allow_user_cpm"})
        .Controls(LevelProject, {"lock"});
    // The site now opens the user level, which leaves the project's "lock" as the sole reason for
    // the refusal, and that level is recorded.
    EXPECT_EQ(directive.CheckLocks(3), SpiResult::Locked);
    EXPECT_EQ(directive.lockLevel, LevelProject);
    // A recorded level is never reset by a later free test.
    EXPECT_EQ(directive.CheckLocks(2), SpiResult::Free);
    EXPECT_EQ(directive.lockLevel, LevelProject);
}

// Replacing writes on one directive "opt" of GLOBAL, whose default level is `defaultLevel`.
class Writes : public ::testing::Test {
protected:
    // Leaves the directive current, so the project's writes act on it straight away. It uses
    // EXPECT because the fatal ASSERT forms need a function that returns void.
    DirectiveBuilder Opt(int32_t winning, std::vector<std::string> values) {
        DirectiveBuilder d = StoreBuilder(project).Program("GLOBAL").Directive("opt", winning);
        d.Values(winning, std::move(values));
        EXPECT_EQ(project.SelectProgram("GLOBAL"), 0);
        EXPECT_EQ(project.FindDirective("opt"), 0);
        return d;
    }
    void SetUp() override {
        project.logFilePath = scratch / "cpm.log";
        StoreBuilder(project).Program("GLOBAL", LevelProject);
    }

    RecordedBoxes recorded;
    ScratchDir scratch;
    // Must be declared before `project`, which is a reference into it; members are initialised in
    // the order of declaration.
    SetupContext context;
    CSpiProject& project = context.project;
};

TEST_F(Writes, SetValueLeavesAValueInForceAloneUnlessForced) {
    CSpiDirective& d = Opt(LevelProject, {"ON"}).Get();
    // The comparison ignores letter case, so "on" counts as already in force: the call succeeds,
    // the spelling "ON" stays and no change is flagged.
    EXPECT_EQ(project.SetValue("on"), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"ON"});
    EXPECT_EQ(d.changedProject, 0);

    // The flag skips that comparison, so the same call now replaces the value and marks the
    // project level as changed.
    d.forceWrite = 1;
    EXPECT_EQ(project.SetValue("on"), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"on"});
    EXPECT_EQ(d.changedProject, 1);
}

TEST_F(Writes, AValueInForceIsNotWrittenEvenUnderALock) {
    CSpiDirective& d = Opt(LevelInstall, {"x"}).Controls(LevelInstall, {"lock"}).Get();
    // The value in force is compared before the locks are tested. This call therefore succeeds
    // without a box, while the next one asks for a different value, reaches the lock and shows the
    // single box expected.
    EXPECT_EQ(project.SetValue("X"), 0);
    EXPECT_EQ(project.SetBool(0, BoolOnOff), -1);
    EXPECT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(d.winningLevel, LevelInstall);
    EXPECT_EQ(d.changedProject, 0);
}

TEST_F(Writes, SetValueReplacesSeveralValues) {
    CSpiDirective& d = Opt(LevelUser, {"x", "y"}).Controls(LevelSite, {"allow_user_cpm"}).Get();
    // A match with the first value is not enough. Two values are in force, so "x" alone is a real
    // change and "y" has to go.
    EXPECT_EQ(project.SetValue("x"), 0);
    EXPECT_EQ(d.Values(LevelUser).Values(), std::vector<std::string>{"x"});
    EXPECT_EQ(d.changedUser, 1);
    EXPECT_EQ(d.changedProject, 0);
}

TEST_F(Writes, SetBoolDirectiveCreatesAMissingDirective) {
    // A new directive stands at the program's default level. With the site as default, the write
    // still lands at the project level; with the user level as default, it is refused.
    for (const int32_t defaultLevel : {LevelProject, LevelUser, LevelSite}) {
        SCOPED_TRACE(defaultLevel);
        SetupContext fresh;
        StoreBuilder(fresh.project).Program("GLOBAL", defaultLevel);
        ASSERT_EQ(fresh.project.SelectProgram("GLOBAL"), 0);
        // The user level opens only with allow_user_cpm below it; a fresh directive has none.
        const int expected = defaultLevel == LevelUser ? -1 : 0;
        fresh.project.logFilePath = scratch.Path();
        EXPECT_EQ(fresh.project.SetBoolDirective("merge_ppt", 1, BoolOnOff), expected);
        ASSERT_NE(fresh.project.currentDirective, nullptr);
        CSpiDirective& d = *fresh.project.currentDirective;
        EXPECT_EQ(d.name, "merge_ppt");
        // Creation comes before the lock test, so the directive exists even when the write is
        // refused; it then stays at the user level without values.
        EXPECT_EQ(fresh.project.currentProgram->directiveList->Count(), 1u);
        if (expected == 0) {
            EXPECT_EQ(d.winningLevel, LevelProject);
            EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"ON"});
        } else {
            EXPECT_EQ(d.winningLevel, LevelUser);
            EXPECT_TRUE(d.Values(LevelUser).IsEmpty());
        }
    }
}

TEST_F(Writes, BooleanWritesSpellTheFlag) {
    CSpiDirective& d = Opt(LevelProject, {"off"}).Get();
    // "off" already says the same as "OFF", so nothing is written.
    EXPECT_EQ(project.SetBool(0, BoolOnOff), 0);
    EXPECT_EQ(d.changedProject, 0);
    EXPECT_EQ(project.SetBool(1, BoolYesNo), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"YES"});
    EXPECT_EQ(project.AppendBool(0, BoolTrueFalse), 0);
    // Appending does no comparison with the value in force. Style 9 is none of the known ones, and
    // the flag is then spelled as two single quotes.
    EXPECT_EQ(project.AppendBool(1, 9), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), (std::vector<std::string>{"YES", "FALSE", "''"}));
    EXPECT_EQ(project.SetDirective("OPT", "plain"), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"plain"});
    EXPECT_TRUE(recorded.boxes.empty());
}

TEST_F(Writes, ARefusedReplacementErasesNothing) {
    CSpiDirective& d = Opt(LevelProject, {"a", "b"}).Controls(LevelSite, {"lock"}).Get();
    // The old values must survive, so the lock test has to come before any erasing. The three
    // refused calls each show their own box.
    EXPECT_EQ(project.SetValue("c"), -1);
    EXPECT_EQ(project.SetDirective("opt", "c"), -1);
    EXPECT_EQ(project.SetBoolDirective("opt", 1, BoolOnOff), -1);
    EXPECT_EQ(d.Values(LevelProject).Values(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.changedProject, 0);
    EXPECT_EQ(recorded.boxes.size(), 3u);
}

TEST_F(Writes, AppendAfterAMoveKeepsTheLowerLevels) {
    CSpiDirective& d = Opt(LevelInstall, {"a", "b"}).Values(LevelProject, {"stale"}).Get();
    // The move to the project level discards "stale" and starts an empty list there. The next
    // append finds the project level already winning and adds to it.
    EXPECT_EQ(project.AppendValue("c"), 0);
    EXPECT_EQ(d.winningLevel, LevelProject);
    EXPECT_EQ(d.Values(LevelProject).Values(), std::vector<std::string>{"c"});
    EXPECT_EQ(d.Values(LevelInstall).Values(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(project.AppendValue("d"), 0);
    EXPECT_EQ(d.Values(LevelProject).Values(), (std::vector<std::string>{"c", "d"}));

    CSpiDirective& site = StoreBuilder(project)
                              .Program("GLOBAL")
                              .Directive("site", LevelSite)
                              .Values(LevelSite, {"s"})
                              .Get();
    ASSERT_EQ(project.FindDirective("site"), 0);
    // Clearing also moves the directive: the project level wins with an empty list, and reads end
    // at once although the site still holds "s".
    EXPECT_EQ(project.ClearValues(), 0);
    EXPECT_EQ(site.winningLevel, LevelProject);
    EXPECT_EQ(site.changedProject, 1);
    EXPECT_EQ(site.Values(LevelSite).Values(), std::vector<std::string>{"s"});
    std::string out = "keep";
    project.ResetValues();
    EXPECT_EQ(project.NextValue(out), 2);
}

// The one-step list writes against the calls they stand for, at every winning level under every
// lock setting: the same directive afterwards (cursors included), the same result, the same boxes
// and log blocks in the same order.
TEST(LockRules, OneStepListWritesAreTheClearAndAppendsTheyStandFor) {
    struct Case {
        const char* name;
        std::function<int(CSpiProject&)> oneStep;
        std::function<int(CSpiProject&)> stepByStep;
    };
    // The values are captured by copy because the returned function outlives this call. The
    // appends run even after a refused clear, so three values give four boxes, and AssignValues
    // has to show the same four.
    auto appendsOf = [](std::vector<std::string> values) {
        return [values](CSpiProject& p) {
            const int cleared = p.ClearValues();
            for (const std::string& value : values)
                p.AppendValue(value);
            return cleared;
        };
    };
    auto keptOf = [](std::size_t count) {
        return [count](CSpiProject& p) {
            // Copied before the clear, which changes which list is in force. A count past the end
            // is cut to the values there are: 9 keeps both.
            const std::vector<std::string> inForce = p.currentDirective->WinningValues().Values();
            const int cleared = p.ClearValues();
            for (std::size_t i = 0; i < count && i < inForce.size(); ++i)
                p.AppendValue(inForce[i]);
            return cleared;
        };
    };
    // Indexes are used unchecked, so they must lie below the number of values in force, which is
    // two at every level here.
    auto keptAt = [](std::vector<std::size_t> at) {
        return [at](CSpiProject& p) {
            const std::vector<std::string> inForce = p.currentDirective->WinningValues().Values();
            const int cleared = p.ClearValues();
            for (const std::size_t i : at)
                p.AppendValue(inForce[i]);
            return cleared;
        };
    };
    // Returns the result of the last append. With no values it is 0 even under a lock, and no box
    // appears, so AppendValues must treat an empty list as a success.
    auto eachAppended = [](std::vector<std::string> values) {
        return [values](CSpiProject& p) {
            int result = 0;
            for (const std::string& value : values)
                result = p.AppendValue(value);
            return result;
        };
    };
    const Case cases[] = {
        {"AppendValues",
         [](CSpiProject& p) {
             return p.AppendValues({"n1", "n2"});
         },
         eachAppended({"n1", "n2"})},
        {"AppendValues none", [](CSpiProject& p) { return p.AppendValues({}); }, eachAppended({})},
        {"KeepValues 0", [](CSpiProject& p) { return p.KeepValues(0); }, keptOf(0)},
        {"KeepValues 1", [](CSpiProject& p) { return p.KeepValues(1); }, keptOf(1)},
        {"KeepValues past the end", [](CSpiProject& p) { return p.KeepValues(9); }, keptOf(9)},
        {"KeepValuesAt none", [](CSpiProject& p) { return p.KeepValuesAt({}); }, keptAt({})},
        {"KeepValuesAt the second", [](CSpiProject& p) { return p.KeepValuesAt({1}); },
         keptAt({1})},
        {"KeepValuesAt both",
         [](CSpiProject& p) {
             return p.KeepValuesAt({0, 1});
         },
         keptAt({0, 1})},
        {"AssignValues",
         [](CSpiProject& p) {
             return p.AssignValues({"n1", "", "n3"});
         },
         appendsOf({"n1", "", "n3"})},
        {"AssignValues none", [](CSpiProject& p) { return p.AssignValues({}); }, appendsOf({})},
    };
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    for (int combination = 0; combination < kCombinations; ++combination) {
        const std::array<int, 4> setting = SettingOf(combination);
        for (int32_t winning = 0; winning < 4; ++winning) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " winning " + std::to_string(winning) +
                             " combination " + std::to_string(combination));
                // Both runs have their own project, so neither sees the other's writes and
                // everything can be compared afterwards.
                struct Run {
                    SetupContext context;
                    std::vector<RefusalBox> boxes;
                    std::string log;
                    int result = 99;
                } runs[2];
                for (int r = 0; r < 2; ++r) {
                    Run& run = runs[r];
                    CSpiProject& project = run.context.project;
                    // Every combination that refuses logs: only a few get a log file, so that
                    // the loop stays lean; the others log into a directory, which writes nothing.
                    const bool logged = combination % 97 == 0;
                    project.logFilePath =
                        logged ? scratch / ("cpm" + std::to_string(r) + ".log") : scratch.Path();
                    // Removes what an earlier case logged, so the text read below comes from this
                    // write alone. Removing a file that does not exist is no error.
                    std::filesystem::remove(scratch / ("cpm" + std::to_string(r) + ".log"));
                    BuildPpt(project, setting, winning);
                    ASSERT_EQ(project.SelectProgram("GLOBAL"), 0);
                    ASSERT_EQ(project.FindDirective("ppt"), 0);
                    project.ResetValues(); // a cursor that the writes must leave as the others do
                    // Created after the setup and anew for each run, so it holds just the boxes of
                    // the write under test.
                    RecordedBoxes recorded;
                    run.result = r == 0 ? c.oneStep(project) : c.stepByStep(project);
                    run.boxes = recorded.boxes;
                    if (logged)
                        run.log = ReadWhole(project.logFilePath);
                }
                EXPECT_EQ(runs[0].result, runs[1].result);
                EXPECT_TRUE(DirectiveSnapshot(*runs[0].context.project.currentDirective) ==
                            DirectiveSnapshot(*runs[1].context.project.currentDirective));
                // Fatal on a mismatch, because the loop below indexes both lists by the first
                // one's size.
                ASSERT_EQ(runs[0].boxes.size(), runs[1].boxes.size());
                for (std::size_t i = 0; i < runs[0].boxes.size(); ++i) {
                    EXPECT_EQ(runs[0].boxes[i].text, runs[1].boxes[i].text);
                    EXPECT_EQ(runs[0].boxes[i].style, runs[1].boxes[i].style);
                }
                // Both texts are empty for the combinations that were not logged.
                EXPECT_EQ(runs[0].log, runs[1].log);
                if (HasFailure())
                    return;
            }
        }
    }
}

} // namespace
