#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

// One step of a script on a value list: an operation and, for Next, what it must give.
struct Step {
    char op;          // 'R' Rewind, 'N' Next, 'A' Append `text`, 'C' Clear
    std::string text; // Append: the value; Next: the expected output (unchanged on 2)
    int result = 0;   // Next: the expected result
};
Step R() {
    return {'R', "", 0};
}
Step C() {
    return {'C', "", 0};
}
Step A(const char* text) {
    return {'A', text, 0};
}
Step N(const char* out, int result) {
    return {'N', out, result};
}

struct CursorCase {
    const char* name;
    std::vector<std::string> initial;
    std::vector<Step> steps;
};

TEST(ValueList, ReadCursorWalksAndTheEndRewinds) {
    const CursorCase cases[] = {
        {"empty list ends every time, output kept", {}, {N("keep", 2), R(), N("keep", 2)}},
        {"end rewinds", {"yes", "no"}, {R(), N("yes", 0), N("no", 0), N("no", 2), N("yes", 0)}},
        {"a new list starts at the end", {"a"}, {N("keep", 2), N("a", 0)}},
        {"append at the end is seen only after the rewind",
         {"a"},
         {R(), N("a", 0), A("b"), N("a", 2), N("a", 0), N("b", 0)}},
        {"append in the middle of a walk is read in turn",
         {"a", "b"},
         {R(), N("a", 0), A("c"), N("b", 0), N("c", 0), N("c", 2)}},
        {"clear leaves the end", {"a", "b"}, {R(), C(), N("keep", 2), N("keep", 2)}},
        {"rewind after a partial walk", {"a", "b"}, {R(), N("a", 0), R(), N("a", 0)}},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSpiValueList list;
        for (const std::string& v : c.initial)
            list.Append(v);
        std::string out = "keep";
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            switch (s.op) {
            case 'R':
                list.Rewind();
                break;
            case 'A':
                list.Append(s.text);
                break;
            case 'C':
                list.Clear();
                EXPECT_TRUE(list.IsEmpty());
                break;
            case 'N':
                EXPECT_EQ(list.Next(out), s.result);
                EXPECT_EQ(out, s.text);
                break;
            }
        }
    }
}

struct EqualsCase {
    const char* name;
    std::vector<std::string> mine;
    std::vector<std::string> theirs;
    bool equal;
    int nextResult; // what Next on `mine` gives right after the comparison
    const char* nextValue;
};

TEST(ValueList, EqualsIgnoresCaseAndLeavesTheCursorAfterTheLastPair) {
    const EqualsCase cases[] = {
        {"two empty lists", {}, {}, true, 2, ""},
        {"case ignored", {"ON"}, {"on"}, true, 2, ""},
        {"shorter", {"yes"}, {"yes", "no"}, false, 2, ""},
        {"longer", {"yes", "no"}, {"yes"}, false, 0, "no"},
        {"differs at the first pair", {"a", "b", "c"}, {"x", "b", "c"}, false, 0, "b"},
        {"differs at the last pair", {"a", "b"}, {"a", "c"}, false, 2, ""},
        {"same texts, same order", {"a", "B"}, {"A", "b"}, true, 2, ""},
        {"order matters", {"a", "b"}, {"b", "a"}, false, 0, "b"},
    };
    for (const EqualsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSpiValueList mine;
        CSpiValueList theirs;
        for (const auto& v : c.mine)
            mine.Append(v);
        for (const auto& v : c.theirs)
            theirs.Append(v);
        theirs.Rewind();
        EXPECT_EQ(mine.Equals(theirs), c.equal);
        std::string out;
        EXPECT_EQ(mine.Next(out), c.nextResult);
        if (c.nextResult == 0) {
            EXPECT_EQ(out, c.nextValue);
        }
        // The other list's cursor is its own.
        if (!c.theirs.empty()) {
            std::string first;
            EXPECT_EQ(theirs.Next(first), 0);
            EXPECT_EQ(first, c.theirs.front());
        }
    }
}

