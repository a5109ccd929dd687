#include "page/path_text.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The pieces of the last split point into this buffer. A plain pointer, without a static
// destructor: the module releases it at unload, and no destruction order can free it twice.
char* tokenBuffer = nullptr;

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kProtectedBlank = '!';

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

int ProtectQuotedBlanks(char* destination, const char* source) {
    int quotes = 0;
    bool inQuotes = false;
    for (; *source; ++source, ++destination) {
        const char c = *source;
        if (c == kQuote) {
            inQuotes = !inQuotes;
            ++quotes;
            *destination = kBlank;
        } else if (c == kBlank && inQuotes) {
            *destination = kProtectedBlank;
        } else {
            *destination = c;
        }
    }
    *destination = '\0';
    return quotes;
}

void SplitQuotedPaths(const char* text, int& count, std::unique_ptr<char*[]>& pieces) {
    const std::size_t length = std::strlen(text);
    ReleaseTokenBuffer();
    tokenBuffer = new char[length + 1];
    char* buffer = tokenBuffer;

    // The separators are marked by position rather than by a stand-in byte for protected
    // blanks: any byte could be part of a real path, so a stand-in cannot be told apart from
    // one the user typed.
    std::vector<bool> separator(length);
    bool inQuotes = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == kQuote) {
            inQuotes = !inQuotes;
            separator[i] = true;
        } else {
            separator[i] = (c == kBlank && !inQuotes);
        }
        buffer[i] = separator[i] ? '\0' : c;
    }
    buffer[length] = '\0';

    std::vector<char*> found;
    for (std::size_t i = 0; i < length;) {
        if (separator[i]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        bool onlyBlanks = true;
        for (; i < length && !separator[i]; ++i)
            onlyBlanks = onlyBlanks && buffer[i] == kBlank;
        // A quoted run of blanks names nothing the user could mean.
        if (!onlyBlanks)
            found.push_back(buffer + start);
    }

    count = static_cast<int>(found.size());
    pieces = std::make_unique<char*[]>(found.size() + 1);
    for (std::size_t i = 0; i < found.size(); ++i)
        pieces[i] = found[i];
    pieces[found.size()] = nullptr;
}

void ReleaseTokenBuffer() {
    delete[] tokenBuffer;
    tokenBuffer = nullptr;
}

std::string MakeRelative(std::string_view base, std::string_view path) {
    if (path.empty() || base.empty() || path.size() < base.size())
        return std::string(path);
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (LowerAscii(path[i]) != LowerAscii(base[i]))
            return std::string(path);
    }
    // The base must end at a component boundary: /srv/proj is no base of /srv/project2.
    const bool baseEndsInSeparator = IsSeparator(base.back());
    if (!baseEndsInSeparator && path.size() > base.size() && !IsSeparator(path[base.size()]))
        return std::string(path);

    // A base ending in a separator (a root such as C:\) hands that separator to the rest, so
    // that "." is still followed by one.
    const std::size_t restStart = baseEndsInSeparator ? base.size() - 1 : base.size();
    std::string result = ".";
    result.append(path.substr(restStart));
    ReplaceChar(result, '\\', '/');
    return result;
}

std::string LexicallyNormal(std::string_view path) {
    std::string result;
    WriteLexicallyNormal(path, result);
    return result;
}

void WriteLexicallyNormal(std::string_view path, std::string& result) {
    result.clear();
    if (path.empty())
        return;
    // The usual entry, "./dir/name" or "dir/name": past one leading "./", no component to drop
    // and no slash to fold, so that rest is the normal form as it stands.
    std::string_view rest = path;
    if (rest.size() > 2 && rest[0] == '.' && rest[1] == '/')
        rest.remove_prefix(2);
    if (rest.front() != '/' && rest.back() != '/' && rest != "." && rest.compare(0, 2, "./") != 0) {
        // No "//" and no "/." either: one walk over the slashes (none is the last byte).
        bool usual = true;
        for (std::size_t slash = rest.find('/'); usual && slash != std::string_view::npos;
             slash = rest.find('/', slash + 1))
            usual = rest[slash + 1] != '/' && rest[slash + 1] != '.';
        if (usual) {
            result.assign(rest);
            return;
        }
    }
    std::size_t slashes = path.find_first_not_of('/');
    if (slashes == std::string_view::npos)
        slashes = path.size();
    // Exactly two leading slashes may name a network path, so they are kept; more are one.
    if (slashes != 0)
        result.append(slashes == 2 ? 2 : 1, '/');
    const std::size_t prefix = result.size();
    for (std::size_t start = slashes; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            if (result.size() > prefix)
                result += '/';
            result.append(component);
        }
        start = end + 1;
    }
    if (result.empty())
        result.push_back('.');
}

void ReplaceChar(std::string& text, char oldByte, char newByte) {
    for (char& c : text) {
        if (c == oldByte)
            c = newByte;
    }
}

void ReplaceChar(char* text, char oldByte, char newByte) {
    for (; *text; ++text) {
        if (*text == oldByte)
            *text = newByte;
    }
}

std::string ReadCurrentDirectory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string() : current.string();
}

std::string Trimmed(const std::string& text) {
    constexpr const char* kWhite = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kWhite);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kWhite);
    return text.substr(first, last - first + 1);
}
