#pragma once

#include <functional>
#include <string>
#include <vector>

// The host's message service: user-facing errors of setup pages, shown by identifier with texts
// from a message file.
//
// Message file format, one message per line:
//     IDENTIFIER<TAB or blanks>text with %1, %2 ... for the further arguments
// Blank lines and lines starting with "#" are ignored; "\n" in a text is a line break; "%%" is a
// literal "%". A later definition of an identifier replaces an earlier one.
//
// A relative path is looked up in the data directories, never in the current directory (which
// is a project's folder): $PPTSETUP_DATA_DIR when set, then <program dir>/../share/pptsetup
// (the build tree and an installation alike), then the installation's data directory.
class CQVErrorHandler {
public:
    // 0 when the file was read (reading the same file again is harmless), -1 otherwise.
    static int LoadMessageFile(const char* path);

    // Shows the message of `id` with the further arguments put into it, in a modal box closed
    // with OK; an unknown identifier still shows a box that names it. Returns 0.
    template <class... Args> static int MessageBoxOk(const char* id, const Args&... args) {
        return MessageBoxOkList(id, std::vector<std::string>{std::string(args)...});
    }
    static int MessageBoxOkList(const char* id, const std::vector<std::string>& args);

    // The text that MessageBoxOk shows for `id` and `args`.
    static std::string FormatMessage(const std::string& id, const std::vector<std::string>& args);

    // Replaces the modal box, e.g. for tests that record instead of blocking; an empty presenter
    // restores the box. Returns the previous presenter.
    using Presenter = std::function<void(const std::string& id,
                                         const std::vector<std::string>& args,
                                         const std::string& text)>;
    static Presenter SetPresenter(Presenter presenter);

    // Where a relative message file path is looked for, in order.
    static std::vector<std::string> DataDirectories();
};
