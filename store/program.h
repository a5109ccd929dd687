#pragma once

#include "directive.h"
#include "ptr_list.h"

#include <cstdint>
#include <memory>
#include <string>

// The program section that holds the part table directives: the page's, and the one a
// directive name without a program belongs to.
inline constexpr char kGlobalProgram[] = "GLOBAL";

// One program section of the store, e.g. kGlobalProgram.
struct CSpiProgram {
    std::unique_ptr<CSpiPtrList<CSpiDirective>> directiveList =
        std::make_unique<CSpiPtrList<CSpiDirective>>();
    std::string name;
    int32_t defaultLevel = LevelProject; // winning level of directives created by AddDirective

    CSpiProgram(std::string programName, int32_t level)
        : name(std::move(programName)), defaultLevel(level) {}

    // Creates a directive with `defaultLevel` as its winning level at the tail of the list. Does
    // not look for an existing one and does not move the list's `current`.
    CSpiDirective* AddDirective(const std::string& directiveName);
};
