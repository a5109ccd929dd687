#pragma once

// Internal: TOML text at the byte level, for editing a level file in place. Not part of the
// library's interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace levelfiles::detail {

// Checks UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// A TOML basic string holding `text` exactly ("a \"b\"\\c"). `text` must be valid UTF-8.
std::string FormatTomlString(std::string_view text);
// A bare key when `name` allows one, else a quoted key.
std::string FormatTomlKey(std::string_view name);

// Line and column (1-based, columns in code points, as toml++ counts) to byte offsets, and
// back. Positions asked for in increasing order along one line cost only the distance between
// them.
class TextMap {
public:
    explicit TextMap(std::string_view text);
    std::size_t Offset(uint32_t line, uint32_t column) const;
    std::size_t Size() const { return text_.size(); }
    char At(std::size_t offset) const { return text_[offset]; }
    // Whether a line ends in "\r\n".
    bool HasCrLf() const { return crlf_; }

private:
    std::string_view text_;
    bool crlf_ = false;
    std::vector<std::size_t> lineStarts_;
    mutable uint32_t lastLine_ = 0;
    mutable uint32_t lastColumn_ = 0;
    mutable std::size_t lastOffset_ = 0;
};

// The line and column (as TextMap counts them) of a byte offset.
std::pair<uint32_t, uint32_t> LineAndColumn(std::string_view text, std::size_t offset);

// Just after the string literal that starts at `i` (any of the four TOML forms).
std::size_t StringEnd(std::string_view text, std::size_t i);
// One string literal in a text: [begin, end).
struct Literal {
    std::size_t begin = 0;
    std::size_t end = 0;
};
// Spaces, tabs, line breaks and comments from `i`; false on a lone carriage return or a control
// character in a comment.
bool SkipTrivia(std::string_view text, std::size_t& i);
// The string literal that starts at `i` (any of the four forms), `i` moved past it; false when
// none starts there or it is not closed.
bool ScanLiteral(std::string_view text, std::size_t& i, Literal& literal);

// Calls `visit(literal)` for each string literal of the value that starts at `i` when it is a
// string (one literal) or an array of strings laid out as TOML allows (spaces, line breaks,
// comments and one comma between elements, a trailing comma); `end` receives where the value
// ends. false for anything else, or as soon as `visit` returns false.
template <typename Visit>
bool ForEachStringLiteral(std::string_view text, std::size_t i, std::size_t& end, Visit&& visit) {
    Literal literal;
    if (i < text.size() && text[i] != '[') {
        if (!ScanLiteral(text, i, literal) || !visit(literal))
            return false;
        end = i;
        return true;
    }
    ++i;
    if (!SkipTrivia(text, i))
        return false;
    while (i < text.size() && text[i] != ']') {
        if (!ScanLiteral(text, i, literal) || !visit(literal) || !SkipTrivia(text, i) ||
            i >= text.size())
            return false;
        if (text[i] == ',') {
            ++i;
            if (!SkipTrivia(text, i))
                return false;
        } else if (text[i] != ']') {
            return false;
        }
    }
    if (i >= text.size())
        return false;
    end = i + 1;
    return true;
}

// The text a single-line string literal stands for, when it needs no decoding: a basic string
// without escapes or a literal string, holding valid UTF-8 and no control character. nullopt
// for any other literal (escapes, multi-line strings), which a TOML parser must decode.
std::optional<std::string_view> PlainStringValue(std::string_view literal);

// Whether `text` is only printable ASCII (0x20 to 0x7E) other than the quote and the backslash:
// a basic string of exactly these bytes stands for them.
bool IsPlainAscii(std::string_view text);

// The end of the value that starts at `i`, closing bracket included. The text is valid TOML.
std::size_t ValueEnd(std::string_view text, std::size_t i);
// Just after the end of the line that holds `offset`: after its '\n', or the end of the text.
std::size_t AfterLine(std::string_view text, std::size_t offset);
// The spaces and tabs that start the line holding `offset`, up to `offset`.
std::string Indentation(std::string_view text, std::size_t offset);

// `values` as a TOML value: a string when there is one value and `asArray` is false, else an
// array, one value a line when `multiLine` (each line starts with `indent` and four spaces).
std::string FormatValues(const std::vector<std::string>& values, bool asArray, bool multiLine,
                         const std::string& indent, const std::string& eol);

} // namespace levelfiles::detail
