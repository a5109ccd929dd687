#pragma once

#include "value_list.h"

#include <cstddef>
#include <memory>
#include <utility>

// The list of one level that a directive owns. It reads as a pointer that may be null and
// copies as a value: a copy holds a list of its own (cursor included), and a copy into a slot
// that already holds a list replaces that list's contents in place, so pointers to the list stay
// good. The list is held in place, not on the heap: a directive and every snapshot of it would
// otherwise cost eight allocations. Equal when both are empty or their lists are equal
// (CSpiValueList::operator==).
class ValueListPtr {
public:
    ValueListPtr() = default;
    ValueListPtr(std::nullptr_t) {}
    // Takes the list's contents and cursor; implicit, so that
    // `lists[i] = std::make_unique<CSpiValueList>()` reads as it does for a unique pointer.
    ValueListPtr(std::unique_ptr<CSpiValueList> list) : held_(list != nullptr) {
        if (list)
            list_ = std::move(*list);
    }
    // A new empty list, cursor at the end.
    static ValueListPtr Empty() {
        ValueListPtr empty;
        empty.held_ = true;
        return empty;
    }
    ValueListPtr(const ValueListPtr&) = default;
    ValueListPtr& operator=(const ValueListPtr&) = default;
    // The list moves out; the source holds none.
    ValueListPtr(ValueListPtr&& other) noexcept
        : list_(std::move(other.list_)), held_(other.held_) {
        other.Drop();
    }
    ValueListPtr& operator=(ValueListPtr&& other) noexcept {
        if (this != &other) {
            list_ = std::move(other.list_);
            held_ = other.held_;
            other.Drop();
        }
        return *this;
    }
    ~ValueListPtr() = default;

    CSpiValueList& operator*() const { return *get(); }
    CSpiValueList* operator->() const { return get(); }
    CSpiValueList* get() const { return held_ ? &list_ : nullptr; }
    explicit operator bool() const { return held_; }

    bool operator==(std::nullptr_t) const { return !held_; }
    bool operator==(const ValueListPtr& other) const {
        if (!held_ || !other.held_)
            return !held_ && !other.held_;
        return list_ == other.list_;
    }

private:
    void Drop() {
        list_ = CSpiValueList();
        held_ = false;
    }

    // Without a list this is empty with its cursor at the end, so copies and comparisons of the
    // whole object need no special case. Mutable: a pointer to const still hands out the list,
    // as a const unique pointer does.
    mutable CSpiValueList list_;
    bool held_ = false;
};
