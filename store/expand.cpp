/*
 * Replaces variable references written $NAME, ${NAME} or $(NAME) in a text with their values, and
 * lists the names a text refers to. ExpandValue scans left to right, looks each name up through
 * LookUp, joins the value with AppendValue and gives up at the first error. ReferencedVariables
 * walks the text by the same grammar without looking anything up, so a change to the syntax in one
 * scanner has to be made in the other.
 */
#include "expand.h"

#include "platform/zelcommon/zel_common.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// Plain ASCII ranges keep the answer independent of the locale. A digit may also start a name, so
// "$1" is a reference.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The installation root answers ZEL_INST_DIR (exact case); every other name is the environment's.
std::optional<std::string> LookUp(const std::string& name) {
    if (name == "ZEL_INST_DIR") {
        char* root = zelGetInstallRoot();
        if (root == nullptr)
            return std::nullopt;
        // The root is a heap string this function has to free, so it is copied first.
        std::string copy(root);
        std::free(root);
        return copy;
    }
    // A variable set to an empty text counts as found; only an unset one gives nullopt.
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

// A value ending in a separator loses it so that "$DIR/x" does not double it.
void AppendValue(std::string& out, const std::string& value) {
    out += value;
    // Only one separator is dropped: with DIR as "/opt/", "$DIR/x" becomes "/opt" and then
    // "/opt/x".
    if (!out.empty() && (out.back() == '\\' || out.back() == '/'))
        out.pop_back();
}

ExpandResult Failure(std::string message) {
    return {false, std::move(message)};
}

} // namespace

// The result's string is the expanded text on success and the message on failure, so partial
// output is never returned. Inserted values go straight to the output and are not scanned again
// for "$".
ExpandResult ExpandValue(const std::string* value) {
    if (value == nullptr)
        return Failure({});
    const std::string& in = *value;
    std::string out;
    std::size_t pos = 0;
    while (pos < in.size()) {
        const char c = in[pos++];
        if (c != '$') {
            out += c;
            continue;
        }
        if (pos >= in.size())
            return Failure("Invalid character ");
        const char b = in[pos++];
        if (b == '{' || b == '(') {
            const char close = b == '{' ? '}' : ')';
            std::string name;
            while (true) {
                if (pos >= in.size())
                    return Failure(b == '{' ? "Closing '}' not found." : "");
                const char n = in[pos++];
                if (n == close)
                    break;
                if (!IsNameChar(n))
                    return Failure(std::string("Invalid character ") + n +
                                   " found in environment variable name");
                name += n;
            }
            std::optional<std::string> found;
            // An empty name, as in "${}", skips the lookup and fails below as not set.
            if (!name.empty())
                found = LookUp(name);
            if (!found)
                return Failure("Environment Variable " + name +
                               (b == '{' ? " not set" : " not set."));
            AppendValue(out, *found);
        } else if (IsNameChar(b)) {
            std::string name(1, b);
            // The longest run of name characters is taken. In "$A$B" the second "$" ends the name
            // and is copied as text, giving A's value followed by "$B"; "${A}${B}" expands both.
            while (pos < in.size() && IsNameChar(in[pos]))
                name += in[pos++];
            const std::optional<std::string> found = LookUp(name);
            if (!found)
                return Failure("Environment variable " + name + " not set.");
            AppendValue(out, *found);
            // The character that ended the name is plain text, even a "$".
            if (pos < in.size())
                out += in[pos++];
        } else {
            return Failure(std::string("Invalid character ") + b + " found after '${'");
        }
    }
    return {true, std::move(out)};
}

// Names come in order of first appearance, without duplicates.
std::vector<std::string> ReferencedVariables(const std::string& value) {
    std::vector<std::string> names;
    auto note = [&names](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    // The reading of ExpandValue, carried on past a name that is not set.
    std::size_t pos = 0;
    while (pos < value.size()) {
        if (value[pos++] != '$')
            continue;
        if (pos >= value.size())
            break;
        const char b = value[pos++];
        if (b == '{' || b == '(') {
            const char close = b == '{' ? '}' : ')';
            std::string name;
            while (pos < value.size() && value[pos] != close && IsNameChar(value[pos]))
                name += value[pos++];
            // Malformed syntax ends the scan and drops the unfinished name, but names noted
            // earlier are still returned.
            if (pos >= value.size() || value[pos] != close)
                break;
            ++pos;
            note(std::move(name));
        } else if (IsNameChar(b)) {
            std::string name(1, b);
            while (pos < value.size() && IsNameChar(value[pos]))
                name += value[pos++];
            note(std::move(name));
            // The character that ended the name is plain text, even a "$".
            if (pos < value.size())
                ++pos;
        } else {
            break;
        }
    }
    return names;
}

std::optional<std::string> VariableValue(const std::string& name) {
    return LookUp(name);
}
