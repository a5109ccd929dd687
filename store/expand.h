#pragma once

#include <optional>
#include <string>
#include <vector>

// Outcome of expanding one value: on success `text` is the expansion, on failure the message.
struct ExpandResult {
    bool success = false;
    std::string text;
};

// Replaces $NAME, ${NAME} and $(NAME) by the variable's value; "ZEL_INST_DIR" is answered by the
// installation root. A null value fails with an empty message. A failure drops the whole output.
ExpandResult ExpandValue(const std::string* value);
inline ExpandResult ExpandValue(const std::string& value) {
    return ExpandValue(&value);
}

// The names of the variables `value` refers to, as ExpandValue reads its references, each once
// in the order first met; set or not. A malformed reference ends the reading.
std::vector<std::string> ReferencedVariables(const std::string& value);
// What ExpandValue puts for the variable `name`; none when it is not set.
std::optional<std::string> VariableValue(const std::string& name);
