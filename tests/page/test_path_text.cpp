/*
 * Pins down the text rules for file paths: splitting a line of quoted and plain paths, protecting
 * blanks inside quotes, making a path relative to a base, and reducing a path to a normal form.
 * Tables give an input and its expected text, and the normal form is also compared with a second,
 * simpler implementation over a full set of short strings. The splitter keeps a buffer between
 * calls that ReleaseTokenBuffer drops. The last test changes the process's current directory and
 * has to put it back.
 */
#include "page/path_text.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copies the pieces into strings at once, so the result does not depend on what a later split or
// release does to the buffer. count starts at -1 so that a call which leaves it unset fails even
// for empty text. The loop reads pieces[0] in that case too, so the array must exist and hold its
// null end.
std::vector<std::string> Split(const std::string& text) {
    int count = -1;
    std::unique_ptr<char*[]> pieces;
    SplitQuotedPaths(text.c_str(), count, pieces);
    std::vector<std::string> result;
    for (int i = 0; pieces[i]; ++i)
        result.emplace_back(pieces[i]);
    EXPECT_EQ(count, static_cast<int>(result.size())) << "count and null-terminated array agree";
    return result;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

TEST(path_text_test, split_quoted_paths) {
    // Blanks separate pieces and tabs do not. A quote also ends the piece before it, as in the row
    // with abc, and a piece of nothing but blanks is dropped even when quoted.
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"blanks only", "    ", {}},
        {"quotes and blanks only", " \"\"  \"\" ", {}},
        {"quoted blanks only", "\"  \" \" \"", {}},
        {"three names, runs of blanks", "  a.ptf b.ptf   c.ptf  ", {"a.ptf", "b.ptf", "c.ptf"}},
        {"quoted path with blank, then plain",
         "\"C:\\My Tables\\a.ptf\" b.ptf",
         {"C:\\My Tables\\a.ptf", "b.ptf"}},
        {"quoted paths touching", "\"/x/a b.ptf\"\"/y/c d.ptf\"", {"/x/a b.ptf", "/y/c d.ptf"}},
        {"typed text touching a quoted path", "abc\"/t/x.ptf\" ", {"abc", "/t/x.ptf"}},
        {"unclosed quote protects to the end", "\"x y z", {"x y z"}},
        {"tab belongs to a piece", "a\tb c", {"a\tb", "c"}},
        // Only the blanks protected inside quotes come back as blanks; a "!" the user typed or
        // browsed stays a "!".
        {"bang without quotes stays", "a!b", {"a!b"}},
        {"bang outside quotes stays", "\"q r\" a!b", {"q r", "a!b"}},
        {"bang inside a browsed path stays", "\"C:/a!b/x.ptf\" ", {"C:/a!b/x.ptf"}},
        {"bang beside a protected blank", "\"a! b\"", {"a! b"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.text), c.pieces);
    }
}

// The source text must come back unchanged, and a second split must work while the first array
// still exists. Releasing twice in a row has to be harmless.
TEST(path_text_test, split_leaves_text_and_replaces_previous_buffer) {
    const std::string text = "\"a b\" c";
    int count = 0;
    std::unique_ptr<char*[]> first;
    SplitQuotedPaths(text.c_str(), count, first);
    EXPECT_EQ(text, "\"a b\" c");
    ASSERT_EQ(count, 2);

    std::unique_ptr<char*[]> second;
    SplitQuotedPaths("d e", count, second);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(second[0], "d");
    EXPECT_STREQ(second[1], "e");
    EXPECT_EQ(second[2], nullptr);

    // After release a split makes a new buffer.
    ReleaseTokenBuffer();
    ReleaseTokenBuffer();
    EXPECT_EQ(Split("\"f g\""), std::vector<std::string>{"f g"});
    ReleaseTokenBuffer();
}

struct ProtectCase {
    const char* name;
    const char* source;
    const char* protectedText;
    int quotes;
};

