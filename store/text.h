#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Texts are byte strings; names and values compare without regard to ASCII letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
// A hash of `text` with ASCII letters taken in one case: texts that EqualsNoCase holds equal
// hash alike, without a folded copy being made.
std::uint64_t HashNoCase(std::string_view text);
// For hash tables of names that EqualsNoCase holds equal.
struct NoCaseHash {
    std::size_t operator()(std::string_view text) const {
        return static_cast<std::size_t>(HashNoCase(text));
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};

// `to = std::move(from)` without touching the heap: a move assignment hands `from` the buffer of
// `to` and clears it, a write into the heap (a cache miss for each value of a long list); made
// anew, `to` frees its own buffer, if any, and `from` is left empty.
inline void MoveInto(std::string& to, std::string& from) {
    std::destroy_at(&to);
    std::construct_at(&to, std::move(from));
}
