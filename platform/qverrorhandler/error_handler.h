#pragma once

#include <functional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define QVERRORHANDLER_EXPORT __attribute__((visibility("default")))
#else
#define QVERRORHANDLER_EXPORT
#endif

// The host's message service: user-facing errors of setup pages, shown by identifier with texts
// from a message file.
//
// Message file format (UTF-8), one message per line:
//     IDENTIFIER<TAB or blanks>text with %1, %2 ... %9 for the further arguments
// Blank lines, lines starting with "#" and lines with an identifier but no text are ignored;
// trailing blanks and a carriage return are dropped. In a text "\n" is a line break and "\\" a
// backslash; "%%" is a literal "%"; a placeholder without an argument stays as written, and
// arguments are put in as they are. A later definition of an identifier replaces an earlier one.
//
// A relative path is looked up in the data directories, never in the current directory (which
// is a project's folder): $PPTSETUP_DATA_DIR when set to an absolute path, then
// <program dir>/../share/pptsetup (the build tree and an installation alike), then the
// installation's data directory; the first that holds the file is used. An absolute path is
// used as given.
class QVERRORHANDLER_EXPORT CQVErrorHandler {
public:
    // 0 when the file was read (reading the same file again is harmless), -1 when there is no
    // such regular file or it cannot be read; the messages already loaded stay either way.
    static int LoadMessageFile(const char* path);

    // Shows the message of `id` with the further arguments (texts) put into it, in a modal box
    // closed with OK, and returns 0 once it is closed; an unknown identifier still shows a box
    // that names it. Without a GUI application the text goes to the standard error.
    template <class... Args> static int MessageBoxOk(const char* id, const Args&... args) {
        return MessageBoxOkList(id, std::vector<std::string>{ArgumentText(args)...});
    }
    static int MessageBoxOkList(const char* id, const std::vector<std::string>& args);

    // The text that MessageBoxOk shows for `id` and `args`.
    static std::string FormatMessage(const std::string& id, const std::vector<std::string>& args);

    // Replaces the modal box, e.g. for tests that record instead of blocking; an empty presenter
    // restores the box. Returns the previous presenter.
    using Presenter = std::function<void(
        const std::string& id, const std::vector<std::string>& args, const std::string& text)>;
    static Presenter SetPresenter(Presenter presenter);

    // Where a relative message file path is looked for, in order.
    static std::vector<std::string> DataDirectories();

    // The file LoadMessageFile would read for `path`: found in the data directories for a
    // relative path, as given for an absolute one; empty when there is no such regular file.
    static std::string FindMessageFile(const char* path);

private:
    static std::string ArgumentText(const char* text) { return text != nullptr ? text : ""; }
    static std::string ArgumentText(const std::string& text) { return text; }
};
