#pragma once

// Scans over byte strings, each in two forms: eight bytes at a time in a 64-bit word, and a plain
// byte-by-byte form that is plainly right. The public functions use the word form unless the
// build defines PPTSETUP_SCALAR_BYTES (the CMake option of that name); the tests hold each word
// form to its plain form.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bytes {

// The bytes a FirstStop scan stops at besides those it names: every control byte (below 0x20),
// or every byte that is not printable ASCII (below 0x20, 0x7F and from 0x80 up).
enum class Stop { kControl, kNotPrintable };

// A set of bytes as a table of 256.
using ByteTable = std::array<bool, 256>;

namespace detail {

inline unsigned char At(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

template <Stop kStop, char... kBytes> constexpr bool IsStop(unsigned char byte) {
    if (byte < 0x20 || (kStop == Stop::kNotPrintable && byte >= 0x7F))
        return true;
    return ((byte == static_cast<unsigned char>(kBytes)) || ...);
}

namespace scalar {

inline bool AllAscii(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (At(text, i) >= 0x80)
            return false;
    return true;
}

inline std::size_t FirstNonAscii(std::string_view text, std::size_t from) {
    while (from < text.size() && At(text, from) < 0x80)
        ++from;
    return from;
}

template <Stop kStop, char... kBytes>
std::size_t FirstStop(std::string_view text, std::size_t from) {
    while (from < text.size() && !IsStop<kStop, kBytes...>(At(text, from)))
        ++from;
    return from;
}

inline bool AllIn(std::string_view text, const ByteTable& table) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!table[At(text, i)])
            return false;
    return true;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

inline std::uint64_t FoldedWord(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8 && at + k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(LowerAscii(text[at + k]));
        // The byte's place in the word is its place in memory, as a load would put it.
        const std::size_t shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
        word |= std::uint64_t{byte} << shift;
    }
    return word;
}

inline std::size_t SharedStart(std::string_view a, std::string_view b, std::size_t most) {
    std::size_t i = 0;
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

} // namespace scalar

namespace wide {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kLow = ~kHigh;

inline std::uint64_t Load(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The last `size - at` bytes of `text`, fewer than eight, as a word with the missing bytes
// zero. From eight bytes on, the last eight are loaded and shifted past those before `at`: the
// same word as copying the rest alone, without a copy of variable length.
inline std::uint64_t TailWord(std::string_view text, std::size_t at) {
    const std::size_t rest = text.size() - at;
    std::uint64_t word = 0;
    if (text.size() >= 8) {
        word = Load(text.data() + text.size() - 8);
        const auto past = static_cast<unsigned>(8 * (8 - rest));
        word = std::endian::native == std::endian::little ? word >> past : word << past;
    } else {
        std::memcpy(&word, text.data() + at, rest);
    }
    return word;
}

// The eight bytes at `at`, or as many as there are with the missing ones zero.
inline std::uint64_t WordAt(std::string_view text, std::size_t at) {
    return at + 8 <= text.size() ? Load(text.data() + at) : TailWord(text, at);
}

// The place in memory order of the first byte of `mask` that is not zero (mask not zero).
inline std::size_t FirstMarked(std::uint64_t mask) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(mask)
                                                                : std::countl_zero(mask);
    return static_cast<std::size_t>(bits / 8);
}

// Masks with the top bit of each byte set where the byte is so and clear elsewhere, exactly:
// the sums are taken over bytes below 0x80, so that no byte carries into the next.
inline std::uint64_t Below(std::uint64_t x, unsigned char n) {
    return ~((x & kLow) + (0x80u - n) * kOnes) & ~x & kHigh;
}
inline std::uint64_t AtLeast(std::uint64_t x, unsigned char n) {
    return (((x & kLow) + (0x80u - n) * kOnes) | x) & kHigh;
}
inline std::uint64_t Equal(std::uint64_t x, char c) {
    const std::uint64_t t = x ^ (static_cast<unsigned char>(c) * kOnes);
    return ~(((t & kLow) + kLow) | t) & kHigh;
}

template <Stop kStop, char... kBytes> std::uint64_t Stops(std::uint64_t x) {
    std::uint64_t mask = Below(x, 0x20);
    if constexpr (kStop == Stop::kNotPrintable)
        mask |= AtLeast(x, 0x7F);
    return (mask | ... | Equal(x, kBytes));
}

// ASCII capitals made small: a byte gets 0x20 added when it lies in 'A'..'Z'.
inline std::uint64_t LowerAscii(std::uint64_t x) {
    return x | ((AtLeast(x, 'A') & Below(x, 'Z' + 1)) >> 2);
}

inline bool AllAscii(std::string_view text) {
    // No branch per word: the texts are short, and most are ASCII.
    std::uint64_t all = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        all |= Load(text.data() + i);
    if (i < text.size())
        all |= TailWord(text, i);
    return (all & kHigh) == 0;
}

inline std::size_t FirstNonAscii(std::string_view text, std::size_t from) {
    for (; from < text.size(); from += 8)
        if (const std::uint64_t high = WordAt(text, from) & kHigh)
            return from + FirstMarked(high);
    return text.size();
}

template <Stop kStop, char... kBytes>
std::size_t FirstStop(std::string_view text, std::size_t from) {
    for (; from + 8 <= text.size(); from += 8)
        if (const std::uint64_t mask = Stops<kStop, kBytes...>(Load(text.data() + from)))
            return from + FirstMarked(mask);
    if (from < text.size()) {
        // The zeros that stand for the bytes past the end may stop a scan, but the first of
        // them stands at the end, the place told when nothing stops it.
        if (const std::uint64_t mask = Stops<kStop, kBytes...>(TailWord(text, from)))
            return from + FirstMarked(mask);
    }
    return text.size();
}

inline bool AllIn(std::string_view text, const ByteTable& table) {
    // Eight lookups with one branch for all eight: as numbers, so that the and takes every
    // lookup without a branch between them.
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    auto bit = [&](std::size_t k) { return static_cast<unsigned>(table[at[k]]); };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        if (!(bit(i) & bit(i + 1) & bit(i + 2) & bit(i + 3) & bit(i + 4) & bit(i + 5) & bit(i + 6) &
              bit(i + 7)))
            return false;
    for (; i < text.size(); ++i)
        if (!bit(i))
            return false;
    return true;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Folded only where the bytes differ.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::uint64_t x = WordAt(a, i);
        const std::uint64_t y = WordAt(b, i);
        if (x != y && LowerAscii(x) != LowerAscii(y))
            return false;
    }
    return true;
}

inline std::uint64_t FoldedWord(std::string_view text, std::size_t at) {
    return LowerAscii(WordAt(text, at));
}

inline std::size_t SharedStart(std::string_view a, std::string_view b, std::size_t most) {
    std::size_t i = 0;
    for (; i + 8 <= most; i += 8)
        if (const std::uint64_t diff = Load(a.data() + i) ^ Load(b.data() + i))
            return i + FirstMarked(diff);
    if (i < most) {
        // The words past `most` may differ: the tails are those of the first `most` bytes.
        const std::uint64_t diff = TailWord(a.substr(0, most), i) ^ TailWord(b.substr(0, most), i);
        if (diff)
            return i + FirstMarked(diff);
    }
    return most;
}

} // namespace wide

