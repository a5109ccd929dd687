/*
 * Works out how long a log line will be, and its first words, by walking the Tcl words without
 * building the line. Both summaries share one walk that stops at the first word whose length they
 * cannot count, and then give no result. A separate check tells by object identity whether one
 * word list is another's arguments.
 */
#include "host/app/log_summary.h"

#include "platform/qvcommon/tcl_args_list.h"

#include <algorithm>
#include <tcl.h>

namespace {

// Calls `each(index, bytes)` for every word, in order, while it returns true; the element array
// is asked for once.
template <typename Each> bool ForEachWord(const TclWords& words, Each each) {
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (!words.ListObj() ||
        Tcl_ListObjGetElements(nullptr, words.ListObj(), &count, &elements) != TCL_OK)
        return true;
    for (int i = 0; i < count; ++i) {
        int length = 0;
        const char* bytes = Tcl_GetStringFromObj(elements[i], &length);
        if (!each(static_cast<std::size_t>(i),
                  std::string_view(bytes, static_cast<std::size_t>(length))))
            return false;
    }
    return true;
}

} // namespace

std::optional<LineSummary> SummariseCommand(std::string prefix, const TclWords& words,
                                            std::size_t headBytes) {
    LineSummary summary{std::move(prefix), 0};
    std::size_t length = summary.head.size();
    // Words that stand as they are, one blank apart; all ASCII, so a byte is a unit.
    const bool plain = ForEachWord(words, [&](std::size_t i, std::string_view word) {
        if (!CTclArgsList::StandsAsIs(word))
            return false;
        // One blank before each word but the first: a prefix of 2 bytes with `set a 1` gives 2 + 3
        // + 2 + 2 = 9.
        length += (i ? 1 : 0) + word.size();
        // Tested before a whole word is added, so the head may run past headBytes but never ends
        // inside a word. Counting goes on after it is full.
        if (summary.head.size() < headBytes) {
            if (i)
                summary.head += ' ';
            summary.head += word;
        }
        return true;
    });
    if (!plain)
        return std::nullopt;
    summary.units = length;
    return summary;
}

std::optional<LineSummary> SummariseJsonWords(std::string prefix, const TclWords& words,
                                              std::size_t headBytes, bool standAsIs) {
    bool ascii = true;
    LineSummary summary{std::move(prefix), 0};
    std::size_t length = summary.head.size() + 2;
    std::size_t shown = 0; // words in the head
    summary.head += '[';
    // Each word's own length with its escapes; ASCII, so a byte is a unit.
    ForEachWord(words, [&](std::size_t i, std::string_view word) {
        // The 2 above is for the brackets; here it is the comma and blank, then the quotes. Words
        // `a` and `bc` give 2 + 3 + 2 + 4 = 11, the length of [\"a\", \"bc\"].
        length += (i ? 2 : 0) + (standAsIs ? word.size() + 2 : JsonWordLength(word, ascii));
        if (ascii && summary.head.size() < headBytes) {
            if (i)
                summary.head += ", ";
            AppendJsonWord(summary.head, word);
            ++shown;
        }
        return ascii;
    });
    if (!ascii)
        return std::nullopt;
    // The bracket closes the head only when every word is in it; `units` counts it either way.
    if (shown == words.size())
        summary.head += ']';
    summary.units = length;
    return summary;
}

bool AreArgumentsOf(const TclWords& words, const TclWords& command) {
    if (command.empty() || words.size() != command.size() - 1)
        return false;
    if (words.empty())
        return true;
    int count = 0;
    int commandCount = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_Obj** commandElements = nullptr;
    // Compares pointers, not text. The counts are checked first, so std::equal cannot run past the
    // command's elements.
    return Tcl_ListObjGetElements(nullptr, words.ListObj(), &count, &elements) == TCL_OK &&
           Tcl_ListObjGetElements(nullptr, command.ListObj(), &commandCount, &commandElements) ==
               TCL_OK &&
           count + 1 == commandCount && std::equal(elements, elements + count, commandElements + 1);
}
