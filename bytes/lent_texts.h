#pragma once

#include <concepts>
#include <cstddef>
#include <ranges>
#include <string>
#include <string_view>

namespace bytes {

// A range of `Element`s one after the other in memory.
template <class Range, class Element>
concept ContiguousOf = std::ranges::contiguous_range<Range> &&
    std::same_as<std::ranges::range_value_t<Range>, Element>;

// Texts read where they are, whether their owner holds the strings or pointers to strings held
// elsewhere: one function over either without a copy or a list of views made first. Valid while
// the texts it was made from are.
class LentTexts {
public:
    // Implicit, as a view of them.
    template <ContiguousOf<std::string> Range>
    LentTexts(const Range& texts)
        : strings_(std::ranges::data(texts)), size_(std::ranges::size(texts)) {}
    template <ContiguousOf<const std::string*> Range>
    LentTexts(const Range& texts)
        : pointers_(std::ranges::data(texts)), size_(std::ranges::size(texts)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](std::size_t i) const {
        return pointers_ != nullptr ? std::string_view(*pointers_[i])
                                    : std::string_view(strings_[i]);
    }
    // Asks memory for the bytes of the text kAhead on from `i`, if any, for a pass that reads
    // text after text: lent texts lie scattered over the heap, and a pass that does not ask ahead
    // waits for each of them to come from memory in turn.
    static constexpr std::size_t kAhead = 8;
    void AskAhead(std::size_t i) const {
        if (i + kAhead >= size_)
            return;
        __builtin_prefetch((*this)[i + kAhead].data());
    }

private:
    const std::string* strings_ = nullptr;
    const std::string* const* pointers_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace bytes
