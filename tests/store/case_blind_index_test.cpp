#include "store/case_blind_index.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Index = CaseBlindIndex<const int>;

// The values kept under `hash`, as First and Next give them.
std::multiset<const int*> Under(const Index& index, std::uint64_t hash) {
    std::multiset<const int*> found;
    for (std::size_t at = index.First(hash); at != Index::kEnd; at = index.Next(hash, at))
        found.insert(index.At(at));
    return found;
}

// Hashes that share a home place in any table of up to 2^16 places, and hashes whose home places
// are the last ones of a small table, so that their runs wrap round to the first place.
constexpr std::uint64_t kHome = 5;
constexpr std::uint64_t SameHome(std::uint64_t k) {
    return kHome | (k << 32);
}
constexpr std::uint64_t AtEnd(std::uint64_t k) {
    return 15 | (k << 32);
}

// Whatever is put in and taken out, every value is found under its own hash and only there.
TEST(CaseBlindIndexTest, FindsEachValueUnderItsHashAfterAnyChanges) {
    const int values[8] = {};
    struct Step {
        bool erase;
        std::uint64_t hash;
        int value; // index into `values`
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one", {{false, 7, 0}}},
        {"two under one hash", {{false, 7, 0}, {false, 7, 1}}},
        {"erased", {{false, 7, 0}, {true, 7, 0}}},
        {"erased first of a run",
         {{false, SameHome(1), 0},
          {false, SameHome(2), 1},
          {false, SameHome(3), 2},
          {true, SameHome(1), 0}}},
        {"erased middle of a run",
         {{false, SameHome(1), 0},
          {false, SameHome(2), 1},
          {false, SameHome(3), 2},
          {true, SameHome(2), 1}}},
        {"a run through another's home",
         {{false, kHome, 0}, {false, kHome, 1}, {false, kHome + 1, 2}, {true, kHome, 0}}},
        {"a run wrapping round the end",
         {{false, AtEnd(1), 0},
          {false, AtEnd(2), 1},
          {false, AtEnd(3), 2},
          {false, 0, 3},
          {true, AtEnd(1), 0}}},
        {"erased past the wrap",
         {{false, AtEnd(1), 0},
          {false, AtEnd(2), 1},
          {false, AtEnd(3), 2},
          {false, 0, 3},
          {true, AtEnd(3), 2}}},
        {"erased before one at its home past the wrap",
         {{false, AtEnd(1), 0}, {false, 0, 1}, {true, AtEnd(1), 0}}},
        {"erased under a wrong hash", {{false, 7, 0}, {true, 8, 0}}},
        {"erased again", {{false, 7, 0}, {true, 7, 0}, {true, 7, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Index index;
        std::multimap<std::uint64_t, const int*> model;
        for (const Step& step : c.steps) {
            const int* value = &values[step.value];
            if (!step.erase) {
                index.emplace(step.hash, value);
                model.emplace(step.hash, value);
                continue;
            }
            bool inModel = false;
            for (auto [it, end] = model.equal_range(step.hash); it != end; ++it) {
                if (it->second == value) {
                    model.erase(it);
                    inModel = true;
                    break;
                }
            }
            EXPECT_EQ(index.Erase(step.hash, value), inModel);
        }
        EXPECT_EQ(index.size(), model.size());
        EXPECT_EQ(index.empty(), model.empty());
        for (const Step& step : c.steps) {
            std::multiset<const int*> expected;
            for (auto [it, end] = model.equal_range(step.hash); it != end; ++it)
                expected.insert(it->second);
            EXPECT_EQ(Under(index, step.hash), expected) << step.hash;
        }
    }
}

// A long run of puts and takes in random order, the hashes drawn from few values so that runs
// collide and wrap, against a multimap; the table grows on the way and shrinks to nothing.
TEST(CaseBlindIndexTest, FollowsAModelThroughGrowthAndErasure) {
    std::vector<int> values(3000);
    std::mt19937 random(3);
    Index index;
    std::vector<std::pair<std::uint64_t, const int*>> kept;
    auto hashOf = [&] { return static_cast<std::uint64_t>(random() % 64) * 0x9e3779b97f4a7c15ULL; };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint64_t hash = hashOf();
        index.emplace(hash, &values[i]);
        kept.emplace_back(hash, &values[i]);
        if (i % 3 == 2) {
            const std::size_t gone = random() % kept.size();
            ASSERT_TRUE(index.Erase(kept[gone].first, kept[gone].second));
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(gone));
        }
    }
    while (!kept.empty()) {
        std::map<std::uint64_t, std::multiset<const int*>> byHash;
        for (const auto& [hash, value] : kept)
            byHash[hash].insert(value);
        for (const auto& [hash, expected] : byHash)
            ASSERT_EQ(Under(index, hash), expected);
        ASSERT_EQ(index.size(), kept.size());
        const std::size_t count = std::min<std::size_t>(kept.size(), 97);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t gone = random() % kept.size();
            ASSERT_TRUE(index.Erase(kept[gone].first, kept[gone].second));
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(gone));
        }
    }
    EXPECT_TRUE(index.empty());
}

