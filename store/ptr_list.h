#pragma once

#include "text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// An ordered list of store objects (programs, or the directives of one program) that own them.
// Lookups walk from the head; `current` is the position of the last successful lookup.
template <class T> class CSpiPtrList {
public:
    // 0 and `current` set to the first object (from the head) whose name equals `name` without
    // regard to case; 1 and `current` unchanged when there is none.
    int FindByName(std::string_view name) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (EqualsNoCase(items_[i]->name, name)) {
                current_ = i;
                return 0;
            }
        }
        return 1;
    }

    // The object at `current`; the first object when there is no current one; null when empty.
    T* CurrentItem() const {
        if (items_.empty())
            return nullptr;
        return items_[current_.value_or(0)].get();
    }

    // Appends after the tail and takes ownership; `current` does not move.
    T* Append(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }

    std::size_t Count() const { return items_.size(); }
    T* At(std::size_t i) const { return items_[i].get(); }
    std::optional<std::size_t> Current() const { return current_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
    std::optional<std::size_t> current_;
};
