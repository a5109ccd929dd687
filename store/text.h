#pragma once

#include <string>
#include <string_view>

// Texts are byte strings; names and values compare without regard to ASCII letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);
