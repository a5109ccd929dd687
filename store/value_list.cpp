/*
 * Keeps one level's texts in a vector together with the position that Next reads from. Operations
 * that drop or replace values set the cursor to none, since an old position could lie past the new
 * end. The comparisons are not passive: Equals and EqualsOne rewind and move this list's cursor,
 * so they must not be mixed into a running walk with Next.
 */
#include "value_list.h"

#include "spi_file.h"
#include "text.h"

#include <cassert>
#include <iterator>
#include <utility>

void CSpiValueList::Append(const std::string& text) {
    values_.push_back(text);
}

void CSpiValueList::Clear() {
    values_.clear();
    // clear alone keeps the capacity; this asks for the memory back as well.
    values_.shrink_to_fit();
    cursor_ = kNone;
}

void CSpiValueList::Assign(std::vector<std::string> values) {
    values_ = std::move(values);
    cursor_ = kNone;
}

void CSpiValueList::AppendAll(std::vector<std::string> values) {
    // An empty list has its cursor at none already, so the whole vector can be taken over without
    // touching it.
    if (values_.empty()) {
        values_ = std::move(values);
        return;
    }
    values_.insert(values_.end(), std::make_move_iterator(values.begin()),
                   std::make_move_iterator(values.end()));
}

void CSpiValueList::Truncate(std::size_t count) {
    if (count == 0) {
        Clear();
        return;
    }
    if (count < values_.size())
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(count), values_.end());
    cursor_ = kNone;
}

// For a, b, c, d and positions {1, 3}, b moves to place 0 and d to place 1, then everything from
// place 2 on is erased.
void CSpiValueList::Keep(const std::vector<std::size_t>& at) {
    if (at.empty()) {
        Clear();
        return;
    }
    // Ascending positions never overtake the place each value moves to. MoveInto leaves the
    // place a value left empty, so only the values dropped have a buffer to free.
    for (std::size_t k = 0; k < at.size(); ++k) {
        assert(at[k] >= k && at[k] < values_.size() && (k == 0 || at[k] > at[k - 1]));
        if (at[k] != k)
            MoveInto(values_[k], values_[at[k]]);
    }
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at.size()), values_.end());
    cursor_ = kNone;
}

void CSpiValueList::Rewind() {
    cursor_ = values_.empty() ? kNone : 0;
}

int CSpiValueList::Next(std::string& out) {
    // A list of two read from its start answers 0, 0, 2 and then starts over, so a caller must
    // stop at the first 2.
    if (cursor_ == kNone) {
        Rewind();
        return 2;
    }
    out = values_[cursor_];
    ++cursor_;
    if (cursor_ >= values_.size())
        cursor_ = kNone;
    return 0;
}

bool CSpiValueList::Equals(const CSpiValueList& other) {
    Rewind();
    std::size_t theirs = 0;
    while (cursor_ != kNone && theirs < other.values_.size()) {
        const bool same = EqualsNoCase(values_[cursor_], other.values_[theirs]);
        ++theirs;
        ++cursor_;
        if (cursor_ >= values_.size())
            cursor_ = kNone;
        // The cursor has already stepped past the differing pair: a mismatch at the first of three
        // values leaves it at 1.
        if (!same)
            return false;
    }
    return cursor_ == kNone && theirs == other.values_.size();
}

bool CSpiValueList::EqualsOne(std::string_view text) {
    // The walk Equals makes: one step, after which the other list is at its end.
    Rewind();
    if (cursor_ == kNone)
        return false;
    const bool same = EqualsNoCase(values_[0], text);
    cursor_ = values_.size() > 1 ? 1 : kNone;
    return same && cursor_ == kNone;
}

void CSpiValueList::WriteQuoted(CSpiFile& file) {
    for (const std::string& value : values_) {
        file.WriteString(" \"");
        file.WriteString(value);
        file.WriteString("\"");
    }
    cursor_ = kNone;
}

bool CSpiValueList::Contains(std::string_view word) const {
    for (const std::string& value : values_) {
        if (EqualsNoCase(value, word))
            return true;
    }
    return false;
}
