/*
 * Keeps a process-wide table of message texts, filled from message files and shown with arguments
 * put in. Loading resolves a path, parses the file line by line and merges the result into the
 * table; showing looks an identifier up, substitutes the arguments and hands the text to the
 * presenter, or to a warning box when none is set. Table and presenter share one mutex, which is
 * not held while a file is read or a message shown. A file has to be loaded before its messages
 * are shown, else a fallback text names the identifier.
 */
#include "error_handler.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {
namespace fs = std::filesystem;

constexpr const char* boxCaption = "Project Setup";

std::mutex serviceMutex;
std::map<std::string, std::string> messages;
CQVErrorHandler::Presenter presenter;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// One pass from left to right, so an escaped backslash cannot start a second escape: the three
// characters \\n give a backslash and an n, not a line break. Other sequences, and a lone
// backslash at the end, stay as written.
std::string Unescape(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            result += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// One line of a message file into (identifier, text); false for lines that define nothing.
bool ParseLine(std::string line, std::string& id, std::string& text) {
    // Dropping '\r' as well lets files with CRLF line ends parse the same.
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r'))
        line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] == '#')
        return false;
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    std::size_t textStart = end;
    while (textStart < line.size() && IsBlank(line[textStart]))
        ++textStart;
    // An identifier without text defines nothing, so it cannot blank out a text loaded earlier.
    if (textStart == line.size())
        return false;
    id = line.substr(start, end - start);
    text = Unescape(line.substr(textStart));
    return true;
}

// A relative path is never taken from the current directory, which is a project's folder
// that may hold a file of the same name.
fs::path ResolveMessageFile(const std::string& path) {
    const fs::path given(path);
    if (given.is_absolute())
        return given;
    for (const std::string& directory : CQVErrorHandler::DataDirectories()) {
        const fs::path candidate = fs::path(directory) / given;
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

// Arguments are inserted without being scanned again, so a "%1" inside a path stays literal. Only
// one digit is read: "%12" is the first argument followed by "2". With two arguments, "%3" stays
// as it is.
std::string Substitute(const std::string& text, const std::vector<std::string>& args) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next == '%') {
            result += '%';
            ++i;
        } else if (text[i] == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < args.size()) {
            result += args[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void ShowBox(const std::string& text) {
    // A widget needs a QApplication; without one the message goes to stderr.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", boxCaption, text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(boxCaption), QString::fromUtf8(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Arguments are paths and names, not markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
} // namespace

std::string CQVErrorHandler::FindMessageFile(const char* path) {
    if (path == nullptr || *path == '\0')
        return {};
    const fs::path file = ResolveMessageFile(path);
    std::error_code error;
    // A FIFO or a device would block the page's creation; only regular files are read.
    if (file.empty() || !fs::is_regular_file(file, error))
        return {};
    return file.string();
}

int CQVErrorHandler::LoadMessageFile(const char* path) {
    const std::string file = FindMessageFile(path);
    if (file.empty())
        return -1;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return -1;
    // Collected apart from the shared table, so a read error halfway leaves that table unchanged.
    std::map<std::string, std::string> loaded;
    std::string line, id, text;
    while (std::getline(in, line)) {
        if (ParseLine(line, id, text))
            loaded[id] = text;
    }
    // Reaching the end of the file also stops getline, but sets no bad bit; only a real read error
    // does.
    if (in.bad())
        return -1;
    const std::lock_guard lock(serviceMutex);
    // A later file replaces texts of the same identifier and leaves the others in place.
    for (auto& [key, value] : loaded)
        messages[key] = std::move(value);
    return 0;
}

int CQVErrorHandler::MessageBoxOkList(const char* id, const std::vector<std::string>& args) {
    const std::string identifier = id != nullptr ? id : "";
    // Has to run before the lock below is taken: FormatMessage locks the same mutex, which is not
    // recursive.
    const std::string text = FormatMessage(identifier, args);
    Presenter current;
    {
        const std::lock_guard lock(serviceMutex);
        current = presenter;
    }
    // Called without the lock: a presenter may use the service itself.
    if (current)
        current(identifier, args, text);
    else
        ShowBox(text);
    return 0;
}

std::string CQVErrorHandler::FormatMessage(const std::string& id,
                                           const std::vector<std::string>& args) {
    std::string text;
    bool known = false;
    {
        const std::lock_guard lock(serviceMutex);
        if (const auto found = messages.find(id); found != messages.end()) {
            text = found->second;
            known = true;
        }
    }
    if (known)
        return Substitute(text, args);
    std::string unknown = "Message " + id + " is not in the loaded message files.";
    for (std::size_t i = 0; i < args.size(); ++i)
        unknown += (i == 0 ? "\nArguments: " : ", ") + args[i];
    return unknown;
}

CQVErrorHandler::Presenter CQVErrorHandler::SetPresenter(Presenter replacement) {
    const std::lock_guard lock(serviceMutex);
    // Handing back the old presenter lets a caller restore it later; an empty replacement brings
    // back the built-in box.
    Presenter previous = std::move(presenter);
    presenter = std::move(replacement);
    return previous;
}

// The order is the search order, as the first directory holding the file wins: the environment
// setting, then the program's surroundings, then the install directory.
std::vector<std::string> CQVErrorHandler::DataDirectories() {
    std::vector<std::string> directories;
    const auto add = [&](const fs::path& directory) {
        // Normalized by text alone, so "/a/bin/../d" and "/a/d" count as one directory; symbolic
        // links are not resolved.
        const std::string normal = directory.lexically_normal().string();
        if (std::find(directories.begin(), directories.end(), normal) == directories.end())
            directories.push_back(normal);
    };
    // A relative setting would mean the current directory again.
    if (const char* setting = std::getenv("PPTSETUP_DATA_DIR");
        setting != nullptr && fs::path(setting).is_absolute())
        add(setting);
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error && !program.empty())
        add(program.parent_path() / ".." / PPTSETUP_DATA_SUBDIR);
    add(PPTSETUP_INSTALL_DATA_DIR);
    return directories;
}
