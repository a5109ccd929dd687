#include "host/app/log_summary.h"

#include "host/qvcommon/tcl_args_list.h"

std::optional<LineSummary> SummariseCommand(std::string prefix, const TclWords& words,
                                            std::size_t headBytes) {
    LineSummary summary{std::move(prefix), 0};
    std::size_t length = summary.head.size();
    // Words that stand as they are, one blank apart; all ASCII, so a byte is a unit.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (!CTclArgsList::StandsAsIs(word))
            return std::nullopt;
        length += (i ? 1 : 0) + word.size();
        if (summary.head.size() < headBytes) {
            if (i)
                summary.head += ' ';
            summary.head += word;
        }
    }
    summary.units = length;
    return summary;
}

std::optional<LineSummary> SummariseJsonWords(std::string prefix, const TclWords& words,
                                              std::size_t headBytes) {
    bool ascii = true;
    LineSummary summary{std::move(prefix), 0};
    // Each word's own length with its escapes; ASCII, so a byte is a unit.
    summary.units = summary.head.size() + JsonWordsLength(words, ascii);
    if (!ascii)
        return std::nullopt;
    summary.head += '[';
    std::size_t count = 0;
    for (; count < words.size() && summary.head.size() < headBytes; ++count) {
        if (count)
            summary.head += ", ";
        AppendJsonWord(summary.head, words[count]);
    }
    if (count == words.size())
        summary.head += ']';
    return summary;
}
