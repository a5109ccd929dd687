#include "entry_match.h"

#include "store/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace levelfiles::detail {

namespace {

// How far past a gap the in-order walk looks for a value before it leaves the list to the table.
constexpr std::size_t kLookAhead = 4096;

// The common edit, old entries gone and new values after the last one kept, in one walk over
// both lists: each value keeps the next old entry equal to it; the entries passed over are gone.
// That is the first unused entry of its value unless a gone entry's value comes again among the
// values after it went, which a table of the gone entries rules out. false, with `kept` from
// `same` on not to be used, when the lists are not so (the entries moved, a value put between).
bool KeepInOrder(const std::vector<std::string>& values, const std::vector<std::string>& old,
                 std::size_t same, std::vector<std::size_t>& kept) {
    struct Gone {
        std::size_t entry;
        std::size_t from; // the first value looked at after it went
    };
    std::vector<Gone> gone;
    std::size_t i = same;
    std::size_t j = same;
    while (i < values.size() && j < old.size()) {
        if (values[i] == old[j]) {
            kept[i++] = j++;
            continue;
        }
        const std::size_t limit = std::min(old.size(), j + 1 + kLookAhead);
        std::size_t k = j + 1;
        while (k < limit && old[k] != values[i])
            ++k;
        if (k == limit && limit < old.size())
            return false;
        for (; j < k; ++j)
            gone.push_back({j, i});
        if (k == old.size())
            break; // this value and those after it are new
        kept[i++] = j++;
    }
    for (std::size_t rest = i; rest < values.size(); ++rest)
        kept[rest] = kNoEntry;
    if (gone.empty())
        return true;

    // The gone entries by value, the first of each (gone the earliest): open addressing, at most
    // half full.
    struct Slot {
        std::uint64_t hash;
        std::size_t gone; // index into `gone`; kNoEntry for an empty slot
    };
    const std::size_t size = std::bit_ceil(2 * gone.size());
    const std::size_t mask = size - 1;
    std::vector<Slot> table(size, Slot{0, kNoEntry});
    for (std::size_t g = 0; g < gone.size(); ++g) {
        const std::string& text = old[gone[g].entry];
        const std::uint64_t hash = HashNoCase(text);
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (table[at].gone != kNoEntry &&
               (table[at].hash != hash || old[gone[table[at].gone].entry] != text))
            at = (at + 1) & mask;
        if (table[at].gone == kNoEntry)
            table[at] = {hash, g};
    }
    for (std::size_t v = gone.front().from; v < values.size(); ++v) {
        const std::uint64_t hash = HashNoCase(values[v]);
        for (std::size_t at = static_cast<std::size_t>(hash) & mask; table[at].gone != kNoEntry;
             at = (at + 1) & mask) {
            const Gone& g = gone[table[at].gone];
            if (table[at].hash == hash && g.from <= v && old[g.entry] == values[v])
                return false;
        }
    }
    return true;
}

} // namespace

bool KeepEntries(const std::vector<std::string>& values, const std::vector<std::string>& old,
                 std::size_t same, std::vector<std::size_t>& kept) {
    if (same >= values.size() || same >= old.size()) {
        std::fill(kept.begin() + static_cast<std::ptrdiff_t>(std::min(same, kept.size())),
                  kept.end(), kNoEntry);
        return false;
    }
    if (KeepInOrder(values, old, same, kept))
        return std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(same), kept.end(),
                           [](std::size_t entry) { return entry != kNoEntry; });
    // Each value takes the first unused entry of its value, found by hash.
    std::unordered_map<std::string_view, std::size_t> unused;
    unused.reserve(old.size() - same);
    std::vector<std::size_t> next(old.size(), kNoEntry);
    for (std::size_t i = old.size(); i-- > same;) {
        auto [slot, added] = unused.try_emplace(old[i], i);
        if (!added) {
            next[i] = slot->second;
            slot->second = i;
        }
    }
    bool keepsAny = false;
    for (std::size_t i = same; i < values.size(); ++i) {
        kept[i] = kNoEntry;
        auto found = unused.find(values[i]);
        if (found == unused.end() || found->second == kNoEntry)
            continue;
        kept[i] = found->second;
        found->second = next[found->second];
        keepsAny = true;
    }
    return keepsAny;
}

} // namespace levelfiles::detail
