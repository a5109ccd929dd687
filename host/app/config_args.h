#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The options of `config` commands for scripts: NUL-ended output, a default for `get`, writes
// previewed as a diff or made without the "saved" line.
struct ConfigExtras {
    bool null = false;                       // -z, --null: get, list
    bool dryRun = false;                     // --dry-run: set, append, unset, reset
    bool quiet = false;                      // -q, --quiet: set, append, unset, reset
    std::optional<std::string> defaultValue; // --default VALUE: get
};

// Whether a word stands for an option where options may stand: "-h", "--json", ...; "-" alone is
// a name or a value.
bool IsOptionWord(const std::string& word);

// Takes args[i] when it is one of ConfigExtras' options (advancing past its value), setting
// `taken`; an error text for one without its value.
std::optional<std::string> TakeExtraOption(const std::vector<std::string>& args, std::size_t& i,
                                           ConfigExtras& extras, bool& taken);

// An error text when `command` does not take one of the options given (or two do not go
// together: `json` with --null).
std::optional<std::string> CheckExtraOptions(const std::string& command, const ConfigExtras& extras,
                                             bool json);

// `get`'s values: one a line, or each ended by a NUL with `null`. With `origin`, each value is
// preceded by it and a tab (a NUL with `null`).
void PrintValues(std::ostream& out, const std::vector<std::string>& values,
                 const std::string* origin, bool null);

// One directive of `list --null`: "NAME\nVALUE" and a NUL for each value ("NAME" and a NUL when it
// has none), each preceded by `origin` and a NUL when given.
void PrintNullRecords(std::ostream& out, const std::string& name,
                      const std::vector<std::string>& values, const std::string* origin);
