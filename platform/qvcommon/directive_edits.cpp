#include "directive_edits.h"

#include <algorithm>

namespace {
// The host edits a handful of directives at a time, so a linear search keeps the order for free.
auto FindEntry(std::vector<DirectiveEdits::Entry>& entries, const std::string& name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const DirectiveEdits::Entry& entry) { return entry.first == name; });
}
} // namespace

void DirectiveEdits::Add(const std::string& name, Group group) {
    auto entry = FindEntry(entries_, name);
    if (entry == entries_.end()) {
        entries_.emplace_back(name, std::vector<Group>{});
        entry = std::prev(entries_.end());
    }
    entry->second.push_back(std::move(group));
}

void DirectiveEdits::AddEmpty(const std::string& name) {
    if (FindEntry(entries_, name) == entries_.end())
        entries_.emplace_back(name, std::vector<Group>{});
}
