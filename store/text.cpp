#include "text.h"

#include "store/case_blind_index.h"

#include <bit>
#include <cstring>

namespace {
// Only ASCII letters fold; bytes from 128 up are compared as they are.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Eight bytes with their ASCII capitals made small, all at once: a byte gets 0x20 added when it
// lies in 'A'..'Z' (its high bit clear and it is at least 'A' and not above 'Z').
std::uint64_t LowerAscii8(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t low = x & ~kHigh;
    const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t capital = atLeastA & ~aboveZ & ~x & kHigh;
    return x | (capital >> 2);
}

// Up to eight bytes from `text` at `at`, the missing ones zero.
std::uint64_t Word(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    if (at + 8 <= text.size())
        std::memcpy(&word, text.data() + at, 8);
    else
        std::memcpy(&word, text.data() + at, text.size() - at);
    return word;
}
} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Names are looked up by walking lists of them, so most calls end at the length; the rest
    // compare eight bytes at a time, folding only where the bytes differ.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::uint64_t x = Word(a, i);
        const std::uint64_t y = Word(b, i);
        if (x != y && LowerAscii8(x) != LowerAscii8(y))
            return false;
    }
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

namespace {

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

std::uint64_t HashNoCase(std::string_view text) {
    // Eight folded bytes at a time, the last few padded with zeros; the length keeps "a" and
    // "a\0" apart.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        h = (h ^ LowerAscii8(word)) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    if (i < text.size()) {
        std::uint64_t word = 0;
        const std::size_t rest = text.size() - i;
        if (std::endian::native == std::endian::little && i >= 8) {
            // The last eight bytes, shifted down past those already taken: the same word as
            // copying the rest alone, without a copy of variable length.
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            word >>= 8 * (8 - rest);
        } else {
            std::memcpy(&word, text.data() + i, rest);
        }
        h = (h ^ LowerAscii8(word)) * 0x100000001b3ULL;
    }
    return Mix(h);
}

std::vector<bool> RepeatsNoCase(TextsView texts, std::vector<std::uint64_t>* hashes) {
    std::vector<std::uint64_t> own;
    std::vector<std::uint64_t>& hash = hashes != nullptr ? *hashes : own;
    hash.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        hash[i] = HashNoCase(texts[i]);
    // The first of each text by its hash: no folded copies and no allocation per text.
    CaseBlindIndex<const std::string> firsts;
    firsts.reserve(texts.size());
    std::vector<bool> repeat(texts.size(), false);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        repeat[i] = firsts.EmplaceUnless(hash[i], &text, [&text](const std::string& first) {
            return EqualsNoCase(first, text);
        }) != nullptr;
    }
    return repeat;
}
