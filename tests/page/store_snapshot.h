/*
 * Lets a test prove that a call left the store as it was: one snapshot is built before the call, a
 * second after it, and the second is compared with the first through ExpectSame.
 */
#pragma once

#include "../store/directive_print.h"
#include "store/directive_snapshot.h"
#include "store/project.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Everything of the store that a question could disturb: the current program and directive,
// each list's position, and every directive whole.
struct StoreSnapshot {
    // Compared by address and not followed, so another object with equal contents counts as a
    // change.
    const CSpiProgram* currentProgram;
    const CSpiDirective* currentDirective;
    std::optional<std::size_t> programCursor;
    // One entry per program in the order of programList, while `directives` runs flat through all
    // programs.
    std::vector<std::optional<std::size_t>> directiveCursors;
    std::vector<DirectiveSnapshot> directives;

    explicit StoreSnapshot(const CSpiProject& project)
        : currentProgram(project.currentProgram), currentDirective(project.currentDirective),
          programCursor(project.programList->Current()) {
        for (const auto& program : *project.programList) {
            directiveCursors.push_back(program->directiveList->Current());
            for (const auto& d : *program->directiveList)
                directives.emplace_back(*d);
        }
    }

    void ExpectSame(const StoreSnapshot& before) const {
        EXPECT_EQ(currentProgram, before.currentProgram);
        EXPECT_EQ(currentDirective, before.currentDirective);
        EXPECT_EQ(programCursor, before.programCursor);
        EXPECT_EQ(directiveCursors, before.directiveCursors);
        // Fatal, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(directives.size(), before.directives.size());
        for (std::size_t i = 0; i < directives.size(); ++i)
            EXPECT_EQ(directives[i], before.directives[i]) << directives[i].State().name;
    }
};
