#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Values (pointers to what their owner keeps) by a hash of their key, several under one hash if
// need be, so that "is this text here, letter case ignored?" is one run of places read: an open
// table (linear probing, at most three quarters full) of hash and value side by side, so that
// keeping a value costs no allocation of its own. The index never reads the values: the caller
// hashes each key with HashNoCase (store/text.h) and compares the values found under a hash with
// its own text. A caller whose keys compare exactly may give any hash of them instead.
//
// A header-only template, so that each user keeps its own pointer type (the store its texts, the
// page its list items, which the store must not know) and the probing loops inline into theirs.
template <class T> class CaseBlindIndex {
public:
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Forgets every value and gives back the table's memory.
    void clear() {
        std::vector<Slot>().swap(slots_);
        size_ = 0;
    }
    // Room for `count` values without growing.
    void reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity / 4 * 3 < count)
            capacity *= 2;
        if (capacity > slots_.size())
            Rehash(capacity);
    }
    // Keeps `value` (not null) under `hash`, beside any kept there already.
    void emplace(std::uint64_t hash, T* value) {
        if ((size_ + 1) * 4 > slots_.size() * 3)
            Rehash(std::max<std::size_t>(16, slots_.size() * 2));
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        while (slots_[at].value != nullptr)
            at = (at + 1) & mask;
        slots_[at] = Slot{hash, value};
        ++size_;
    }
    // Keeps `value` under `hash` unless a value kept there already is the same as `same`
    // (called with each one's `const T&`) tells: then gives that one and keeps nothing. One run
    // of places read, for a value that is mostly new.
    template <class Same> T* EmplaceUnless(std::uint64_t hash, T* value, Same same) {
        if ((size_ + 1) * 4 > slots_.size() * 3)
            Rehash(std::max<std::size_t>(16, slots_.size() * 2));
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        for (; slots_[at].value != nullptr; at = (at + 1) & mask)
            if (slots_[at].hash == hash && same(*slots_[at].value))
                return slots_[at].value;
        slots_[at] = Slot{hash, value};
        ++size_;
        return nullptr;
    }
    // The places of the values kept under `hash`: First, then Next until kEnd. A place is good
    // until the next change.
    std::size_t First(std::uint64_t hash) const {
        if (slots_.empty())
            return kEnd;
        return Probe(hash, static_cast<std::size_t>(hash) & (slots_.size() - 1));
    }
    std::size_t Next(std::uint64_t hash, std::size_t at) const {
        return Probe(hash, (at + 1) & (slots_.size() - 1));
    }
    T* At(std::size_t at) const { return slots_[at].value; }
    // Asks memory for the place of `hash` ahead of a lookup or a keeping under it (no change).
    void AskFor(std::uint64_t hash) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
    }
    // Removes `value` kept under `hash`; false when it is not there.
    bool Erase(std::uint64_t hash, const T* value) {
        for (std::size_t at = First(hash); at != kEnd; at = Next(hash, at)) {
            if (slots_[at].value == value) {
                EraseAt(at);
                return true;
            }
        }
        return false;
    }
    // Removes `value` under whatever hash it is kept (its key changed since, say); false when it
    // is not there. Reads the whole table.
    bool EraseAnywhere(const T* value) {
        for (std::size_t at = 0; at < slots_.size(); ++at) {
            if (slots_[at].value == value) {
                EraseAt(at);
                return true;
            }
        }
        return false;
    }

    // Takes the places of `other`, each of its values mapped by `valueOf` (to a value not null),
    // in place of what this index kept: an index filled beside values of another kind (a batch's
    // texts, say) becomes one of these with no insertion per value.
    template <class U, class ValueOf>
    void Adopt(const CaseBlindIndex<U>& other, const ValueOf& valueOf) {
        std::vector<Slot> places(other.slots_.size());
        for (std::size_t at = 0; at < places.size(); ++at)
            if (other.slots_[at].value != nullptr)
                places[at] = Slot{other.slots_[at].hash, valueOf(other.slots_[at].value)};
        slots_.swap(places);
        size_ = other.size_;
    }

private:
    template <class> friend class CaseBlindIndex;

    struct Slot {
        std::uint64_t hash = 0;
        T* value = nullptr; // null: an empty place
    };

    std::size_t Probe(std::uint64_t hash, std::size_t at) const {
        // The table is never full, so a run of places ends at an empty one.
        const std::size_t mask = slots_.size() - 1;
        for (; slots_[at].value != nullptr; at = (at + 1) & mask)
            if (slots_[at].hash == hash)
                return at;
        return kEnd;
    }
    void Rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        const std::size_t mask = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.value == nullptr)
                continue;
            std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
            while (slots_[at].value != nullptr)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
    void EraseAt(std::size_t at) {
        // Places after it in its run move back when their own place is not between: every value
        // stays reachable from its hash's place without marks for removed ones.
        const std::size_t mask = slots_.size() - 1;
        slots_[at] = Slot{};
        --size_;
        for (std::size_t next = (at + 1) & mask; slots_[next].value != nullptr;
             next = (next + 1) & mask) {
            const std::size_t home = static_cast<std::size_t>(slots_[next].hash) & mask;
            const bool stays =
                at < next ? (home > at && home <= next) : (home > at || home <= next);
            if (stays)
                continue;
            slots_[at] = slots_[next];
            slots_[next] = Slot{};
            at = next;
        }
    }

    std::vector<Slot> slots_; // none, or a power of two
    std::size_t size_ = 0;
};
