#pragma once

#include <memory>
#include <string>
#include <string_view>

// Path text of the add command: one line of typed or browsed paths split into paths, made
// relative to a base directory, given forward slashes. Plain C++, byte texts (UTF-8); letter
// case is compared over ASCII letters only. Not reentrant: the token buffer is module-wide.

// Writes into `destination` (room for strlen(source) + 1 bytes) a copy of `source` of the same
// length in which every double quote is a blank and every blank between an opening and a
// closing quote is "!" (an unclosed quote protects to the end). Returns the number of quotes.
int ProtectQuotedBlanks(char* destination, const char* source);

// Splits `text` into pieces: runs of bytes separated by blanks and double quotes; the blanks
// inside quotes belong to their piece, and a piece of blanks only is dropped. Sets `count` and
// hands out `pieces`: count + 1 entries, the last null, each pointing into the module's token
// buffer, which this call replaces; they stay valid until the next split or
// ReleaseTokenBuffer(). Every other byte of the text, "!" included, is kept as it is.
void SplitQuotedPaths(const char* text, int& count, std::unique_ptr<char*[]>& pieces);

// Frees the token buffer (module unload). Pieces of the last split are invalid afterwards.
void ReleaseTokenBuffer();

// `path` made relative to `base` when it begins with `base` (ASCII case ignored) and `base`
// ends there at a separator (slash or backslash) or at the end of `path`: "." followed by the
// rest from its separator, with forward slashes ("." for the base itself). Any other path,
// the empty one included, comes back unchanged, as does every path for an empty base.
std::string MakeRelative(std::string_view base, std::string_view path);

// `path` in a lexical normal form, for telling whether two spellings name the same file:
// "." components (a "./" prefix, "a/./b", a trailing "/.") dropped, runs of slashes as one, no
// trailing slash; "." when nothing is left of a relative path. Nothing that could change which
// file is meant: ".." stays (it may cross a symbolic link), backslashes are bytes of a name, a
// leading "//" stays as it is, and letter case is kept.
std::string LexicallyNormal(std::string_view path);
// The same written into `normal`, whose room is reused: no allocation once it is large enough.
void WriteLexicallyNormal(std::string_view path, std::string& normal);

// Overwrites every `oldByte` of `text` with `newByte`; the length stays.
void ReplaceChar(std::string& text, char oldByte, char newByte);
void ReplaceChar(char* text, char oldByte, char newByte);

// The process's current directory, whole whatever its length; empty when it cannot be read
// (for example when it was removed).
std::string ReadCurrentDirectory();

// `text` without its leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string Trimmed(const std::string& text);
