#pragma once

#include <string>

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
