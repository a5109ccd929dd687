#pragma once

#include <cstddef>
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
// Texts kept in a vector of their own or lent by pointers into their owner's, read alike.
class TextsView {
public:
    TextsView() = default;
    TextsView(const std::vector<std::string>& texts) : owned_(texts.data()), size_(texts.size()) {}
    TextsView(const std::vector<const std::string*>& texts)
        : lent_(texts.data()), size_(texts.size()) {}
    std::size_t size() const { return size_; }
    const std::string& operator[](std::size_t i) const {
        return owned_ != nullptr ? owned_[i] : *lent_[i];
    }

private:
    const std::string* owned_ = nullptr;
    const std::string* const* lent_ = nullptr;
    std::size_t size_ = 0;
};
// For each of `texts`, whether it equals an earlier one without regard to ASCII letter case;
// `hashes`, when given, gets each text's HashNoCase.
std::vector<bool> RepeatsNoCase(TextsView texts, std::vector<std::uint64_t>* hashes = nullptr);

// For hash tables of names that EqualsNoCase holds equal.
struct NoCaseHash {
    std::size_t operator()(std::string_view text) const {
        return static_cast<std::size_t>(HashNoCase(text));
    }
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
