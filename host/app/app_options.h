#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of project-setup.
struct AppOptions {
    std::string projectDir;  // --project DIR (default: the current directory)
    std::string projectName; // --project-name NAME (default: the project directory's name)
    std::string modulePath;  // --module PATH (default: <program dir>/../lib/pptsetup/pptpage.so)
    std::string siteDir;     // --site DIR
    std::string userDir;     // --user DIR
    std::string installDir;  // --install DIR (also the installation root for $ZEL_INST_DIR)
    bool expand = false;     // --expand
    std::string screenshot;  // --screenshot FILE
    std::string logFile;     // --log FILE
    std::string widgetMap;   // --widget-map FILE
    bool help = false;
};

struct ParsedOptions {
    AppOptions options;
    std::optional<std::string> error; // what is wrong with the command line
};

// Parses the arguments after the program name; "--opt VALUE" and "--opt=VALUE" both work.
ParsedOptions ParseAppOptions(const std::vector<std::string>& args);

// Whether each directory the options name (--project, --install, --site, --user, the paths made
// absolute already) is there: the first that is not, as "the site directory PATH does not
// exist" (or "is not a directory", or the system's reason when it cannot be looked at); none
// when all are there.
std::optional<std::string> MissingDirectory(const AppOptions& options);

// `path` made absolute from the current directory, normalised and without trailing separators
// ("board/", "./board" and "board" are one directory); empty stays empty.
std::string AbsolutePath(const std::string& path);

// The project's default name: the last component of its directory, taken as AbsolutePath
// gives it, so "." and "board/" name their directory. Empty when there is none (the root).
std::string ProjectNameOf(const std::string& projectDir);

// The text of --help.
std::string AppUsage(const std::string& program);