#ifdef PPTSETUP_SCALAR_BYTES
namespace chosen = scalar;
#else
namespace chosen = wide;
#endif

} // namespace detail

// Whether every byte of `text` is below 0x80.
inline bool AllAscii(std::string_view text) {
    return detail::chosen::AllAscii(text);
}

// The place of the first byte from 0x80 up at or after `from`; text.size() when there is none.
inline std::size_t FirstNonAscii(std::string_view text, std::size_t from = 0) {
    return detail::chosen::FirstNonAscii(text, from);
}

// The place of the first byte at or after `from` that is among those of `kStop` or is one of
// `kBytes`; text.size() when there is none.
template <Stop kStop, char... kBytes>
std::size_t FirstStop(std::string_view text, std::size_t from = 0) {
    return detail::chosen::FirstStop<kStop, kBytes...>(text, from);
}

// Whether every byte of `text` is in `table` (true for no bytes).
inline bool AllIn(std::string_view text, const ByteTable& table) {
    return detail::chosen::AllIn(text, table);
}

// Whether `a` and `b` are the same bytes with ASCII letters taken in one case; bytes from 0x80
// up compare as they are.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return detail::chosen::EqualsNoCase(a, b);
}

// The eight bytes of `text` at `at` (at below text.size()), as many as there are and the missing
// ones zero, with ASCII capitals made small, in the order a load from memory puts them: the same
// word for texts that EqualsNoCase holds equal.
inline std::uint64_t FoldedWord(std::string_view text, std::size_t at) {
    return detail::chosen::FoldedWord(text, at);
}

// How many leading bytes `a` and `b` share, counting at most `most` (at most either's size).
inline std::size_t SharedStart(std::string_view a, std::string_view b, std::size_t most) {
    return detail::chosen::SharedStart(a, b, most);
}

} // namespace bytes
