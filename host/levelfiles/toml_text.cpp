/*
 * Works on TOML text at the byte level: checks its encoding, writes strings, keys and lists,
 * converts between byte offsets and line/column positions, and finds where strings, values and
 * lines end without a full parse. StringEnd is the base of the scanners: ScanLiteral and ValueEnd
 * both step over strings with it, so quoting rules live in one place. The scanners answer
 * text.size() when nothing closes what was opened. Offsets count bytes while columns count code
 * points, which is why both conversions skip UTF-8 continuation bytes.
 */
#include "toml_text.h"

#include "bytes/byte_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace levelfiles::detail {

// Jumps from one non-ASCII byte to the next, decodes the sequence found there, and then judges the
// code point as well as the bit patterns. Empty and pure ASCII text are valid.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Paths are mostly ASCII: on to the next lead byte beyond it.
        i = bytes::FirstNonAscii(text, i);
        if (i >= text.size())
            break;
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t codepoint = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codepoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codepoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codepoint = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) with no lead before it, or a byte from 0xF8 up,
            // which starts no sequence.
            return false;
        }
        // Must come before the loop below, which reads length - 1 bytes after the lead.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the least code point that needs that many bytes. C0 AF
        // decodes to 0x2F, below 0x80, so this overlong form is refused; so are surrogates and
        // anything above 0x10FFFF.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codepoint < smallest[length] || codepoint > 0x10FFFF ||
            (codepoint >= 0xD800 && codepoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string FormatTomlString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative,
            // test as below 0x20 and be escaped one by one. As it is they pass through unchanged.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::string FormatTomlKey(std::string_view name) {
    // all_of is true for an empty range, so the empty name needs its own test to come out quoted.
    const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(name) : FormatTomlString(name);
}

// lineStarts_[n - 1] becomes the offset where line n starts. Text that ends in a line break gets
// one more, empty line that starts at text.size().
TextMap::TextMap(std::string_view text) : text_(text) {
    // toml++ skips a byte order mark before it starts counting.
    lineStarts_.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
    // Lines are found by memchr, many bytes at a step; a long file is mostly line content.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr)
            break;
        const char* const newline = static_cast<const char*>(found);
        // One "\r\n" anywhere sets the flag for good. The first test keeps a line break at offset
        // 0 from reading the byte before the text.
        crlf_ = crlf_ || (newline > begin && newline[-1] == '\r');
        at = newline + 1;
        lineStarts_.push_back(static_cast<std::size_t>(at - begin));
    }
}

// Takes a line and column that both count from 1; an unknown line gives text.size(). Although
// const, it records each answer for the next call.
std::size_t TextMap::Offset(uint32_t line, uint32_t column) const {
    if (line == 0 || line > lineStarts_.size())
        return text_.size();
    std::size_t offset = lineStarts_[line - 1];
    uint32_t at = 1;
    // The elements of a list on one line come in order: go on from the last one.
    if (line == lastLine_ && column >= lastColumn_) {
        offset = lastOffset_;
        at = lastColumn_;
    }
    // Each step passes one whole code point: in "é=1" column 2 is offset 2, since é takes two
    // bytes.
    for (; at < column && offset < text_.size(); ++at) {
        ++offset;
        while (offset < text_.size() && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    lastLine_ = line;
    lastColumn_ = column;
    lastOffset_ = offset;
    return offset;
}

std::pair<uint32_t, uint32_t> LineAndColumn(std::string_view text, std::size_t offset) {
    const std::size_t bom = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    uint32_t line = 1;
    std::size_t start = std::min(bom, offset);
    for (std::size_t i = start; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    uint32_t column = 1;
    for (std::size_t i = start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    }
    return {line, column};
}

// text[i] must be the opening quote. The result is just after the closing one; text.size() can
// mean either a string that ends there or one never closed. The one-line scan does not stop at
// line breaks.
std::size_t StringEnd(std::string_view text, std::size_t i) {
    const char quote = text[i];
    const bool basic = quote == '"';
    const char triple[] = {quote, quote, quote};
    if (text.substr(i, 3) == std::string_view(triple, 3)) {
        for (std::size_t j = i + 3; j < text.size(); ++j) {
            if (basic && text[j] == '\\') {
                ++j;
                continue;
            }
            if (text.substr(j, 3) == std::string_view(triple, 3)) {
                // Up to two quotes right before the closing three belong to the content.
                std::size_t end = j + 3;
                // In `"""a"""""` the first closing match is at 4, so end is 7, and the two further
                // quotes move it to 9.
                for (int extra = 0; extra < 2 && end < text.size() && text[end] == quote; ++extra)
                    ++end;
                return end;
            }
        }
        return text.size();
    }
    // One line: the next quote closes it unless a backslash (in a basic string) escapes it.
    const char* const data = text.data();
    std::size_t j = i + 1;
    while (j < text.size()) {
        const auto* found = static_cast<const char*>(std::memchr(data + j, quote, text.size() - j));
        const std::size_t close = found ? static_cast<std::size_t>(found - data) : text.size();
        const auto* escape =
            basic ? static_cast<const char*>(std::memchr(data + j, '\\', close - j)) : nullptr;
        if (!escape)
            return found ? close + 1 : text.size();
        // Resumes after the escaped byte. In `"a\"b"` the backslash at 2 sends the search to 4,
        // and the quote at 5 gives 6. A backslash as last byte puts j past the end, which ends the
        // loop.
        j = static_cast<std::size_t>(escape - data) + 2;
    }
    return text.size();
}

namespace {

// Line breaks count as control characters here, so callers that allow them must deal with them
// first.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

} // namespace

// Advances i over blanks, line breaks and comments. True means i is at other content or at the
// end; false means it stopped on a lone carriage return or on a control character in a comment.
bool SkipTrivia(std::string_view text, std::size_t& i) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                return false;
            i += 2;
        } else if (c == '#') {
            // Stops on the line break itself, which the outer loop then consumes.
            for (; i < text.size() && text[i] != '\n'; ++i) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    continue;
                if (IsControl(text[i]))
                    return false;
            }
        } else {
            return true;
        }
    }
    return true;
}

