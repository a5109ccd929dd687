/*
 * Checks a container that holds values per directive name. The names come out in the order they
 * were first added, and each Add call puts one more group under its name. The tests build the
 * container, then compare the names and the groups behind its iterators.
 */
#include "platform/qvcommon/directive_edits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Groups = std::vector<DirectiveEdits::Group>;

std::vector<std::string> Names(const DirectiveEdits& edits) {
    std::vector<std::string> names;
    for (const auto& [name, groups] : edits)
        names.push_back(name);
    return names;
}

TEST(DirectiveEditsTest, KeepsTheHostsOrderAndGroupsPerName) {
    DirectiveEdits edits;
    EXPECT_TRUE(edits.empty());
    edits.Add("ppt", {"p1.ptf", "p2.ptf"});
    edits.Add("merge_ppt", {"ON"});
    edits.Add("exclude_ppt", {});
    // A repeated name joins its first entry: ppt stays in front and gets a second group, so four
    // Add calls leave three entries.
    edits.Add("ppt", {"p3.ptf"});

    EXPECT_EQ(Names(edits), (std::vector<std::string>{"ppt", "merge_ppt", "exclude_ppt"}));
    EXPECT_EQ(edits.size(), 3u);
    auto entry = edits.begin();
    EXPECT_EQ(entry->second, (Groups{{"p1.ptf", "p2.ptf"}, {"p3.ptf"}}));
    ++entry;
    EXPECT_EQ(entry->second, (Groups{{"ON"}}));
    ++entry;
    // Add with no values still records one group, an empty one, whereas AddEmpty records no group.
    EXPECT_EQ(entry->second, (Groups{{}}));
}

TEST(DirectiveEditsTest, NamesAreComparedExactly) {
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"ON"});
    edits.Add("Merge_PPT", {"Off"});
    EXPECT_EQ(Names(edits), (std::vector<std::string>{"merge_ppt", "Merge_PPT"}));
}

TEST(DirectiveEditsTest, EmptyEntryHasNoGroupsAndKeepsExistingOnes) {
    DirectiveEdits edits;
    edits.AddEmpty("include_ppt");
    edits.Add("ppt", {"a.ptf"});
    edits.AddEmpty("ppt");
    edits.AddEmpty("include_ppt");

    EXPECT_EQ(Names(edits), (std::vector<std::string>{"include_ppt", "ppt"}));
    EXPECT_TRUE(edits.begin()->second.empty());
    EXPECT_EQ(std::next(edits.begin())->second, (Groups{{"a.ptf"}}));
}

} // namespace
