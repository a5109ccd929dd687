/*
 * Splits the typed text line by line through the Tcl host and collects a value group for each
 * directive line.
 */
#include "host/app/directive_edit_text.h"

#include "host/app/tcl_command_host.h"
#include "platform/qvcommon/directive_edits.h"

#include <sstream>
#include <vector>

bool ParseDirectiveEditText(TclCommandHost& tcl, const std::string& text, DirectiveEdits& edits,
                            std::string& error) {
    // Filled apart from `edits`, so that a bad third line leaves the caller's edits untouched.
    DirectiveEdits parsed;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Skipped lines count too, so the number in `error` matches the line in the editor.
        ++number;
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words;
        std::string why;
        if (!tcl.SplitList(line, words, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if (words.empty())
            continue;
        std::string name = words.front();
        words.erase(words.begin());
        parsed.Add(name, std::move(words));
    }
    edits = std::move(parsed);
    return true;
}
