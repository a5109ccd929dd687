#pragma once

#include "store/directive_snapshot.h"

#include <ostream>

// How a test failure shows a snapshot: every field, each list with its values and whether its
// cursor is at the end.
inline void PrintTo(const DirectiveSnapshot& snapshot, std::ostream* os) {
    const CSpiDirective& d = snapshot.State();
    *os << "{" << d.name << " winning " << d.winningLevel << " lock " << d.lockLevel << " marks "
        << int{d.changedProject} << int{d.changedUser} << " force " << d.forceWrite << " host "
        << d.hostWord << " flags " << int{d.hostFlags[0]} << int{d.hostFlags[1]}
        << int{d.hostFlags[2]} << int{d.hostFlags[3]};
    for (std::size_t i = 0; i < d.lists.size(); ++i) {
        *os << " list" << i << "[";
        if (!d.lists[i]) {
            *os << "none]";
            continue;
        }
        for (const std::string& value : d.lists[i]->Values())
            *os << " \"" << value << "\"";
        *os << (d.lists[i]->CursorAtEnd() ? " ] at end" : " ]");
    }
    *os << "}";
}