// Each quote becomes a blank and each blank between quotes becomes a "!", so the length stays the
// same and the return value counts the quotes. An unclosed quote protects up to the end: x"y z w
// gives x y!z!w and 1.
TEST(path_text_test, protect_quoted_blanks) {
    const ProtectCase cases[] = {
        {"empty", "", "", 0},
        {"no quotes", "a b!c", "a b!c", 0},
        {"quoted blanks", "\"a b\" c", " a!b  c", 2},
        {"unclosed", "x\"y z w", "x y!z!w", 1},
    };
    for (const ProtectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the source's length plus the terminator; the X filling exposes a byte the call
        // left unwritten.
        std::vector<char> destination(std::strlen(c.source) + 1, 'X');
        EXPECT_EQ(ProtectQuotedBlanks(destination.data(), c.source), c.quotes);
        EXPECT_STREQ(destination.data(), c.protectedText);
    }
}

struct RelativeCase {
    const char* name;
    const char* base;
    const char* path;
    const char* result;
};

// A path under the base becomes "./" plus the rest with forward slashes, and letter case is
// ignored in the match. Any other path comes back as it was, backslashes included. For /srv/proj,
// the path /srv/project2/a.ptf begins with the same text, but the match ends inside a name, so it
// stays whole.
TEST(path_text_test, make_relative) {
    const RelativeCase cases[] = {
        {"under base, case ignored", "C:\\work\\proj", "C:\\Work\\Proj\\lib\\a.ptf", "./lib/a.ptf"},
        {"other drive unchanged", "C:\\work\\proj", "D:\\other\\b.ptf", "D:\\other\\b.ptf"},
        {"equal to base", "C:\\work\\proj", "c:\\WORK\\PROJ", "."},
        {"empty path", "C:\\work\\proj", "", ""},
        {"root base", "C:\\", "C:\\lib\\a.ptf", "./lib/a.ptf"},
        {"base ending in slash", "C:/work/", "C:/work/a.ptf", "./a.ptf"},
        {"posix path under base", "/srv/proj", "/srv/proj/lib/a.ptf", "./lib/a.ptf"},
        {"posix root base", "/", "/etc/a.ptf", "./etc/a.ptf"},
        // The base must be a leading run of whole components of the path.
        {"base is a prefix of a longer name", "/srv/proj", "/srv/project2/a.ptf",
         "/srv/project2/a.ptf"},
        {"base inside the path", "/srv/proj", "/mnt/srv/proj/a.ptf", "/mnt/srv/proj/a.ptf"},
        {"shorter than base", "/srv/proj", "/srv", "/srv"},
        {"relative path unchanged", "/srv/proj", "lib\\a.ptf", "lib\\a.ptf"},
    };
    for (const RelativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeRelative(c.base, c.path), c.result);
    }
}

TEST(path_text_test, lexically_normal) {
    const struct {
        const char* name;
        const char* path;
        const char* normal;
    } cases[] = {
        {"plain relative", "parts/connectors.ptf", "parts/connectors.ptf"},
        {"dot slash prefix", "./parts/connectors.ptf", "parts/connectors.ptf"},
        {"repeated dot slash prefixes", "././/./parts/a.ptf", "parts/a.ptf"},
        {"dot component inside", "parts/./a.ptf", "parts/a.ptf"},
        {"repeated separators", "parts//sub///a.ptf", "parts/sub/a.ptf"},
        {"trailing separators", "parts/lib//", "parts/lib"},
        {"trailing dot", "parts/lib/.", "parts/lib"},
        {"the current directory", ".", "."},
        {"the current directory with slashes", ".//./", "."},
        {"absolute", "/srv//proj/./a.ptf", "/srv/proj/a.ptf"},
        {"root", "/", "/"},
        {"three leading slashes are one", "///srv/a.ptf", "/srv/a.ptf"},
        {"empty", "", ""},
        // Kept as they are: each could change which file is meant.
        {"two leading slashes", "//server/share/./a.ptf", "//server/share/a.ptf"},
        {"parent components", "./lib/../parts/a.ptf", "lib/../parts/a.ptf"},
        {"leading parent", "../a.ptf", "../a.ptf"},
        {"backslashes are name bytes", ".\\lib\\a.ptf", ".\\lib\\a.ptf"},
        {"dots in names", "./.hidden/a..ptf/...", ".hidden/a..ptf/..."},
        {"letter case", "./Parts/A.PTF", "Parts/A.PTF"},
        {"drive path", "D:/tables//./b.ptf", "D:/tables/b.ptf"},
    };
    // One room written over and over, as a list's key table uses it: nothing of an earlier,
    // longer form is left behind.
    std::string room = "/a/much/longer/path/than/any/of/the/cases/above/so/it/must/be/cleared";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LexicallyNormal(c.path), c.normal);
        // Normal forms are their own normal forms.
        EXPECT_EQ(LexicallyNormal(LexicallyNormal(c.path)), LexicallyNormal(c.path));
        WriteLexicallyNormal(c.path, room);
        EXPECT_EQ(room, c.normal);
    }
}

