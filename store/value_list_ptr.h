#pragma once

#include "value_list.h"

#include <cstddef>
#include <memory>
#include <utility>

// The list of one level that a directive owns. It owns as a unique pointer does, but it copies:
// a copy holds a list of its own (cursor included), and a copy into a slot that already holds a
// list replaces that list's contents in place, so pointers to the list stay good. Equal when
// both are empty or their lists are equal (CSpiValueList::operator==).
class ValueListPtr {
public:
    ValueListPtr() = default;
    ValueListPtr(std::nullptr_t) {}
    // Takes ownership; implicit, so that `lists[i] = std::make_unique<CSpiValueList>()` reads as
    // it does for a unique pointer.
    ValueListPtr(std::unique_ptr<CSpiValueList> list) : list_(std::move(list)) {}
    ValueListPtr(const ValueListPtr& other)
        : list_(other.list_ ? std::make_unique<CSpiValueList>(*other.list_) : nullptr) {}
    ValueListPtr& operator=(const ValueListPtr& other) {
        if (this == &other)
            return *this;
        if (!other.list_)
            list_.reset();
        else if (list_)
            *list_ = *other.list_;
        else
            list_ = std::make_unique<CSpiValueList>(*other.list_);
        return *this;
    }
    ValueListPtr(ValueListPtr&&) noexcept = default;
    ValueListPtr& operator=(ValueListPtr&&) noexcept = default;
    ~ValueListPtr() = default;

    CSpiValueList& operator*() const { return *list_; }
    CSpiValueList* operator->() const { return list_.get(); }
    CSpiValueList* get() const { return list_.get(); }
    explicit operator bool() const { return list_ != nullptr; }

    bool operator==(std::nullptr_t) const { return list_ == nullptr; }
    bool operator==(const ValueListPtr& other) const {
        if (!list_ || !other.list_)
            return !list_ && !other.list_;
        return *list_ == *other.list_;
    }

private:
    std::unique_ptr<CSpiValueList> list_;
};
