#include "directive_print.h"
#include "store/directive_snapshot.h"
#include "store_fixture.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A directive with something of its own in every field, each list's cursor somewhere else.
CSpiDirective& Filled(CSpiDirective& d) {
    DirectiveBuilder b(d);
    for (int32_t level = 0; level < LevelCount; ++level)
        b.Values(level, {"v" + std::to_string(level), "w"}).Controls(level, {"c"});
    d.Values(LevelSite).Rewind();
    std::string ignored;
    d.Values(LevelProject).Rewind();
    d.Values(LevelProject).Next(ignored);
    d.changedProject = 1;
    d.hostFlags = {1, 2, 3, 4};
    d.lockLevel = LevelSite;
    d.hostWord = 42;
    d.forceWrite = 1;
    return d;
}

struct Change {
    const char* name;
    std::function<void(CSpiDirective&)> apply;
};

// Each row changes one thing; the snapshot must see it and put it back.
const Change kChanges[] = {
    {"valueAppended", [](CSpiDirective& d) { d.Values(LevelProject).Append("x"); }},
    {"valueInAnotherLetterCase",
     [](CSpiDirective& d) {
         DirectiveBuilder(d).Values(1, {"V1", "w"});
     }},
    {"controlWordAdded", [](CSpiDirective& d) { d.Controls(LevelInstall).Append("lock"); }},
    {"cursorMoved",
     [](CSpiDirective& d) {
         std::string out;
         d.Values(LevelSite).Next(out);
     }},
    {"cursorRewound", [](CSpiDirective& d) { d.Values(LevelInstall).Rewind(); }},
    {"listDropped", [](CSpiDirective& d) { d.lists[6] = nullptr; }},
    {"listReplaced",
     [](CSpiDirective& d) { d.lists[LevelProject] = std::make_unique<CSpiValueList>(); }},
    {"winningLevel", [](CSpiDirective& d) { d.winningLevel = LevelUser; }},
    {"lockLevel", [](CSpiDirective& d) { d.lockLevel = -1; }},
    {"changedProject", [](CSpiDirective& d) { d.changedProject = 0; }},
    {"changedUser", [](CSpiDirective& d) { d.changedUser = 1; }},
    {"hostFlags", [](CSpiDirective& d) { d.hostFlags[2] = 0; }},
    {"hostWord", [](CSpiDirective& d) { d.hostWord = 0; }},
    {"forceWrite", [](CSpiDirective& d) { d.forceWrite = 0; }},
    {"name", [](CSpiDirective& d) { d.name = "PPT"; }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotChange : public ::testing::TestWithParam<Change> {};

TEST_P(SnapshotChange, IsSeenAndPutBack) {
    CSpiDirective d("ppt", LevelProject);
    Filled(d);
    const DirectiveSnapshot before(d);
    EXPECT_EQ(DirectiveSnapshot(d), before);

    GetParam().apply(d);
    EXPECT_FALSE(DirectiveSnapshot(d) == before);

    before.Restore(d);
    EXPECT_EQ(DirectiveSnapshot(d), before);
    // What a reader sees again: the cursor of the project list hands out its second value.
    std::string out;
    ASSERT_NE(d.lists[LevelProject], nullptr);
    EXPECT_EQ(d.Values(LevelProject).Next(out), SpiResult::Found);
    EXPECT_EQ(out, "w");

    // A spent snapshot moved back puts back the same state.
    CSpiDirective moved("ppt", LevelProject);
    Filled(moved);
    DirectiveSnapshot spent(moved);
    GetParam().apply(moved);
    std::move(spent).Restore(moved);
    EXPECT_EQ(DirectiveSnapshot(moved), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, SnapshotChange, ::testing::ValuesIn(kChanges),
                         [](const auto& row) { return std::string(row.param.name); });

// Pointers to a directive's lists, as a reader may hold them, stay good across a restore.
TEST(DirectiveSnapshot, RestoreKeepsTheListObjectsInPlace) {
    CSpiDirective d("ppt", LevelSite);
    Filled(d);
    const DirectiveSnapshot before(d);
    std::array<const CSpiValueList*, 8> lists{};
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i] = d.lists[i].get();
    for (int spend = 0; spend < 2; ++spend) {
        for (std::size_t i = 0; i < lists.size(); ++i)
            d.lists[i]->Clear();
        if (spend == 0) {
            before.Restore(d);
        } else {
            DirectiveSnapshot spent = before;
            std::move(spent).Restore(d);
        }
        for (std::size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(d.lists[i].get(), lists[i]) << "list " << i << (spend ? ", moved" : "");
        EXPECT_EQ(DirectiveSnapshot(d), before);
    }
}

// A snapshot is a copy: changing the directive afterwards leaves it, and copies of it, alone.
TEST(DirectiveSnapshot, IsAValueOfItsOwn) {
    CSpiDirective d("ppt", LevelProject);
    DirectiveBuilder(d).Values(LevelProject, {"a"});
    const DirectiveSnapshot taken(d);
    const DirectiveSnapshot copy = taken;
    d.Values(LevelProject).Append("b");
    EXPECT_EQ(taken.State().Values(LevelProject).Values(), std::vector<std::string>{"a"});
    EXPECT_EQ(copy, taken);
    EXPECT_NE(copy.State().lists[LevelProject].get(), d.lists[LevelProject].get());
}

} // namespace
