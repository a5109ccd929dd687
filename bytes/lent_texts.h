#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>

namespace bytes {

// Texts read where they are, whether their owner holds the strings or pointers to strings held
// elsewhere: one function over either without a copy or a list of views made first. Valid while
// the texts it was made from are.
class LentTexts {
public:
    template <std::ranges::contiguous_range Range>
    requires std::same_as<std::ranges::range_value_t<Range>, std::string>
    // Implicit, as a view of them.
    LentTexts(const Range& texts)
        : strings_(std::ranges::data(texts)), size_(std::ranges::size(texts)) {}

    template <std::ranges::contiguous_range Range>
    requires std::same_as < std::ranges::range_value_t<Range>,
    const std::string* > LentTexts(const Range& texts)
        : pointers_(std::ranges::data(texts)),
    size_(std::ranges::size(texts)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const {
        return pointers_ != nullptr ? std::string_view(*pointers_[i])
                                    : std::string_view(strings_[i]);
    }

private:
    const std::string* strings_ = nullptr;
    const std::string* const* pointers_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace bytes
