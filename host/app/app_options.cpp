#include "host/app/app_options.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

struct ValueOption {
    const char* name;
    std::string AppOptions::*field;
};

constexpr ValueOption valueOptions[] = {
    {"--project", &AppOptions::projectDir},    {"--project-name", &AppOptions::projectName},
    {"--module", &AppOptions::modulePath},     {"--site", &AppOptions::siteDir},
    {"--user", &AppOptions::userDir},          {"--install", &AppOptions::installDir},
    {"--screenshot", &AppOptions::screenshot}, {"--log", &AppOptions::logFile},
    {"--widget-map", &AppOptions::widgetMap},
};

} // namespace

ParsedOptions ParseAppOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    AppOptions& options = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--expand") {
            options.expand = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions)
            if (name == candidate.name)
                option = &candidate;
        if (!option) {
            parsed.error = "unknown argument: " + arg;
            return parsed;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                parsed.error = name + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        if (value->empty()) {
            parsed.error = name + " needs a non-empty value";
            return parsed;
        }
        options.*(option->field) = std::move(*value);
    }
    return parsed;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty())
        return path;
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    // "dir/" normalises to "dir/", whose last component is empty.
    while (normal.has_relative_path() && normal.filename().empty())
        normal = normal.parent_path();
    return normal.string();
}

std::string ProjectNameOf(const std::string& projectDir) {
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
        const fs::file_status status = fs::status(*path, ec);
        if (!fs::exists(status))
            return what + *path + " does not exist" +
                   (ec && ec != std::errc::no_such_file_or_directory ? ": " + ec.message() : "");
        if (!fs::is_directory(status))
            return what + *path + " is not a directory";
    }
    return std::nullopt;
}

std::string AppUsage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Opens a design project's part table settings in the project-setup window.\n"
           "\n"
           "Options:\n"
           "  --project DIR        the project directory (default: the current directory);\n"
           "                       the program runs with it as its current directory\n"
           "  --project-name NAME  the project's name; its level file is NAME.cpm\n"
           "                       (default: the project directory's name)\n"
           "  --module PATH        the page module (default: ../lib/pptsetup/pptpage.so\n"
           "                       beside the program)\n"
           "  --install DIR        the installation directory: zel.cpm, and $ZEL_INST_DIR\n"
           "                       (default: the program's installation prefix)\n"
           "  --site DIR           the site directory holding site.cpm (default: none)\n"
           "  --user DIR           the user's directory holding user.cpm (default: none)\n"
           "  --expand             expand environment references in the values shown\n"
           "  --screenshot FILE    render the window offscreen, save it as FILE (PNG), exit\n"
           "  --log FILE           append the log pane's lines to FILE as well\n"
           "  --widget-map FILE    append, for test drivers, one JSON line per window shown\n"
           "                       with the geometry of its widgets (again on SIGUSR1)\n"
           "  --help               show this text\n"
           "\n"
           "Relative paths are taken from the directory the program was started in.\n"
           "'" +
           program + " config --help' tells how to read and change the settings from a script.\n";
}
