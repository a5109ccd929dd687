#pragma once

#include "platform/qvcommon/qvcommon_export.h"

#include <string>
#include <utility>
#include <vector>

// The host's edits of directives made outside the page: directive name to value groups, each
// group an ordered array of texts. Entries keep the order in which the host added them; the host
// decides which edit is checked first.
class QVCOMMON_EXPORT DirectiveEdits {
public:
    using Group = std::vector<std::string>;
    using Entry = std::pair<std::string, std::vector<Group>>;

    // Appends the group to the entry of `name` (names compared exactly), making the entry when
    // it is new.
    void Add(const std::string& name, Group group);
    // Makes an entry with no groups at all, if there is none.
    void AddEmpty(const std::string& name);

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};
