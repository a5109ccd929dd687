/*
 * Reads the script options of the config commands, checks them against the command, and writes
 * values in the line or NUL form. TakeExtraOption collects one option at a time without knowing
 * the command; CheckExtraOptions judges the whole set afterwards, so options may be collected in
 * any order.
 */
#include "host/app/config_args.h"

#include <initializer_list>
#include <ostream>

namespace {

bool IsOneOf(const std::string& command, std::initializer_list<const char*> commands) {
    for (const char* word : commands)
        if (command == word)
            return true;
    return false;
}

} // namespace

bool IsOptionWord(const std::string& word) {
    // A word such as "-5" counts as an option too.
    return word.size() > 1 && word[0] == '-';
}

std::optional<std::string> TakeExtraOption(const std::vector<std::string>& args, std::size_t& i,
                                           ConfigExtras& extras, bool& taken) {
    const std::string& arg = args[i];
    // Stays true when "--default" lacks its value: the word was recognised, and the returned text
    // tells what is wrong.
    taken = true;
    if (arg == "-z" || arg == "--null") {
        extras.null = true;
    } else if (arg == "--dry-run") {
        extras.dryRun = true;
    } else if (arg == "-q" || arg == "--quiet") {
        extras.quiet = true;
    } else if (arg.rfind("--default=", 0) == 0) {
        // 10 is the length of "--default=". Nothing after it gives an empty default, which still
        // counts as given because the optional is set.
        extras.defaultValue = arg.substr(10);
    } else if (arg == "--default") {
        if (i + 1 >= args.size())
            return std::string("--default needs a value");
        extras.defaultValue = args[++i];
    } else {
        taken = false;
    }
    return std::nullopt;
}

std::optional<std::string> CheckExtraOptions(const std::string& command, const ConfigExtras& extras,
                                             bool json) {
    // Commands other than these two are treated as writing ones.
    const bool reading = IsOneOf(command, {"get", "list"});
    if (extras.null && !reading)
        return std::string("--null is for get and list");
    if (extras.null && json)
        return std::string("--null and --json do not go together");
    if (extras.defaultValue && command != "get")
        return std::string("--default is for get");
    if (extras.dryRun && reading)
        return std::string("--dry-run is for set, append, unset and reset");
    if (extras.quiet && reading)
        return std::string("--quiet is for set, append, unset and reset");
    return std::nullopt;
}

void PrintValues(std::ostream& out, const std::vector<std::string>& values,
                 const std::string* origin, bool null) {
    // With NUL as the end, a value that contains tabs or line breaks can still be told from the
    // next one. No values print nothing at all.
    const char end = null ? '\0' : '\n';
    for (const std::string& value : values) {
        if (origin)
            out << *origin << (null ? '\0' : '\t');
        out << value << end;
    }
}

void PrintNullRecords(std::ostream& out, const std::string& name,
                      const std::vector<std::string>& values, const std::string* origin) {
    // Without a value the name has no line break after it, so a reader can tell "ppt" NUL (no
    // values) from "ppt", line break, NUL (one empty value). The loop below then has nothing to
    // do.
    if (values.empty()) {
        if (origin)
            out << *origin << '\0';
        out << name << '\0';
    }
    for (const std::string& value : values) {
        if (origin)
            out << *origin << '\0';
        out << name << '\n' << value << '\0';
    }
}
