/*
 * Decides which directive names and values may be written, and which directives a wildcard pattern
 * selects. The checks return the text of a refusal, or nothing when the write may go on. They
 * restrict program GLOBAL only, and compare names without regard to letter case.
 */
#include "host/app/config_checks.h"

#include "store/program.h"
#include "store/text.h"

#include <algorithm>
#include <fnmatch.h>
#include <numeric>

namespace {

// These names are in KnownGlobalDirectives too; one missing there would be refused by
// CheckWriteName.
constexpr std::string_view Options[] = {"match_case_sensitive_ptf", "use_library_ppt", "merge_ppt"};

bool IsGlobal(const std::string& program) {
    return EqualsNoCase(program, kGlobalProgram);
}

} // namespace

bool IsOptionDirective(std::string_view directive) {
    return std::any_of(std::begin(Options), std::end(Options),
                       [&](std::string_view o) { return EqualsNoCase(o, directive); });
}

std::size_t NameDistance(std::string_view a, std::string_view b) {
    const std::string x = ToLowerAscii(a);
    const std::string y = ToLowerAscii(b);
    // One row of the edit-distance table is enough. It starts as the cost of building each prefix
    // of `y` from nothing: 0, 1, 2 and so on.
    std::vector<std::size_t> row(y.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            // The cheapest of dropping a character of `x`, adding one of `y`, or going on from the
            // diagonal, which costs 1 only if the two differ. "mege_ppt" and "merge_ppt" come to
            // 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::optional<std::string> CheckWriteName(const std::string& program,
                                          const std::string& directive) {
    if (!IsGlobal(program))
        return std::nullopt;
    std::string_view nearest;
    std::size_t best = std::string::npos;
    for (std::string_view known : KnownGlobalDirectives) {
        if (EqualsNoCase(known, directive))
            return std::nullopt;
        // The strict comparison keeps the earlier name on a tie: "clude_ppt" is 2 away from both
        // exclude_ppt and include_ppt, and exclude_ppt is suggested.
        if (const std::size_t distance = NameDistance(known, directive); distance < best) {
            best = distance;
            nearest = known;
        }
    }
    return program + " has no directive " + directive + "; did you mean " + std::string(nearest) +
           "?";
}

std::optional<std::string> CheckOptionValues(const std::string& program,
                                             const std::string& directive, bool appending,
                                             const std::vector<std::string>& values) {
    if (!IsGlobal(program) || !IsOptionDirective(directive))
        return std::nullopt;
    const std::string words = directive + " takes one value, ON or OFF (any letter case)";
    if (appending)
        return words + "; append makes a list of it";
    // Catches an empty list as well, so front() below has a value to read.
    if (values.size() != 1)
        return words + "; " + std::to_string(values.size()) + " were given";
    if (!EqualsNoCase(values.front(), "ON") && !EqualsNoCase(values.front(), "OFF"))
        return words + "; '" + values.front() + "' is neither";
    return std::nullopt;
}

bool NameMatches(const std::string& pattern, const std::string& program,
                 const std::string& directive) {
    // A dot anywhere in the pattern makes it match the full name: "*" selects only GLOBAL's
    // directives, "*.ppt" those called ppt in every program.
    if (pattern.find('.') == std::string::npos)
        return IsGlobal(program) && fnmatch(pattern.c_str(), directive.c_str(), FNM_CASEFOLD) == 0;
    const std::string name = program + "." + directive;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}
