/*
 * Turns the window's command line into an AppOptions and checks what came out of it. One constant
 * table drives both sides: the parser looks names up in it and stores through the member pointers
 * of the row found, and the usage texts are printed from the same rows, so an option added there
 * is parsed and documented at once. Its rows also serve the level options, through
 * FindLevelOption, TakeOptionValue and LevelOptionsUsage. Parsing only stores strings; making
 * paths absolute and looking for the directories are separate steps, in that order, since
 * MissingDirectory expects absolute paths. Throughout, an empty string means that the option was
 * not given.
 */
#include "host/app/app_options.h"

#include "platform/zelcommon/zel_common.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// The usage texts' column of the options' help.
constexpr std::size_t HelpColumn = 23;

// A row sets exactly one of `value` and `flag`; the parser tells the two kinds apart by that and
// writes through the pointer without a further test. Rows that end after `help` leave `levelHelp`
// null, which keeps them out of the level options. The order here is the order in the usage texts.
constexpr AppOption appOptions[] = {
    {"--project", "DIR", &AppOptions::projectDir, nullptr,
     "the project directory (default: the current directory);\n"
     "the program runs with it as its current directory",
     "the project directory (default: the current directory)"},
    {"--project-name", "NAME", &AppOptions::projectName, nullptr,
     "the project's name; its level file is NAME.cpm\n(default: the project directory's name)",
     "the project's name; its level file is NAME.cpm\n"
     "(default: the project directory's last component)"},
    {"--module", "PATH", &AppOptions::modulePath, nullptr,
     "the page module (default: ../lib/pptsetup/pptpage.so\nbeside the program)"},
    {"--install", "DIR", &AppOptions::installDir, nullptr,
     "the installation directory: zel.cpm, and $ZEL_INST_DIR\n"
     "(default: the program's installation prefix)",
     "the installation directory holding zel.cpm"},
    {"--site", "DIR", &AppOptions::siteDir, nullptr,
     "the site directory holding site.cpm (default: none)", "the site directory holding site.cpm"},
    {"--user", "DIR", &AppOptions::userDir, nullptr,
     "the user's directory holding user.cpm (default: none)",
     "the user's directory holding user.cpm"},
    {"--expand", nullptr, nullptr, &AppOptions::expand,
     "expand environment references in the values shown",
     "expand environment references in the values shown"},
    {"--screenshot", "FILE", &AppOptions::screenshot, nullptr,
     "render the window offscreen, save it as FILE (PNG), exit"},
    {"--log", "FILE", &AppOptions::logFile, nullptr, "append the log pane's lines to FILE as well"},
    {"--widget-map", "FILE", &AppOptions::widgetMap, nullptr,
     "append, for test drivers, one JSON line per window shown\n"
     "with the geometry of its widgets (again on SIGUSR1)"},
};

std::string UsageLine(const AppOption& option, std::string_view help) {
    std::string line = std::string("  ") + option.name;
    if (option.argument)
        line += std::string(" ") + option.argument;
    // Pads the left part to the column, but would also cut a longer one. The longest now, "
    // --project-name NAME", has 21 characters, which leaves two blanks; a row that reaches 23
    // needs a larger HelpColumn.
    line.resize(HelpColumn, ' ');
    for (const char c : help) {
        line += c;
        // Starts the text's next line under its first. A help text therefore has no line break at
        // its end, which would leave a line of blanks.
        if (c == '\n')
            line.append(HelpColumn, ' ');
    }
    return line + '\n';
}

