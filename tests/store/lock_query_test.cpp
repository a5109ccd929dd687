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

            int32_t queried = 99;
            const int answer = asked.QueryLock(levels, queried);
            EXPECT_EQ(answer, checked.CheckLocks(levels));
            EXPECT_EQ(queried, checked.lockLevel);

            EXPECT_EQ(asked.lockLevel, 5);
            EXPECT_EQ(asked.winningLevel, levels);
            EXPECT_FALSE(asked.WinningValues().CursorAtEnd());
            for (int32_t level = 0; level < 4; ++level) {
                EXPECT_EQ(asked.Values(level).Values(), std::vector<std::string>{ValueOf(level)});
                EXPECT_EQ(asked.Controls(level).Values(), kWords[setting[level]]);
            }
            EXPECT_EQ(asked.changedProject + asked.changedUser, 0);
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

} // namespace
