#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CSpiFile;

// The values (or control settings) of one level: an ordered list of texts with a read cursor.
// The cursor names the next value to hand out; "none" means the end. Reaching the end rewinds.
class CSpiValueList {
public:
    CSpiValueList() = default;
    CSpiValueList(std::initializer_list<std::string> values) : values_(values) {}

    // Adds a copy after the last value; the cursor does not move.
    void Append(const std::string& text);
    // Removes all values; the cursor becomes none.
    void Clear();
    // Clear, then Append of each of `values` in turn, taking them over without copies.
    void Assign(std::vector<std::string> values);
    // Append of each of `values` in turn, taking them over without copies.
    void AppendAll(std::vector<std::string> values);
    // Clear, then Append of the first `count` values again: they stay where they are, the rest
    // go, and the cursor becomes none.
    void Truncate(std::size_t count);
    // Clear, then Append of the values at the ascending positions `at` again: they are moved
    // into their new places, the rest go, and the cursor becomes none.
    void Keep(const std::vector<std::size_t>& at);
    // The cursor becomes the first value (none for an empty list).
    void Rewind();
    // 0 with the value at the cursor (cursor advances), or 2 at the end: the cursor goes back to
    // the first value and `out` is left as it was.
    int Next(std::string& out);
    // Equal lengths and pairwise equal texts (ASCII case ignored). Walks this list's cursor
    // alongside; the other list's cursor is not touched.
    bool Equals(const CSpiValueList& other);
    // Equals against a list of `text` alone, cursor included, without making that list.
    bool EqualsOne(std::string_view text);
    // Writes ` "value"` for each value; afterwards the cursor is none.
    void WriteQuoted(CSpiFile& file);

    // Inspection for hosts and tests; does not move the cursor.
    const std::vector<std::string>& Values() const { return values_; }
    std::size_t Count() const { return values_.size(); }
    bool IsEmpty() const { return values_.empty(); }
    bool CursorAtEnd() const { return cursor_ == kNone; }
    // Holds an entry equal to `word` without regard to ASCII case.
    bool Contains(std::string_view word) const;

    // Exact: the same texts byte for byte and the same cursor. Equals is the store's own
    // comparison, which ignores letter case and walks the cursor.
    bool operator==(const CSpiValueList&) const = default;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::string> values_;
    std::size_t cursor_ = kNone;
};
