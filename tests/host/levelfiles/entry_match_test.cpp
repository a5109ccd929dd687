// Which old entry each new value of a rewritten list keeps: the first unused one of its value,
// whichever way the match is found (one walk over both lists, or the table of all entries).
#include "host/levelfiles/entry_match.h"

#include <gtest/gtest.h>

using levelfiles::detail::KeepEntries;
using levelfiles::detail::kNoEntry;

namespace {

using Values = std::vector<std::string>;
using Kept = std::vector<std::size_t>;

// The rule itself: each value from `same` on takes the first entry from `same` on of its value
// that no earlier value took.
Kept Reference(const Values& values, const Values& old, std::size_t same) {
    Kept kept(values.size(), kNoEntry);
    std::vector<bool> used(old.size(), false);
    for (std::size_t i = 0; i < same; ++i)
        kept[i] = i;
    for (std::size_t i = same; i < values.size(); ++i) {
        for (std::size_t j = same; j < old.size(); ++j) {
            if (!used[j] && old[j] == values[i]) {
                used[j] = true;
                kept[i] = j;
                break;
            }
        }
    }
    return kept;
}

// `kept` as the rewrite's caller has it: the leading values that are the old ones keep theirs.
std::size_t Same(const Values& values, const Values& old, Kept& kept) {
    kept.assign(values.size(), kNoEntry);
    std::size_t same = 0;
    while (same < values.size() && same < old.size() && values[same] == old[same]) {
        kept[same] = same;
        ++same;
    }
    return same;
}

void ExpectAsTheRule(const Values& values, const Values& old) {
    Kept kept;
    const std::size_t same = Same(values, old, kept);
    const bool keepsAny = KeepEntries(values, old, same, kept);
    const Kept expected = Reference(values, old, same);
    EXPECT_EQ(kept, expected);
    bool expectedAny = false;
    for (std::size_t i = same; i < expected.size(); ++i)
        expectedAny = expectedAny || expected[i] != kNoEntry;
    EXPECT_EQ(keepsAny, expectedAny);
}

// Every pair of lists of up to four values of three texts (two of them equal but for case,
// which hash alike) is matched as the rule says.
TEST(EntryMatch, EveryPairOfShortListsKeepsTheFirstUnusedEntryOfEachValue) {
    const Values texts = {"a.ptf", "b.ptf", "A.PTF"};
    std::vector<Values> lists;
    for (std::size_t length = 0; length <= 4; ++length) {
        std::size_t count = 1;
        for (std::size_t k = 0; k < length; ++k)
            count *= texts.size();
        for (std::size_t n = 0; n < count; ++n) {
            Values list;
            for (std::size_t k = 0, rest = n; k < length; ++k, rest /= texts.size())
                list.push_back(texts[rest % texts.size()]);
            lists.push_back(list);
        }
    }
    for (const Values& old : lists) {
        for (const Values& values : lists) {
            ExpectAsTheRule(values, old);
            if (HasFailure()) {
                std::string shown;
                for (const std::string& v : old)
                    shown += v + " ";
                shown += "->";
                for (const std::string& v : values)
                    shown += " " + v;
                ADD_FAILURE() << shown;
                return;
            }
        }
    }
}

// Long lists, edited as a person or a load edits them: the walk over both lists serves some,
// the table the others.
TEST(EntryMatch, LongListsKeepTheFirstUnusedEntryOfEachValue) {
    Values numbered;
    for (int i = 0; i < 6000; ++i)
        numbered.push_back("lib/part_table_" + std::to_string(i) + ".ptf");
    auto without = [&](auto gone) {
        Values values;
        for (std::size_t i = 0; i < numbered.size(); ++i)
            if (!gone(i))
                values.push_back(numbered[i]);
        return values;
    };
    Values repeats = numbered; // every tenth a case-only repeat, which a load drops
    for (std::size_t i = 9; i < repeats.size(); i += 10)
        repeats[i] = "LIB/PART_TABLE_" + std::to_string(i / 2) + ".PTF";
    Values sameRepeat = numbered; // every tenth the same text
    for (std::size_t i = 9; i < sameRepeat.size(); i += 10)
        sameRepeat[i] = "LIB/X.PTF";
    Values firstToEnd(numbered.begin() + 1, numbered.end());
    firstToEnd.push_back(numbered.front());
    Values lastToFront = {numbered.back()};
    lastToFront.insert(lastToFront.end(), numbered.begin(), numbered.end() - 1);
    Values appended = numbered;
    appended.push_back("lib/new.ptf");
    Values repeatedGone = numbered; // an exact repeat gone, its first entry kept
    repeatedGone[3000] = numbered[10];
    Values inserted = numbered;
    inserted.insert(inserted.begin() + 2000, "lib/new.ptf");
    const struct {
        const char* name;
        Values old;
        Values values;
    } cases[] = {
        {"every tenth gone, one added", repeats,
         [&] {
             Values v = without([](std::size_t i) { return i % 10 == 9; });
             v.push_back("lib/new.ptf");
             return v;
         }()},
        {"every tenth, one text, gone", sameRepeat,
         without([](std::size_t i) { return i % 10 == 9; })},
        {"every tenth, one text, gone and added again", sameRepeat,
         [&] {
             Values v = without([](std::size_t i) { return i % 10 == 9; });
             v.push_back("LIB/X.PTF");
             return v;
         }()},
        {"a run longer than the look-ahead gone", numbered,
         without([](std::size_t i) { return i >= 100 && i < 5200; })},
        {"the tail gone", numbered, without([](std::size_t i) { return i >= 10; })},
        {"the first moved to the end", numbered, firstToEnd},
        {"the last moved to the front", numbered, lastToFront},
        {"one appended", numbered, appended},
        {"a value put between", numbered, inserted},
        {"an exact repeat gone", repeatedGone, without([](std::size_t i) { return i == 3000; })},
        {"an exact repeat gone, the value added again", repeatedGone,
         [&] {
             Values v = without([](std::size_t i) { return i == 3000; });
             v.push_back(numbered[10]);
             return v;
         }()},
        {"all new", numbered, Values(10, "lib/other.ptf")},
        {"emptied", numbered, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectAsTheRule(c.values, c.old);
    }
}

} // namespace