// Names match whole and in exact letter case, without abbreviations. The pointer is into the
// constant table, so it stays valid and nobody frees it.
const AppOption* FindOption(std::string_view name) {
    for (const AppOption& option : appOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The window's option lines of its --help.
std::string OptionsUsage() {
    std::string text;
    for (const AppOption& option : appOptions)
        text += UsageLine(option, option.help);
    return text;
}

} // namespace

const AppOption* FindLevelOption(std::string_view name) {
    const AppOption* option = FindOption(name);
    // Being a level option is not enough: --expand has a `levelHelp` but no `value`, so it gives
    // null here and is still listed by LevelOptionsUsage.
    return option && option->levelHelp && option->value ? option : nullptr;
}

std::optional<std::string> TakeOptionValue(const AppOption& option,
                                           std::optional<std::string> value,
                                           const std::vector<std::string>& args, std::size_t& i,
                                           AppOptions& options) {
    if (!value) {
        // The next argument is taken whatever it looks like: after "--site", even "--expand" is
        // the directory's name. `i` is left on the value, so that the caller's own increment steps
        // past it.
        if (i + 1 >= args.size())
            return std::string(option.name) + " needs a value";
        value = args[++i];
    }
    // An empty value would be stored as if the option had not been given, and "--site=" would pass
    // unnoticed.
    if (value->empty())
        return std::string(option.name) + " needs a non-empty value";
    // Needs an option with a value: `value` is null in a flag's row. ParseAppOptions deals with
    // flags before it calls this, and FindLevelOption never returns one.
    options.*(option.value) = std::move(*value);
    return std::nullopt;
}

std::string LevelOptionsUsage() {
    std::string text;
    for (const AppOption& option : appOptions)
        if (option.levelHelp)
            text += UsageLine(option, option.levelHelp);
    return text;
}

std::string InstallRoot() {
    // The returned string is owned here and released with free, not delete. A null result is not
    // passed to free and becomes an empty string below.
    std::unique_ptr<char, decltype(&std::free)> root(zelGetInstallRoot(), &std::free);
    return root ? std::string(root.get()) : std::string();
}

ParsedOptions ParseAppOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    AppOptions& options = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a wrong argument behind it is still reported in
            // `error`.
            options.help = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first '=' only, so "--site=/a=b" gives the name "--site" and the value
        // "/a=b". Without the leading "--" the argument stays whole.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const AppOption* option = FindOption(name);
        // A flag takes no value: "--expand=1" is refused here, and the message shows the argument
        // as it was typed.
        if (!option || (option->flag && value)) {
            parsed.error = "unknown argument: " + arg;
            return parsed;
        }
        if (option->flag) {
            options.*(option->flag) = true;
            continue;
        }
        if (auto error = TakeOptionValue(*option, std::move(value), args, i, options)) {
            // On an error, `options` still holds what was parsed before it, so `error` has to be
            // looked at first.
            parsed.error = std::move(error);
            return parsed;
        }
    }
    return parsed;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty())
        return path;
    // Works on the text alone apart from the current directory: the path need not exist, and
    // symbolic links are not resolved. From /w, "./board/" becomes "/w/board/" and the loop strips
    // it to "/w/board". The root has no relative part, which ends the loop there; its parent is
    // itself.
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    // "dir/" normalises to "dir/", whose last component is empty.
    while (normal.has_relative_path() && normal.filename().empty())
        normal = normal.parent_path();
    return normal.string();
}

std::string ProjectNameOf(const std::string& projectDir) {
    // An empty `projectDir` stays empty through AbsolutePath and gives an empty name, as the root
    // does.
    const std::string name = std::filesystem::path(AbsolutePath(projectDir)).filename().string();
    return name == "." || name == ".." ? std::string() : name;
}

std::optional<std::string> MissingDirectory(const AppOptions& options) {
    namespace fs = std::filesystem;
    // A mistyped directory would silently drop its level file and every lock in it.
    const std::pair<const char*, const std::string*> named[] = {
        {"the project directory ", &options.projectDir},
        {"the installation directory ", &options.installDir},
        {"the site directory ", &options.siteDir},
        {"the user directory ", &options.userDir},
    };
    for (const auto& [what, path] : named) {
        if (path->empty())
            continue;
        std::error_code ec;
        // The overload with an error code reports a failed lookup instead of throwing. Links are
        // followed, so a link to a directory counts as one.
        const fs::file_status status = fs::status(*path, ec);
        // A path that cannot be examined has no known status and lands here as well. Only then is
        // the system's reason added; for a plain missing entry it would say the same thing twice.
        if (!fs::exists(status))
            return what + *path + " does not exist" +
                   (ec && ec != std::errc::no_such_file_or_directory ? ": " + ec.message() : "");
        if (!fs::is_directory(status))
            return what + *path + " is not a directory";
    }
    return std::nullopt;
}

// The --help line is written out by hand, lined up with HelpColumn, because ParseAppOptions
// handles that option itself and the table has no row for it.
std::string AppUsage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Opens a design project's part table settings in the project-setup window.\n"
           "\n"
           "Options:\n" +
           OptionsUsage() +
           "  --help               show this text\n"
           "\n"
           "Relative paths are taken from the directory the program was started in.\n"
           "'" +
           program + " config --help' tells how to read and change the settings from a script.\n";
}