// Changes i and `literal` only when it succeeds, so a caller can try something else at the same
// place after false.
bool ScanLiteral(std::string_view text, std::size_t& i, Literal& literal) {
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
        return false;
    const std::size_t end = StringEnd(text, i);
    // An opening quote that is the last byte gives end == i + 1, where text[end - 1] is that same
    // quote; the first test refuses it.
    if (end <= i + 1 || end > text.size() || text[end - 1] != text[i])
        return false;
    literal = {i, end};
    i = end;
    return true;
}

// Returns the content as a view into `literal` when its bytes are already the value, so nothing is
// copied and the view lasts only as long as that text. Escapes, multi-line strings, control
// characters and invalid UTF-8 give nullopt.
std::optional<std::string_view> PlainStringValue(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != literal.back() ||
        (literal.front() != '"' && literal.front() != '\''))
        return std::nullopt;
    const char quote = literal.front();
    if (literal.size() >= 3 && literal[1] == quote && literal[2] == quote)
        return std::nullopt; // multi-line
    const std::string_view inner = literal.substr(1, literal.size() - 2);
    // The bytes that need a closer look: quotes, the backslash, control characters (the tab
    // among them, which is allowed), 0x7F and non-ASCII.
    auto next = [inner](std::size_t from) {
        return bytes::FirstStop<bytes::Stop::kNotPrintable, '"', '\'', '\\'>(inner, from);
    };
    bool ascii = true;
    for (std::size_t at = next(0); at < inner.size(); at = next(at + 1)) {
        const char c = inner[at];
        // The other kind of quote may stand inside, and a backslash in a single-quoted string is
        // just itself.
        if (c == quote || IsControl(c) || (quote == '"' && c == '\\'))
            return std::nullopt;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (!ascii && !IsValidUtf8(inner))
        return std::nullopt;
    return inner;
}

bool IsPlainAscii(std::string_view text) {
    return bytes::FirstStop<bytes::Stop::kNotPrintable, '"', '\\'>(text) == text.size();
}

// toml++ ends an array's region at its last element, so the closing bracket and what lies
// between are found here.
std::size_t ValueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size())
        return i;
    const char first = text[i];
    if (first == '"' || first == '\'')
        return StringEnd(text, i);
    // Both bracket kinds share one depth count. Strings and comments are stepped over first so
    // that brackets in them do not count: `["]"]` ends at 5, not at 3.
    if (first == '[' || first == '{') {
        int depth = 0;
        for (std::size_t j = i; j < text.size();) {
            const char c = text[j];
            if (c == '"' || c == '\'') {
                j = StringEnd(text, j);
                continue;
            }
            if (c == '#') {
                while (j < text.size() && text[j] != '\n')
                    ++j;
                continue;
            }
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return j + 1;
            ++j;
        }
        return text.size();
    }
    std::size_t j = i;
    while (j < text.size() &&
           std::string_view(" \t\r\n,]}#").find(text[j]) == std::string_view::npos)
        ++j;
    return j;
}

// When `offset` is on a line break, that break ends the line. A last line without one ends at
// text.size().
std::size_t AfterLine(std::string_view text, std::size_t offset) {
    const std::size_t newline = text.find('\n', offset);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

std::string Indentation(std::string_view text, std::size_t offset) {
    // Searching from offset - 1 keeps a line break at `offset` itself from being taken for the
    // start of its line.
    std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < offset && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return std::string(text.substr(start, end - start));
}

// `asArray` false gives a bare string only for exactly one value; none or several still become an
// array. `indent` is that of the line holding the key: entries go four spaces deeper, and the
// closing bracket lines up with the key. No line break follows the result.
std::string FormatValues(const std::vector<std::string>& values, bool asArray, bool multiLine,
                         const std::string& indent, const std::string& eol) {
    if (!asArray && values.size() == 1)
        return FormatTomlString(values.front());
    if (values.empty())
        return "[]";
    if (multiLine) {
        std::string out = "[" + eol;
        for (const std::string& value : values)
            out += indent + "    " + FormatTomlString(value) + "," + eol;
        return out + indent + "]";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + FormatTomlString(values[i]);
    return out + "]";
}

} // namespace levelfiles::detail
