#include "entry_match.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace levelfiles::detail {

namespace {

// A hash of the bytes, eight at a time, the last few padded with zeros; the length keeps "a" and
// "a\0" apart. Case-blind hashing would cost more, for a table whose texts compare exactly.
std::uint64_t HashBytes(std::string_view text) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        h = std::rotl((h ^ word) * 0x100000001b3ULL, 29);
    }
    if (const std::size_t rest = text.size() - i; rest > 0) {
        std::uint64_t word = 0;
        if (std::endian::native == std::endian::little && i >= 8) {
            // The last eight bytes, shifted down past those already taken.
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            word >>= 8 * (8 - rest);
        } else {
            std::memcpy(&word, text.data() + i, rest);
        }
        h = std::rotl((h ^ word) * 0x100000001b3ULL, 29);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// How far past a gap the in-order walk looks for a value before it leaves the list to the table.
constexpr std::size_t kLookAhead = 4096;

// The texts of gone entries, each once: open addressing, at most half full, growing.
class GoneTexts {
public:
    explicit GoneTexts(const std::vector<std::string>& old) : old_(old) {}
    bool Empty() const { return count_ == 0; }
    void Add(std::size_t entry) {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        const std::string& text = old_[entry];
        const std::uint64_t hash = HashBytes(text);
        std::size_t at = static_cast<std::size_t>(hash) & (slots_.size() - 1);
        for (; slots_[at].entry != kNoEntry; at = (at + 1) & (slots_.size() - 1))
            if (slots_[at].hash == hash && old_[slots_[at].entry] == text)
                return;
        slots_[at] = {hash, entry};
        ++count_;
    }
    bool Holds(const std::string& text) const {
        const std::uint64_t hash = HashBytes(text);
        for (std::size_t at = static_cast<std::size_t>(hash) & (slots_.size() - 1);
             slots_[at].entry != kNoEntry; at = (at + 1) & (slots_.size() - 1))
            if (slots_[at].hash == hash && old_[slots_[at].entry] == text)
                return true;
        return false;
    }

private:
    struct Slot {
        std::uint64_t hash;
        std::size_t entry; // kNoEntry: empty
    };
    void Grow() {
        std::vector<Slot> slots(std::max<std::size_t>(16, 2 * slots_.size()), Slot{0, kNoEntry});
        for (const Slot& slot : slots_) {
            if (slot.entry == kNoEntry)
                continue;
            std::size_t at = static_cast<std::size_t>(slot.hash) & (slots.size() - 1);
            while (slots[at].entry != kNoEntry)
                at = (at + 1) & (slots.size() - 1);
            slots[at] = slot;
        }
        slots_ = std::move(slots);
    }
    const std::vector<std::string>& old_;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The common edit, old entries gone and new values after the last one kept, in one walk over
// both lists: each value keeps the next old entry equal to it; the entries passed over are gone.
// That is the first unused entry of its value unless the value is that of an entry gone before
// it, which the texts of the gone entries so far rule out. false, with `kept` from `same` on not
// to be used, when the lists are not so (the entries moved, a value put between).
bool KeepInOrder(const std::vector<std::string>& values, const std::vector<std::string>& old,
                 std::size_t same, std::vector<std::size_t>& kept) {
    GoneTexts gone(old);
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
                gone.Add(j);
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
