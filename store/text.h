#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts are byte strings; names and values compare without regard to ASCII letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
// A hash of `text` with ASCII letters taken in one case: texts that EqualsNoCase holds equal
// hash alike, without a folded copy being made.
std::uint64_t HashNoCase(std::string_view text);
// For each of `texts`, whether it equals an earlier one without regard to ASCII letter case;
// `hashes`, when given, gets each text's HashNoCase.
std::vector<bool> RepeatsNoCase(const std::vector<std::string>& texts,
                                std::vector<std::uint64_t>* hashes = nullptr);
// The same for texts held elsewhere (`hashes` may be null).
std::vector<bool> RepeatsNoCase(const std::vector<const std::string*>& texts,
                                std::vector<std::uint64_t>* hashes);

// For hash tables of names that EqualsNoCase holds equal.
struct NoCaseHash {
    std::size_t operator()(std::string_view text) const {
        return static_cast<std::size_t>(HashNoCase(text));
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