// The comparison with one text is Equals with a one-value list: the same answer and the same
// list afterwards, cursor included, from every cursor position of lists of zero to three values.
TEST(ValueList, EqualsOneIsEqualsWithAOneValueList) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {"on"}, {"ON"}, {"off"}, {"on", "on"}, {"on", "off", "ON"}, {""}, {"", "on"}};
    for (const auto& values : lists) {
        for (const char* text : {"on", "On", "off", "", "on "}) {
            for (std::size_t steps = 0; steps <= values.size() + 1; ++steps) {
                SCOPED_TRACE(::testing::Message() << values.size() << " values, \"" << text
                                                  << "\", " << steps << " steps");
                CSpiValueList viaEquals;
                for (const auto& v : values)
                    viaEquals.Append(v);
                viaEquals.Rewind();
                std::string out;
                for (std::size_t i = 0; i < steps; ++i)
                    viaEquals.Next(out);
                CSpiValueList viaOne = viaEquals;
                const CSpiValueList wanted{text};
                EXPECT_EQ(viaOne.EqualsOne(text), viaEquals.Equals(wanted));
                EXPECT_TRUE(viaOne == viaEquals);
            }
        }
    }
}

// Assign is Clear and then an Append of each value: whatever the cursor was, it ends at the end,
// and the next read starts at the first new value.
TEST(ValueList, AssignIsClearThenAppend) {
    for (const std::vector<std::string>& values :
         {std::vector<std::string>{}, {"a"}, {"a", "B", "a"}}) {
        CSpiValueList assigned{"x", "y"};
        CSpiValueList appended = assigned;
        std::string out;
        assigned.Rewind();
        assigned.Next(out);
        appended = assigned;
        assigned.Assign(values);
        appended.Clear();
        for (const std::string& v : values)
            appended.Append(v);
        EXPECT_TRUE(assigned == appended);
        EXPECT_TRUE(assigned.CursorAtEnd());
    }
}

// Keep is Clear and then an Append of the values at the given positions, in their order.
TEST(ValueList, KeepIsClearThenAppendOfTheKeptValues) {
    const struct {
        const char* name;
        std::vector<std::size_t> at;
        std::vector<std::string> kept;
    } cases[] = {
        {"none", {}, {}},
        {"all", {0, 1, 2, 3, 4}, {"a", "B", "a", "c", "d"}},
        {"the first", {0}, {"a"}},
        {"the last", {4}, {"d"}},
        {"every other", {0, 2, 4}, {"a", "a", "d"}},
        {"all but the first", {1, 2, 3, 4}, {"B", "a", "c", "d"}},
        {"a run and one", {1, 2, 4}, {"B", "a", "d"}},
    };
    // Short values live in the string object, long ones on the heap: the values change places
    // either way.
    for (const std::string tail : {"", "/a path long enough to be kept on the heap.ptf"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tail.empty() ? ", short" : ", long"));
            CSpiValueList list{"a" + tail, "B" + tail, "a" + tail, "c" + tail, "d" + tail};
            std::string out;
            list.Rewind();
            list.Next(out);
            CSpiValueList appended;
            for (const std::string& v : c.kept)
                appended.Append(v + tail);
            list.Keep(c.at);
            EXPECT_TRUE(list == appended);
            EXPECT_EQ(list.Values(), appended.Values());
            EXPECT_TRUE(list.CursorAtEnd());
        }
    }
}

// A directive's list slot reads as a pointer: null or a list of its own. Moving takes the list
// and leaves none; copying null into a slot drops its list; a copy into a slot holding a list
// keeps that list object, as replacing one with a new list does.
TEST(ValueListPtr, HoldsOneListOrNone) {
    ValueListPtr empty = ValueListPtr::Empty();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->CursorAtEnd());

    ValueListPtr a = ValueListPtr::Empty();
    a->Append("x");
    a->Rewind();
    CSpiValueList* place = a.get();
    ValueListPtr taken = std::move(a);
    // The moved-from slot's state is what this pins.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(a.get(), nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Values(), std::vector<std::string>{"x"});
    EXPECT_FALSE(taken->CursorAtEnd());

    ValueListPtr copy = ValueListPtr::Empty();
    place = copy.get();
    copy = taken;
    EXPECT_EQ(copy.get(), place);
    EXPECT_EQ(copy, taken);
    copy = std::make_unique<CSpiValueList>(CSpiValueList{"y"});
    EXPECT_EQ(copy.get(), place);
    EXPECT_EQ(copy->Values(), std::vector<std::string>{"y"});
    EXPECT_FALSE(copy == taken);

    copy = ValueListPtr();
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(copy, ValueListPtr(nullptr));
    EXPECT_FALSE(copy == taken);
    copy = taken;
    EXPECT_EQ(copy, taken);
    EXPECT_NE(copy.get(), taken.get());
}

