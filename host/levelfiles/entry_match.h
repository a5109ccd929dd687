#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace levelfiles::detail {

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// For each of `values` from `same` on, the entry of `old` whose line it keeps when a list is
// rewritten: the first entry from `same` on of the same value that no earlier value keeps, or
// kNoEntry. `kept` has a slot per value; those before `same` are the caller's (the leading values
// that are the old ones). true when any value from `same` on keeps an entry.
bool KeepEntries(const std::vector<std::string>& values, const std::vector<std::string>& old,
                 std::size_t same, std::vector<std::size_t>& kept);

} // namespace levelfiles::detail