// A value goes in unless one under its hash is the same: then the one kept is given.
TEST(CaseBlindIndexTest, EmplaceUnlessKeepsOnlyWhatIsNew) {
    const std::string texts[] = {"a", "b", "a", "a", "c"};
    struct Step {
        const char* name;
        std::uint64_t hash;
        std::size_t text;
        const std::string* given; // null: kept
    };
    const Step steps[] = {
        {"new", SameHome(1), 0, nullptr},
        {"another text under the same hash", SameHome(1), 1, nullptr},
        {"the same text under the same hash", SameHome(1), 2, &texts[0]},
        {"the same text under another hash", SameHome(2), 3, nullptr},
        {"a third text under the first hash", SameHome(1), 4, nullptr},
    };
    CaseBlindIndex<const std::string> index;
    std::size_t kept = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string* text = &texts[step.text];
        EXPECT_EQ(
            index.EmplaceUnless(step.hash, text,
                                [text](const std::string& listed) { return listed == *text; }),
            step.given);
        kept += step.given == nullptr ? 1 : 0;
        EXPECT_EQ(index.size(), kept);
        bool found = false;
        for (std::size_t at = index.First(step.hash); at != index.kEnd;
             at = index.Next(step.hash, at))
            found = found || index.At(at) == text;
        EXPECT_EQ(found, step.given == nullptr);
    }
}

// A value whose key changed behind the index is still found and removed by itself.
TEST(CaseBlindIndexTest, EraseAnywhereFindsAValueUnderAnyHash) {
    const int a = 0;
    const int b = 0;
    Index index;
    EXPECT_FALSE(index.EraseAnywhere(&a));
    index.emplace(SameHome(1), &a);
    index.emplace(SameHome(2), &b);
    EXPECT_FALSE(index.Erase(SameHome(2), &a));
    EXPECT_TRUE(index.EraseAnywhere(&a));
    EXPECT_FALSE(index.EraseAnywhere(&a));
    EXPECT_EQ(Under(index, SameHome(2)), (std::multiset<const int*>{&b}));
    EXPECT_EQ(index.size(), 1u);
}

// Room made ahead and a clear keep nothing wrong: what was kept stays found, and after a clear
// nothing is, while the index takes values again.
TEST(CaseBlindIndexTest, ReserveKeepsAndClearForgets) {
    std::vector<int> values(100);
    Index index;
    EXPECT_EQ(index.First(7), Index::kEnd);
    for (std::size_t i = 0; i < 10; ++i)
        index.emplace(i, &values[i]);
    index.reserve(1000);
    index.reserve(5);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Under(index, i), (std::multiset<const int*>{&values[i]})) << i;
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.First(3), Index::kEnd);
    index.emplace(3, &values[3]);
    EXPECT_EQ(Under(index, 3), (std::multiset<const int*>{&values[3]}));
}

// An index adopted from one of another kind finds each value mapped from its own under the
// same hash, and goes on as one filled value by value: taking more, dropping one, repeats told.
TEST(CaseBlindIndexTest, AdoptedPlacesFindTheMappedValues) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> hashes;
    };
    const Case cases[] = {
        {"none", {}},
        {"apart", {1, 2, 3}},
        {"one home", {SameHome(1), SameHome(2), SameHome(3)}},
        {"one hash twice", {SameHome(1), SameHome(1)}},
        {"runs wrapping round", {AtEnd(1), AtEnd(2), AtEnd(3), 0}},
        {"grown", std::vector<std::uint64_t>(100, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = c.hashes.size();
        std::vector<std::string> texts(count);
        std::vector<int> values(count + 1);
        CaseBlindIndex<const std::string> from;
        for (std::size_t i = 0; i < count; ++i)
            from.emplace(c.hashes[i], &texts[i]);
        Index index;
        index.emplace(77, &values[count]);
        index.Adopt(from, [&texts, &values](const std::string* text) {
            return &values[static_cast<std::size_t>(text - texts.data())];
        });
        EXPECT_EQ(index.size(), count);
        EXPECT_EQ(index.First(77), Index::kEnd);
        std::map<std::uint64_t, std::multiset<const int*>> expected;
        for (std::size_t i = 0; i < count; ++i)
            expected[c.hashes[i]].insert(&values[i]);
        for (const auto& [hash, under] : expected)
            EXPECT_EQ(Under(index, hash), under) << hash;
        if (count == 0)
            continue;
        index.emplace(c.hashes[0], &values[count]);
        EXPECT_EQ(index.EmplaceUnless(
                      c.hashes.back(), &values[count],
                      [&values, count](const int& v) { return &v == &values[count - 1]; }),
                  &values[count - 1]);
        ASSERT_TRUE(index.Erase(c.hashes[0], &values[0]));
        expected[c.hashes[0]].erase(expected[c.hashes[0]].find(&values[0]));
        expected[c.hashes[0]].insert(&values[count]);
        for (const auto& [hash, under] : expected)
            EXPECT_EQ(Under(index, hash), under) << hash;
        EXPECT_EQ(index.size(), count);
    }
}

} // namespace
