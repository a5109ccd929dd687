// The add command's path text: a line split into pieces, each made relative to a base and
// given forward slashes. Checked for every line:
// - a blank inside a piece stood, in the line, between an opening quote and its closing quote
//   (or after an unclosed one); blanks outside quotes and the quotes themselves only separate;
// - the pieces are, in order, exactly the maximal runs of the line between separators that are
//   not blanks only, byte for byte ("!" included), so nothing is lost or invented;
// - MakeRelative gives the path back unchanged, or "." and the rest after the base, with
//   forward slashes, exactly when the path lies under the base;
// - ReplaceChar keeps the length and every other byte.
#include "page/path_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string LowerText(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower += Lower(c);
    return lower;
}

// Lower case, forward slashes: how two spellings of one path compare.
std::string Folded(std::string_view text) {
    std::string folded;
    for (char c : text)
        folded += c == '\\' ? '/' : Lower(c);
    return folded;
}

struct Piece {
    std::size_t offset;
    std::string text;
};

// inQuotes[i]: byte i stands after an opening quote that is not closed before it.
std::vector<bool> QuotedBytes(std::string_view line) {
    std::vector<bool> quoted(line.size());
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            inside = !inside;
        else
            quoted[i] = inside;
    }
    return quoted;
}

std::vector<Piece> ExpectedPieces(std::string_view line, const std::vector<bool>& quoted) {
    std::vector<Piece> pieces;
    auto separates = [&](std::size_t i) {
        return line[i] == '"' || (line[i] == ' ' && !quoted[i]);
    };
    for (std::size_t i = 0; i < line.size();) {
        if (separates(i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !separates(i))
            ++i;
        const std::string_view run = line.substr(start, i - start);
        if (run.find_first_not_of(' ') != std::string_view::npos)
            pieces.push_back({start, std::string(run)});
    }
    return pieces;
}

void CheckSplit(const std::string& line) {
    const std::vector<bool> quoted = QuotedBytes(line);
    const std::vector<Piece> expected = ExpectedPieces(line, quoted);

    int count = -1;
    std::unique_ptr<char*[]> pieces;
    SplitQuotedPaths(line.c_str(), count, pieces);
    Check(pieces != nullptr, "a piece array is handed out");
    Check(count == static_cast<int>(expected.size()), "as many pieces as runs between separators");
    Check(pieces[count] == nullptr, "the entry after the last piece is null");
    for (int k = 0; k < count; ++k) {
        const std::string_view piece(pieces[k]);
        Check(piece == expected[k].text, "each piece is its run of the line, byte for byte");
        // The pieces lie in one buffer at the offsets of their runs in the line.
        Check(pieces[k] - pieces[0] ==
                  static_cast<std::ptrdiff_t>(expected[k].offset - expected[0].offset),
              "the pieces stand where their runs stand in the line");
        for (std::size_t j = 0; j < piece.size(); ++j) {
            Check(piece[j] != '"', "no piece holds a quote");
            if (piece[j] == ' ')
                Check(quoted[expected[k].offset + j], "a blank in a piece was inside quotes");
        }
    }
}

void CheckRelative(const std::string& base, const std::string& path) {
    const std::string result = MakeRelative(base, path);
    const bool prefix = !base.empty() && path.size() >= base.size() &&
                        LowerText(path.substr(0, base.size())) == LowerText(base);
    const bool boundary = prefix && (IsSeparator(base.back()) || path.size() == base.size() ||
                                     IsSeparator(path[base.size()]));
    if (!boundary) {
        Check(result == path, "a path outside the base comes back unchanged");
        return;
    }
    Check(!result.empty() && result[0] == '.', "a path under the base becomes relative");
    Check(result.find('\\') == std::string::npos, "a relative path has forward slashes only");
    const std::string rest = result.substr(1);
    Check(rest.empty() || rest[0] == '/', "the rest after \".\" starts at a separator");
    // Joined to the base again, the rest gives the path (case and slashes aside), and the
    // rest keeps the path's own letters.
    const std::string head = IsSeparator(base.back()) ? base.substr(0, base.size() - 1) : base;
    Check(Folded(head + rest) == Folded(path), "base and rest give the path again");
    std::string tail = path.substr(path.size() - rest.size());
    ReplaceChar(tail, '\\', '/');
    Check(tail == rest, "the rest keeps the path's own case");
}

void CheckReplace(const std::string& text, char oldByte, char newByte) {
    std::string replaced = text;
    ReplaceChar(replaced, oldByte, newByte);
    Check(replaced.size() == text.size(), "ReplaceChar keeps the length");
    for (std::size_t i = 0; i < text.size(); ++i)
        Check(replaced[i] == (text[i] == oldByte ? newByte : text[i]),
              "ReplaceChar changes the old byte alone");
    if (oldByte != '\0' && newByte != '\0') {
        std::string inPlace = text;
        ReplaceChar(inPlace.data(), oldByte, newByte);
        Check(inPlace == replaced, "both forms of ReplaceChar agree");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const char oldByte = input.ConsumeIntegral<char>();
    const char newByte = input.ConsumeIntegral<char>();
    // The base is the current directory: never empty, no terminator inside.
    std::string base = input.ConsumeRandomLengthString(64).c_str();
    if (base.empty())
        base = "/";
    // The line reaches the split as a C text.
    const std::string line = input.ConsumeRemainingBytesAsString().c_str();

    CheckSplit(line);

    int count = 0;
    std::unique_ptr<char*[]> pieces;
    SplitQuotedPaths(line.c_str(), count, pieces);
    for (int k = 0; k < count; ++k) {
        CheckRelative(base, pieces[k]);
        // The add command's order: relative first, then slashes.
        std::string relative = MakeRelative(base, pieces[k]);
        ReplaceChar(relative, '\\', '/');
        Check(relative.find('\\') == std::string::npos, "an added path has no backslash");
    }
    // The path under the base and the base itself, so the relative form is met often.
    CheckRelative(base, base + line);
    CheckRelative(base, base);
    CheckReplace(line, oldByte, newByte);
    return 0;
}
