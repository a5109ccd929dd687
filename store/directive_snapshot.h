#pragma once

#include "directive.h"

#include <utility>

// A directive's whole state at one moment: every list with its cursor, the winning and lock
// levels, the change marks and the host's fields. It holds a copy of the directive itself, so a
// field added to CSpiDirective is taken, compared and put back without a change here.
class DirectiveSnapshot {
public:
    explicit DirectiveSnapshot(const CSpiDirective& directive) : state_(directive) {}

    // Puts `directive` back into the state taken, field by field, past the lock rules: nothing is
    // checked, reported, marked or copied to another level. The lists in place stay the same
    // objects; their contents are replaced.
    void Restore(CSpiDirective& directive) const& { directive = state_; }
    // The same, the state moved back instead of copied; the snapshot is spent.
    void Restore(CSpiDirective& directive) && { directive = std::move(state_); }

    // Exact: the same texts byte for byte, the same cursors, levels, marks and host fields.
    bool operator==(const DirectiveSnapshot& other) const { return state_ == other.state_; }

    // The state as taken.
    const CSpiDirective& State() const { return state_; }

private:
    CSpiDirective state_;
};
