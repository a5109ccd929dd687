#include "text.h"

#include "bytes/byte_scan.h"

namespace {
// Only ASCII letters fold; bytes from 128 up are compared as they are.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Names are looked up by walking lists of them, so most calls end at the length.
    return bytes::EqualsNoCase(a, b);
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
        h = (h ^ bytes::FoldedWord(text, i)) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    if (i < text.size())
        h = (h ^ bytes::FoldedWord(text, i)) * 0x100000001b3ULL;
    return Mix(h);
}
