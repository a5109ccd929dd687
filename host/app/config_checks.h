#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The directives of program GLOBAL that the settings page reads: the only names `config`
// writes there, so that a typo does not become a directive nobody reads.
inline constexpr std::string_view KnownGlobalDirectives[] = {
    "ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "merge_ppt", "match_case_sensitive_ptf",
};

// The page's three options: each holds one value, "ON" or "OFF" in any letter case.
bool IsOptionDirective(std::string_view directive);

// The edit distance (insertions, deletions, substitutions) of two names, letter case ignored.
std::size_t NameDistance(std::string_view a, std::string_view b);

// Why `config` does not write `directive` in `program`: GLOBAL takes only its known names
// ("GLOBAL has no directive mege_ppt; did you mean merge_ppt?"); other programs take any name.
std::optional<std::string> CheckWriteName(const std::string& program, const std::string& directive);

// Why the values of a `set` (or `append` when `appending`) of an option are refused: an option
// takes exactly one value, "ON" or "OFF", as the page reads it; append is refused for options.
std::optional<std::string> CheckOptionValues(const std::string& program,
                                             const std::string& directive, bool appending,
                                             const std::vector<std::string>& values);

// Whether `program`.`directive` matches a shell wildcard pattern (fnmatch, letter case
// ignored). A pattern without a dot names directives of GLOBAL, as NAME does.
bool NameMatches(const std::string& pattern, const std::string& program,
                 const std::string& directive);
