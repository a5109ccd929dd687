#include "directive_print.h"
#include "store/directive_snapshot.h"
#include "store/lock_query.h"
#include "store_fixture.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// Control settings a level may hold: nothing, "lock", "allow_user_cpm", both (letter case varied).
const std::vector<std::string> kWords[] = {
    {}, {"LOCK"}, {"allow_user_cpm"}, {"Lock", "Allow_User_Cpm"}};
constexpr int kWordCount = static_cast<int>(std::size(kWords));

// The one value each level holds, so a test sees which level's list is which.
std::string ValueOf(int32_t level) {
    std::string value = "v";
    value += std::to_string(level);
    return value;
}

// Asking answers what CheckLocks answers and leaves the directive exactly as it was: every list
// with its cursor, the winning level and the recorded lock level.
TEST(LockQuery, AgreesWithCheckLocksAndRecordsNothing) {
    for (int combination = 0; combination < kWordCount * kWordCount * kWordCount * kWordCount;
         ++combination) {
        std::array<int, 4> setting{};
        for (int level = 0, rest = combination; level < 4; ++level, rest /= kWordCount)
            setting[level] = rest % kWordCount;
        for (int32_t levels : {2, 3}) {
            SCOPED_TRACE("levels " + std::to_string(levels) + " settings " +
                         std::to_string(setting[0]) + std::to_string(setting[1]) +
                         std::to_string(setting[2]) + std::to_string(setting[3]));
            CSpiDirective asked("ppt", levels);
            CSpiDirective checked("ppt", levels);
            for (int32_t level = 0; level < 4; ++level) {
                for (CSpiDirective* d : {&asked, &checked}) {
                    DirectiveBuilder(*d)
                        .Values(level, {ValueOf(level)})
                        .Controls(level, kWords[setting[level]]);
                }
            }
            asked.WinningValues().Rewind();
            asked.lockLevel = 5; // a level recorded earlier must survive the question
            ASSERT_FALSE(asked.WinningValues().CursorAtEnd());
            const DirectiveSnapshot before(asked);

            int32_t queried = 99;
            const int answer = asked.QueryLock(levels, queried);
            EXPECT_EQ(answer, checked.CheckLocks(levels));
            EXPECT_EQ(queried, checked.lockLevel);
            EXPECT_EQ(DirectiveSnapshot(asked), before);
            if (HasFailure())
                return;
        }
    }
}

TEST(LockQuery, NamesTheLowestLockOrNoneForAClosedUserLevel) {
    CSpiDirective directive("ppt", LevelUser);
    DirectiveBuilder(directive).Controls(LevelSite, {"lock"}).Controls(LevelProject, {"lock"});
    int32_t level = 99;
    EXPECT_EQ(directive.QueryLock(LevelProject, level), SpiResult::Locked);
    EXPECT_EQ(level, LevelSite);

    DirectiveBuilder(directive).Controls(LevelSite, {}).Controls(LevelProject, {});
    EXPECT_EQ(directive.QueryLock(LevelUser, level), SpiResult::Locked);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(directive.QueryLock(LevelProject, level), SpiResult::Free);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(directive.lockLevel, -1);
}

// A directive the commit would create is judged as created: the program's default level wins
// and there are no control words, so only a default user level refuses it.
TEST(LockQuery, AMissingDirectiveIsJudgedAsTheWriteWouldCreateIt) {
    SetupContext context;
    CSpiProject& project = context.project;
    ProgramBuilder global = StoreBuilder(project).Program("GLOBAL");
    std::optional<DirectiveLock> lock = QueryDirectiveLock(project, "global", "merge_ppt");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->locked);
    global.Get().defaultLevel = LevelUser;
    lock = QueryDirectiveLock(project, "GLOBAL", "merge_ppt");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->locked);
    EXPECT_EQ(lock->level, -1);
    EXPECT_EQ(lock->target, LevelUser);
    EXPECT_FALSE(QueryDirectiveLock(project, "NOSUCH", "merge_ppt"));
    EXPECT_EQ(global.Get().directiveList->Count(), 0u);
}

// The first directive of that name answers, from the head, letter case ignored; asking moves
// no current program, current directive or list position and records no lock.
TEST(LockQuery, AnExistingDirectiveAnswersAsCheckLocksWouldWithoutMovingAnything) {
    SetupContext context;
    CSpiProject& project = context.project;
    StoreBuilder store(project);
    store.Program("TESSELLARIUM");
    ProgramBuilder global = store.Program("GLOBAL");
    global.Directive("ppt", LevelSite).Controls(LevelSite, {"lock"});
    global.Get().directiveList->Append(std::make_unique<CSpiDirective>("PPT", LevelProject));
    ASSERT_EQ(project.SelectProgram("TESSELLARIUM"), SpiResult::Found);
    CSpiDirective& first = *global.Get().directiveList->At(0);
    const DirectiveSnapshot before(first);

    const std::optional<DirectiveLock> lock = QueryDirectiveLock(project, "Global", "Ppt");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->locked);
    EXPECT_EQ(lock->level, LevelSite);
    EXPECT_EQ(lock->target, LevelProject);
    EXPECT_EQ(DirectiveSnapshot(first), before);
    EXPECT_EQ(project.currentProgram->name, "TESSELLARIUM");
    EXPECT_EQ(project.currentDirective, nullptr);
    EXPECT_FALSE(global.Get().directiveList->Current().has_value());
    EXPECT_EQ(project.programList->Current(), std::optional<std::size_t>(0));
}

} // namespace
