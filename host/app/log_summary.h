#pragma once

#include "host/app/tcl_command_host.h"

#include <cstddef>
#include <optional>
#include <string>

// The start of a long log line and its whole length, made from the line's words without making
// the line, for the log pane, which makes a line only when asked to show it whole.
struct LineSummary {
    std::string head;      // the line's first bytes: at least `headBytes` of them, or all of it
    std::size_t units = 0; // the whole line's length in UTF-16 units (as QString counts them)
};

// `prefix` followed by the Tcl command of `words`, as CTclArgsList::Command() makes it. nullopt
// when a word does not stand as it is in the command (CTclArgsList::StandsAsIs): only Tcl knows
// how it quotes that one.
std::optional<LineSummary> SummariseCommand(std::string prefix, const TclWords& words,
                                            std::size_t headBytes);

// `prefix` followed by the JSON array of `words`, as AppendJsonWords makes it. nullopt when a
// word is not ASCII. With `standAsIs`, every word is known to stand as it is in a command
// (CTclArgsList::StandsAsIs), so none needs an escape and their bytes are not read again.
std::optional<LineSummary> SummariseJsonWords(std::string prefix, const TclWords& words,
                                              std::size_t headBytes, bool standAsIs = false);

// Whether `words` are the very Tcl objects of the words of `command` after its first, as the
// command's procedure receives them (the same objects hold the same bytes).
bool AreArgumentsOf(const TclWords& words, const TclWords& command);
