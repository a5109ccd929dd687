#include "directive_print.h"
#include "store/directive_snapshot.h"
#include "store/origin_query.h"
#include "store_fixture.h"

#include <array>
#include <gtest/gtest.h>

namespace {

struct OriginCase {
    const char* name;
    int32_t winning;
    std::array<std::vector<std::string>, 4> values;
    int32_t origin;
};

const OriginCase kCases[] = {
    {"wonAtInstallation", LevelInstall, {{{"a"}, {}, {}, {}}}, LevelInstall},
    {"wonAtSite", LevelSite, {{{"a"}, {"b"}, {}, {}}}, LevelSite},
    {"wonAtProject", LevelProject, {{{}, {"b"}, {"c", "d"}, {}}}, LevelProject},
    {"wonAtUser", LevelUser, {{{"a"}, {}, {"c"}, {"u"}}}, LevelUser},
    // An emptied project list overrides the site's values: none are in force, from the project.
    {"emptyWinningListOverridesLowerValues", LevelProject, {{{}, {"b"}, {}, {}}}, LevelProject},
    // An empty list where the program's default level (the project here) does not stand was
    // given by that level: it is the values in force.
    {"emptyListGivenByTheInstallation", LevelInstall, {{{}, {}, {}, {}}}, LevelInstall},
    {"emptyListGivenByTheUser", LevelUser, {{{}, {}, {}, {}}}, LevelUser},
    // Control words alone: in force at the default level with no values anywhere.
    {"noValuesAnywhere", LevelProject, {{{}, {}, {}, {}}}, -1},
};

void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.name;
}

class OriginQuery : public ::testing::TestWithParam<OriginCase> {};

// The answer is the winning level, and asking moves nothing: the directive whole (every list
// with its cursor), the current program and directive, the lists' positions.
TEST_P(OriginQuery, NamesTheWinningLevelWithoutMovingAnything) {
    const OriginCase& c = GetParam();
    SetupContext context;
    CSpiProject& project = context.project;
    StoreBuilder store(project);
    store.Program("TESSELLARIUM");
    DirectiveBuilder d = store.Program("GLOBAL").Directive("ppt", c.winning);
    for (int32_t level = 0; level < 4; ++level)
        d.Values(level, c.values[level]).Controls(level, {"lock"});
    d.Get().WinningValues().Rewind();
    ASSERT_EQ(project.SelectProgram("TESSELLARIUM"), SpiResult::Found);
    const DirectiveSnapshot before(d.Get());

    EXPECT_EQ(QueryValueOrigin(project, "global", "PPT"), c.origin);
    EXPECT_EQ(DirectiveSnapshot(d.Get()), before);
    EXPECT_EQ(project.currentProgram->name, "TESSELLARIUM");
    EXPECT_EQ(project.currentDirective, nullptr);
    EXPECT_EQ(project.programList->Current(), std::optional<std::size_t>(0));
    EXPECT_FALSE(project.programList->At(1)->directiveList->Current().has_value());
}

std::string CaseName(const ::testing::TestParamInfo<OriginCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginQuery, ::testing::ValuesIn(kCases), CaseName);

// The default level is the program's: a directive that no level gives stands there.
TEST(OriginQuery, NoValuesAtTheProgramsDefaultLevelIsSetNowhere) {
    SetupContext context;
    CSpiProject& project = context.project;
    ProgramBuilder global = StoreBuilder(project).Program("GLOBAL", LevelUser);
    global.Directive("ppt", LevelUser).Controls(LevelSite, {"lock"});
    global.Directive("merge_ppt", LevelProject);
    EXPECT_EQ(QueryValueOrigin(project, "GLOBAL", "ppt"), -1);
    EXPECT_EQ(QueryValueOrigin(project, "GLOBAL", "merge_ppt"), LevelProject);
}

TEST(OriginQuery, AMissingProgramOrDirectiveIsSetNowhereAndIsNotCreated) {
    SetupContext context;
    CSpiProject& project = context.project;
    ProgramBuilder global = StoreBuilder(project).Program("GLOBAL");
    EXPECT_EQ(QueryValueOrigin(project, "GLOBAL", "merge_ppt"), -1);
    EXPECT_EQ(QueryValueOrigin(project, "NOSUCH", "merge_ppt"), -1);
    EXPECT_EQ(global.Get().directiveList->Count(), 0u);
    EXPECT_EQ(project.programList->Count(), 1u);
}

// Two directives whose names differ only in letter case: the one nearer the head answers, as
// FindByName would find it.
TEST(OriginQuery, TheFirstOfTwoNamesDifferingInCaseAnswers) {
    SetupContext context;
    CSpiProject& project = context.project;
    ProgramBuilder global = StoreBuilder(project).Program("GLOBAL");
    global.Directive("ppt", LevelSite).Values(LevelSite, {"s"});
    global.Get().directiveList->Append(std::make_unique<CSpiDirective>("PPT", LevelUser));
    global.Get().directiveList->At(1)->Values(LevelUser).Append("u");
    EXPECT_EQ(QueryValueOrigin(project, "GLOBAL", "Ppt"), LevelSite);
}

} // namespace