TEST(Directive, CompareValueWantsExactlyOneEqualValue) {
    const struct {
        std::vector<std::string> winning;
        const char* text;
        int result;
    } cases[] = {
        {{"yes", "no"}, "YES", -1}, {{"yes"}, "YES", 0},         {{}, "", -1}, {{""}, "", 0},
        {{"yes"}, "no", -1},        {{"Yes", "Yes"}, "yes", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CSpiDirective directive("d", LevelSite);
        DirectiveBuilder(directive).Values(LevelSite, c.winning).Values(LevelProject, {c.text});
        EXPECT_EQ(directive.CompareValue(c.text), c.result);
    }
}

TEST(Directive, ANewDirectiveHasEightEmptyListsAndNoLock) {
    CSpiProgram program("GLOBAL", LevelUser);
    CSpiDirective* directive = program.AddDirective("ppt");
    ASSERT_NE(directive, nullptr);
    EXPECT_EQ(directive->name, "ppt");
    EXPECT_EQ(directive->winningLevel, LevelUser);
    EXPECT_EQ(directive->lockLevel, -1);
    EXPECT_EQ(directive->changedProject, 0);
    EXPECT_EQ(directive->changedUser, 0);
    EXPECT_EQ(directive->forceWrite, 0);
    for (const auto& list : directive->lists) {
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->IsEmpty());
    }
    std::string out = "keep";
    EXPECT_EQ(directive->WinningValues().Next(out), SpiResult::End);
    EXPECT_EQ(out, "keep");
    // Appended at the tail without moving `current`.
    program.AddDirective("second");
    EXPECT_EQ(program.directiveList->Count(), 2u);
    EXPECT_EQ(program.directiveList->At(1)->name, "second");
    EXPECT_FALSE(program.directiveList->Current().has_value());
}

TEST(PtrList, FindByNameTakesTheFirstFromTheHeadAndAFailureKeepsCurrent) {
    CSpiPtrList<CSpiProgram> list;
    EXPECT_EQ(list.CurrentItem(), nullptr);
    CSpiProgram* lower = list.Append(std::make_unique<CSpiProgram>("global", LevelProject));
    CSpiProgram* upper = list.Append(std::make_unique<CSpiProgram>("GLOBAL", LevelProject));
    CSpiProgram* other = list.Append(std::make_unique<CSpiProgram>("other", LevelProject));
    EXPECT_EQ(list.CurrentItem(), lower); // no current: the head

    for (const char* wanted : {"GLOBAL", "global", "Global"}) {
        SCOPED_TRACE(wanted);
        ASSERT_EQ(list.FindByName("other"), 0);
        EXPECT_EQ(list.FindByName(wanted), 0);
        EXPECT_EQ(list.CurrentItem(), lower);
    }
    EXPECT_NE(upper, lower);
    ASSERT_EQ(list.FindByName("OTHER"), 0);
    EXPECT_EQ(list.FindByName("missing"), 1);
    EXPECT_EQ(list.CurrentItem(), other);
}

TEST(Project, LevelFileNames) {
    CSpiProject project;
    const struct {
        int32_t level;
        const char* name;
    } cases[] = {{0, "zel.cpm"}, {1, "site.cpm"}, {2, "<project>.cpm"}, {3, "user.cpm"}, {4, ""},
                 {-1, ""},       {1000, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(project.LevelFileName(c.level), c.name);
    }
    project.projectFileName = "board.cpm";
    EXPECT_EQ(project.LevelFileName(LevelProject), "board.cpm");
}

TEST(StoreBuilder, FindsExistingObjectsWithoutMovingCurrent) {
    SetupContext context;
    StoreBuilder store(context.project);
    store.Program("GLOBAL", LevelSite).Directive("ppt", LevelSite).Values(LevelSite, {"a"});
    store.Program("global")
        .Directive("PPT")
        .Values(LevelSite, {"b", "c"})
        .Controls(LevelInstall, {"lock"});
    ASSERT_EQ(context.project.programList->Count(), 1u);
    CSpiProgram& program = *context.project.programList->At(0);
    EXPECT_EQ(program.defaultLevel, LevelSite);
    ASSERT_EQ(program.directiveList->Count(), 1u);
    CSpiDirective& directive = *program.directiveList->At(0);
    EXPECT_EQ(directive.winningLevel, LevelSite);
    EXPECT_EQ(directive.Values(LevelSite).Values(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(directive.Controls(LevelInstall).Contains("LOCK"));
    EXPECT_FALSE(context.project.programList->Current().has_value());
    EXPECT_FALSE(program.directiveList->Current().has_value());
    EXPECT_EQ(context.reserved, nullptr);
}

} // namespace