// Every text of up to eight bytes of "/", "." and "a" gets the normal form of the rules: split at
// slashes, empty and "." components dropped, up to two leading slashes kept ("//" stays, more
// are one), "." for a relative path of nothing.
TEST(path_text_test, lexically_normal_of_every_short_text) {
    // Restates the rules in the plainest form as a check on the real code. For "//a/./" the two
    // slashes give "//", a is joined, "." and the empty end are dropped, and the result is "//a".
    // A component ".." is kept, since only a single dot is dropped.
    auto reference = [](const std::string& path) {
        if (path.empty())
            return std::string();
        std::size_t slashes = 0;
        while (slashes < path.size() && path[slashes] == '/')
            ++slashes;
        std::string result = slashes == 0 ? "" : slashes == 2 ? "//" : "/";
        std::string joined;
        std::string component;
        // Runs one step past the end so that the last component is handled like those followed by
        // a slash.
        for (std::size_t i = slashes; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == '/') {
                if (!component.empty() && component != ".")
                    joined += (joined.empty() ? "" : "/") + component;
                component.clear();
            } else {
                component += path[i];
            }
        }
        result += joined;
        return result.empty() ? std::string(".") : result;
    };
    std::string room;
    std::string text;
    std::size_t checked = 0;
    for (std::size_t length = 0; length <= 8; ++length) {
        // There are 3 to the power of length texts of this length.
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i)
            count *= 3;
        for (std::size_t n = 0; n < count; ++n) {
            text.clear();
            // Reads n as base-3 digits, lowest first, so each n gives a different text: for length
            // 3, n = 5 has the digits 2, 1, 0 and gives "a./".
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 3)
                text += "/.a"[rest % 3];
            WriteLexicallyNormal(text, room);
            ASSERT_EQ(room, reference(text)) << "\"" << text << "\"";
            ++checked;
        }
    }
    // The sum of the powers of 3 from 0 to 8 is (19683 - 1) / 2 = 9841, so no length was skipped.
    EXPECT_EQ(checked, 9841u);
}

TEST(path_text_test, replace_char) {
    std::string text = "a\\b\\c";
    ReplaceChar(text, '\\', '/');
    EXPECT_EQ(text, "a/b/c");
    ReplaceChar(text, '\\', '/');
    EXPECT_EQ(text, "a/b/c");

    char bytes[] = "x\\y";
    ReplaceChar(bytes, '\\', '/');
    EXPECT_STREQ(bytes, "x/y");
}

// A current directory longer than any fixed buffer is read whole.
TEST(path_text_test, current_directory_read_whole) {
    namespace fs = std::filesystem;
    const fs::path saved = fs::current_path();
    const char* tmp = std::getenv("TMPDIR");
    fs::path deep = fs::path(tmp && *tmp ? tmp : "/tmp") / "path_text_long_cwd";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(deep);
    const std::string component(100, 'd');
    for (int i = 0; i < 14; ++i)
        deep /= component;
    fs::create_directories(deep);
    fs::current_path(deep);
    const std::string read = ReadCurrentDirectory();
    // Put back before the checks, so that later tests run in the directory they expect.
    fs::current_path(saved);

    // Fourteen components of 100 letters with a separator each make 1414 characters, before the
    // temporary directory's own length.
    EXPECT_GT(read.size(), 1400u);
    // The temporary directory may be reached through a symbolic link, which the system resolves
    // when it reports the current directory, so the expected path is made canonical.
    EXPECT_EQ(fs::path(read), fs::canonical(deep));
}

} // namespace
