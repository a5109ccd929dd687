#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// One option of the window's command line, with its text in --help (a line break in it goes on
// under the text's first line). Those with a `levelHelp` are config's level options too: where
// the level files are, and --expand; config's --help gives them that text.
struct AppOption {
    const char* name;
    const char* argument;                     // the value's name in the usage texts; null: a flag
    std::string AppOptions::*value = nullptr; // null for a flag
    bool AppOptions::*flag = nullptr;         // null for an option with a value
    const char* help = nullptr;
    const char* levelHelp = nullptr;
};

// The level option that takes a value and is named `name` ("--site"), or null.
const AppOption* FindLevelOption(std::string_view name);

// Takes the value of `option`, which the argument at args[i] named, into `options`: `value` when
// the argument held it ("--site=DIR"), else the next argument (advancing `i`). An error text when
// there is none or it is empty.
std::optional<std::string> TakeOptionValue(const AppOption& option,
                                           std::optional<std::string> value,
                                           const std::vector<std::string>& args, std::size_t& i,
                                           AppOptions& options);

// The lines of the level options in config's --help.
std::string LevelOptionsUsage();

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

// The installation root in force: --install's directory once the host has set it, else the
// program's installation prefix.
std::string InstallRoot();

// The text of --help.
std::string AppUsage(const std::string& program);
