#include "entry_match.h"

#include "store/case_blind_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace levelfiles::detail {

namespace {

// How far past a gap the in-order walk looks for a value before it leaves the list to the table.
constexpr std::size_t kLookAhead = 4096;

// The texts of gone entries, each once. They compare exactly, so they are kept under the
// standard library's hash of their bytes: the case-blind hash would cost more.
class GoneTexts {
public:
    bool Empty() const { return index_.empty(); }
    void Add(const std::string& text) {
        index_.EmplaceUnless(Hash(text), &text,
                             [&](const std::string& kept) { return kept == text; });
    }
    bool Holds(const std::string& text) const {
        const std::uint64_t hash = Hash(text);
        for (std::size_t at = index_.First(hash); at != index_.kEnd; at = index_.Next(hash, at))
            if (*index_.At(at) == text)
                return true;
        return false;
    }

private:
    static std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    CaseBlindIndex<const std::string> index_;
};

// The common edit, old entries gone and new values after the last one kept, in one walk over
// both lists: each value keeps the next old entry equal to it; the entries passed over are gone.
// That is the first unused entry of its value unless the value is that of an entry gone before
// it, which the texts of the gone entries so far rule out. false, with `kept` from `same` on not
// to be used, when the lists are not so (the entries moved, a value put between).
bool KeepInOrder(const std::vector<std::string>& values, const std::vector<std::string>& old,
                 std::size_t same, std::vector<std::size_t>& kept) {
    GoneTexts gone;
    // The entries gone while looking for a value differ from it: checked after them alike.
    auto goneBefore = [&](std::size_t i) { return !gone.Empty() && gone.Holds(values[i]); };
    std::size_t i = same;
    std::size_t j = same;
    while (i < values.size() && j < old.size()) {
        if (values[i] != old[j]) {
            const std::size_t limit = std::min(old.size(), j + 1 + kLookAhead);
            std::size_t k = j + 1;
            while (k < limit && old[k] != values[i])
                ++k;
            if (k == limit && limit < old.size())
                return false;
            for (; j < k; ++j)
                gone.Add(old[j]);
            if (k == old.size())
                break; // this value and those after it are new
        }
        if (goneBefore(i))
            return false;
        kept[i++] = j++;
    }
    for (; i < values.size(); ++i) {
        if (goneBefore(i))
            return false;
        kept[i] = kNoEntry;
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
