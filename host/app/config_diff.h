#pragma once

#include <string>
#include <string_view>

// The unified diff that turns `before` into `after`: "--- oldName" and "+++ newName", then hunks
// with three lines of context, as patch(1) reads them ("\ No newline at end of file" after a
// last line without one). Empty when the texts are the same.
std::string UnifiedDiff(std::string_view before, std::string_view after, const std::string& oldName,
                        const std::string& newName);
