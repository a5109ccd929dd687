/*
 * Carries out one settings command given as words: it parses them into a ConfigRequest, loads the
 * level files into a store, and then prints values or changes one directive and saves. Parsing and
 * the checks of name and values come before loading, so a refused command line reads no level
 * file. A write fixes its level first, because that level's file is locked before the reading,
 * then plans its store operations, runs them and saves or previews. The store works on a current
 * program and directive, which have to be selected before values are read or changed. Results go
 * to out, messages to err, and the int returned is the exit status.
 */
#include "host/app/config_command.h"

#include "host/app/app_options.h"
#include "host/app/config_args.h"
#include "host/app/config_checks.h"
#include "host/app/config_diff.h"
#include "host/app/directive_levels.h"
#include "host/app/refusal_reason.h"
#include "host/app/tcl_command_host.h"
#include "host/levelfiles/level_files.h"
#include "platform/zelcommon/zel_common.h"
#include "store/program.h"
#include "store/refusal.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* Program = "project-setup";

enum class Command { Get, List, Set, Append, Unset, Reset };

// Filled by ParseRequest and only read afterwards. The command field means something only while
// help is false, since parsing may stop at a help option before it has seen a command.
struct ConfigRequest {
    AppOptions levels; // only the level options are used
    bool help = false;
    bool json = false;
    bool showOrigin = false;
    bool userLevel = false;
    Command command = Command::Get;
    // Kept as typed, for the error texts and for CheckExtraOptions.
    std::string commandWord;
    // Once ParseRequest has passed the count check, each command but list has at least one element
    // here, so later code may use front() and begin() + 1 without asking.
    std::vector<std::string> arguments; // NAME and VALUEs, or list's PATTERN
    ConfigExtras extras;
};

// The limits count NAME as well: the minimum of 2 for set means NAME and one VALUE.
struct CommandSpec {
    const char* word;
    Command command;
    std::size_t minArguments;
    std::size_t maxArguments; // SIZE_MAX: any number
};

// Converting -1 to the unsigned type gives its largest value, so the test count > maxArguments
// cannot be true for a command with this limit.
constexpr std::size_t Any = static_cast<std::size_t>(-1);

constexpr CommandSpec commands[] = {
    {"get", Command::Get, 1, 1},     {"list", Command::List, 0, 1},
    {"set", Command::Set, 2, Any},   {"append", Command::Append, 2, Any},
    {"unset", Command::Unset, 1, 1}, {"reset", Command::Reset, 1, 1},
};

// The answer decides whether options end at NAME, which options are accepted, and whether a level
// file is locked before loading.
bool IsWriting(Command command) {
    return command == Command::Set || command == Command::Append || command == Command::Unset ||
           command == Command::Reset;
}

// Takes the option at args[i] (advancing past its value); an error text, or nullopt.
std::optional<std::string> TakeOption(const std::vector<std::string>& args, std::size_t& i,
                                      ConfigRequest& request, bool levelsAllowed) {
    // Bound to the element and not to i, so it still names the option word after a helper has
    // moved i on to the option's value.
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
        request.help = true;
        return std::nullopt;
    }
    if (arg == "--json") {
        request.json = true;
        return std::nullopt;
    }
    if (arg == "--show-origin") {
        request.showOrigin = true;
        return std::nullopt;
    }
    if (arg == "--user-level") {
        request.userLevel = true;
        return std::nullopt;
    }
    // Accepted here only ahead of the command; after it the word goes on to the lookups below like
    // any other.
    if (arg == "--expand" && levelsAllowed) {
        request.levels.expand = true;
        return std::nullopt;
    }
    bool taken = false;
    // There are two signals: an error text, or taken set for an option that was recognised. With
    // neither, the word is tried as a level option next.
    if (auto error = TakeExtraOption(args, i, request.extras, taken); error || taken)
        return error;
    // Splits --name=value at the first '=', so the value may hold more of them: --site=a=b gives
    // the name --site and the value a=b. A bare --site= gives an empty string, which differs from
    // the nullopt left when there is no '=' at all.
    std::string name = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
    }
    const AppOption* option = FindLevelOption(name);
    if (!option)
        return "unknown option: " + arg;
    // The lookup comes before this test so that a level option in the wrong place is told where it
    // belongs instead of being called unknown.
    if (!levelsAllowed)
        return name + " belongs before the command";
    return TakeOptionValue(*option, std::move(value), args, i, request.levels);
}

// Level options, the command, its options, then NAME and VALUEs taken as they are: after the
// NAME of a write, or after "--", nothing is an option, so a value may begin with dashes.
std::optional<std::string> ParseRequest(const std::vector<std::string>& args,
                                        ConfigRequest& request) {
    // Shared by both loops: it always stands on the next unread word, and TakeOption may move it
    // past an option's value before the loop adds one.
    std::size_t i = 0;
    for (; i < args.size() && IsOptionWord(args[i]); ++i)
        if (auto error = TakeOption(args, i, request, true))
            return error;
    // Help is answered before a command is asked for, so --help alone is a complete request. A bad
    // option ahead of it has already returned its error from the loop.
    if (request.help)
        return std::nullopt;
    if (i >= args.size())
        return std::string("a command is needed: get, list, set, append, unset or reset");
    request.commandWord = args[i++];
    // Points into the static table, so it stays valid for the count check at the end. The words
    // are compared exactly, letter case included.
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& candidate : commands)
        if (request.commandWord == candidate.word)
            spec = &candidate;
    if (!spec)
        return "unknown command: " + request.commandWord;
    request.command = spec->command;
    // A write's options stand before its NAME; get and list take no VALUEs, so their options
    // may follow NAME too.
    const bool writing = IsWriting(request.command);
    // Turns false at the first "--", or for a write right after its first argument, and never back
    // to true. For example, set exclude_ppt --json -- x yields the four arguments exclude_ppt,
    // --json, -- and x, while set -- -a x drops the "--" and takes -a as NAME.
    bool options = true;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && IsOptionWord(arg)) {
            if (auto error = TakeOption(args, i, request, false))
                return error;
        } else {
            request.arguments.push_back(arg);
            // For get and list the flag keeps its value, so an earlier "--" stays in effect.
            options = options && !writing;
        }
    }
    // Tested before the checks below, so that set --help shows the help text and does not complain
    // about a missing NAME.
    if (request.help)
        return std::nullopt;

    const std::string& word = request.commandWord;
    // TakeOption stores an option without looking at the command, and --json may even stand before
    // it. Whether the options fit the command can therefore be settled only here, when all words
    // are read.
    if (request.json && IsWriting(request.command))
        return "--json is for get and list";
    if (request.showOrigin && IsWriting(request.command))
        return std::string("--show-origin is for get and list");
    if (request.userLevel && !IsWriting(request.command))
        return "--user-level is for set, append, unset and reset";
    if (auto error = CheckExtraOptions(word, request.extras, request.json))
        return error;
    const std::size_t count = request.arguments.size();
    // With the table's limits, list passes with no argument, get fails with none or two, and set
    // fails with NAME alone. The callers' use of arguments.front() rests on this check.
    if (count < spec->minArguments || count > spec->maxArguments) {
        switch (request.command) {
        case Command::Get:
        case Command::Unset:
        case Command::Reset:
            return word + " takes one NAME";
        case Command::List:
            return std::string("list takes at most one PATTERN");
        case Command::Set:
        case Command::Append:
            return word + " takes a NAME and at least one VALUE";
        }
    }
    return std::nullopt;
}

// When it comes from ParseName both parts are non-empty and keep the letter case that was typed.
struct DirectiveName {
    std::string program;
    std::string directive;
};

// "directive" in program "GLOBAL", or "PROGRAM.directive" (split at the first dot, so a
// directive name may hold dots).
std::optional<DirectiveName> ParseName(const std::string& name) {
    const auto dot = name.find('.');
    // Starts as a plain directive of GLOBAL and is replaced when there is a dot: A.b.c becomes
    // program A with directive b.c.
    DirectiveName parsed{kGlobalProgram, name};
    if (dot != std::string::npos)
        parsed = {name.substr(0, dot), name.substr(dot + 1)};
    // Refuses an empty name as well as ".x" and "x.", where one side of the dot is missing.
    if (parsed.program.empty() || parsed.directive.empty())
        return std::nullopt;
    return parsed;
}

// Builds a list of one element and cuts off its first and last character, so that single strings
// are quoted by the same rules as lists: ["a"] becomes "a". This depends on JsonWords putting
// exactly one bracket at each end, with no padding or line break.
std::string JsonString(const std::string& text) {
    const std::string array = JsonWords({text});
    return array.substr(1, array.size() - 2);
}

// A loaded store with what it was loaded from.
struct LoadedLevels {
    SetupContext context;
    // Complete once LoadLevels has filled in the defaults; locking, loading, previewing and saving
    // all take this same set.
    levelfiles::LevelPaths paths;
    // Filled only when the level files loaded without an error. DescribeDirective needs it to tell
    // what the levels give.
    LevelDocuments documents;
    // What loading read, so that the save refuses a directive another program changed since.
    levelfiles::LoadedLevels read;
    // Those from locking come first, then those from loading. RunConfig prints them only when
    // loading succeeded.
    std::vector<levelfiles::LevelFileError> warnings;
    // A write's lock on the file it saves, held from before reading until after the save, so
    // that a second write waits and then reads what the first one wrote.
    levelfiles::LevelLocks locks;
    // Set so that RunConfig can answer with the Busy status, which tells the caller to try again,
    // instead of Failed.
    bool busy = false; // the lock could not be taken
};

// The window's own reading of the level options and the level files; an error text or nullopt.
// `writeLevel`, when given, is the level whose file is locked before anything is read.
std::optional<std::string> LoadLevels(AppOptions options, LoadedLevels& loaded,
                                      std::optional<int32_t> writeLevel) {
    // Must come before the paths are made absolute, so that the default "." is resolved too and a
    // project name can be taken from a real directory path. The options are a copy, so the request
    // itself stays as parsed.
    if (options.projectDir.empty())
        options.projectDir = ".";
    for (std::string* path :
         {&options.projectDir, &options.siteDir, &options.userDir, &options.installDir})
        *path = AbsolutePath(*path);
    // With an error_code, is_directory answers false on failure instead of throwing, so a path
    // that cannot be examined ends in the same message as one that is absent.
    std::error_code ec;
    if (!fs::is_directory(options.projectDir, ec))
        return "the project directory " + options.projectDir + " does not exist";
    // A name given by option wins over the one derived from the directory. If neither gives a name
    // the load stops here, because the name is part of the level paths built below.
    if (options.projectName.empty())
        options.projectName = ProjectNameOf(options.projectDir);
    if (options.projectName.empty())
        return "cannot take a project name from " + options.projectDir + "; give --project-name";
    // A mistyped level directory would silently drop that level's locks.
    if (const auto missing = MissingDirectory(options))
        return *missing;
    // Either the given directory becomes the platform's install root, or the platform's root
    // becomes the directory used here. Both sides then agree before the paths are put together.
    if (!options.installDir.empty())
        zelSetInstallRoot(options.installDir.c_str());
    else
        options.installDir = InstallRoot();

    loaded.paths = {options.installDir, options.siteDir, options.projectDir, options.userDir,
                    options.projectName};
    loaded.context.project.expandValues = options.expand ? 1 : 0;
    // Only writes pass a level; get and list come without one and read without taking a lock. The
    // lock has to precede LoadLevelFiles, or another write could change the file between this
    // reading and the save.
    if (writeLevel) {
        loaded.locks = levelfiles::LockLevelFiles(loaded.paths, {*writeLevel});
        // Only the warnings are moved out; the lock object itself stays in loaded.
        loaded.warnings = std::move(loaded.locks.warnings);
        if (!loaded.locks.ok()) {
            loaded.busy = true;
            return "cannot save: " + loaded.locks.errors.front().Message();
        }
    }
    levelfiles::LoadResult result = levelfiles::LoadLevelFiles(loaded.context, loaded.paths);
    std::vector<levelfiles::LevelFileError> errors = std::move(result.errors);
    loaded.read = std::move(result.loaded);
    // Appended and not assigned, because locking may already have put warnings there.
    for (levelfiles::LevelFileError& warning : result.warnings)
        loaded.warnings.push_back(std::move(warning));
    // The documents are read only after a clean load, so the errors listed below come from one of
    // the two steps, not from both.
    if (errors.empty()) {
        loaded.documents = ReadLevelDocuments(loaded.paths);
        errors = std::move(loaded.documents.errors);
    }
    if (errors.empty())
        return std::nullopt;
    // Names every error, one a line, and not just the first.
    std::string what = "cannot read the project's level files:";
    for (const levelfiles::LevelFileError& error : errors)
        what += "\n" + error.Message();
    return what;
}

// The values in force of the directive, read as the page reads them (expanded with --expand).
std::vector<std::string> ValuesInForce(CSpiProject& project, CSpiProgram& program,
                                       CSpiDirective& directive) {
    // NextValue takes no directive: it walks the values of the project's current one, so the
    // selection and the reset must come first. The selection is left changed, and callers that
    // need another one have to set it again.
    project.currentProgram = &program;
    project.currentDirective = &directive;
    project.ResetValues();
    std::vector<std::string> values;
    std::string value;
    // A result other than Found ends the reading, so a directive in force with an empty list gives
    // an empty vector.
    while (project.NextValue(value) == SpiResult::Found)
        values.push_back(value);
    return values;
}

// The levels whose values the lock rules leave out of force, with what locks them (null: the
// user level is not opened by "allow_user_cpm").
std::string JsonIgnored(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                        const DirectiveLevels& levels) {
    std::string text = "[";
    for (int32_t level = 0; level < LevelCount; ++level) {
        const LevelCell& cell = levels.levels[static_cast<std::size_t>(level)];
        if (!cell.ignored)
            continue;
        // The text is the single character "[" until the first object is added, so its length
        // tells whether a comma is due; levels skipped above do not disturb this. A negative
        // lockLevel means that no level's lock is the cause, and is written as null.
        text += std::string(text.size() > 1 ? ", " : "") + "{\"level\": " + std::to_string(level) +
                ", \"file\": " + JsonString(project.LevelFileName(level)) +
                ", \"path\": " + JsonString(paths.FilePath(level)) +
                ", \"values\": " + JsonWords(cell.values) + ", \"locked_by\": " +
                (cell.lockLevel >= 0 ? JsonString(project.LevelFileName(cell.lockLevel))
                                     : std::string("null")) +
                "}";
    }
    return text + "]";
}

// Meant for a directive that is set, since winningLevel is turned into a file name and a path. The
// values come separately because they are read through the store and may be expanded.
// ClosureJson's text is joined on without a separator, so it has to bring its own leading comma.
std::string JsonEntry(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                      const DirectiveLevels& levels, const std::vector<std::string>& values) {
    return "{\"program\": " + JsonString(levels.program) +
           ", \"directive\": " + JsonString(levels.directive) +
           ", \"values\": " + JsonWords(values) +
           ", \"level\": " + std::to_string(levels.winningLevel) +
           ", \"file\": " + JsonString(project.LevelFileName(levels.winningLevel)) +
           ", \"path\": " + JsonString(paths.FilePath(levels.winningLevel)) +
           ClosureJson(project, paths, levels.program, levels.directive) +
           ", \"ignored\": " + JsonIgnored(project, paths, levels) + "}";
}

int Get(LoadedLevels& loaded, const ConfigRequest& request, const DirectiveName& name,
        std::ostream& out, std::ostream& err) {
    CSpiProject& project = loaded.context.project;
    // Asked before any value is read, because --default applies only when no level sets the
    // directive.
    const DirectiveLevels levels =
        DescribeDirective(project, name.program, name.directive, loaded.documents);
    // The JSON form has no level, file or path here, as no level supplied the value; "default":
    // true marks the difference. In the plain form "(default)" stands where a level file's name
    // would.
    if (!levels.IsSet() && request.extras.defaultValue) {
        const std::vector<std::string> values{*request.extras.defaultValue};
        const std::string origin = "(default)";
        if (request.json)
            out << "{\"program\": " << JsonString(name.program)
                << ", \"directive\": " << JsonString(name.directive)
                << ", \"values\": " << JsonWords(values) << ", \"default\": true}\n";
        else
            PrintValues(out, values, request.showOrigin ? &origin : nullptr, request.extras.null);
        return ConfigExit::Done;
    }
    // Has its own exit status, so a script can tell an unset directive from a failure; nothing is
    // written to out.
    if (!levels.IsSet()) {
        err << Program << ": " << name.program << "." << name.directive
            << " is not set at any level\n";
        return ConfigExit::NotSet;
    }
    // IsSet has established that a level gives the directive. These two calls make it the current
    // one, program first because FindDirective is given no program, and fill the pointers that the
    // next statement follows.
    project.SelectProgram(name.program);
    project.FindDirective(name.directive);
    const std::vector<std::string> values =
        ValuesInForce(project, *project.currentProgram, *project.currentDirective);
    if (request.json) {
        out << JsonEntry(project, loaded.paths, levels, values) << '\n';
        return ConfigExit::Done;
    }
    const std::string origin = project.LevelFileName(levels.winningLevel);
    PrintValues(out, values, request.showOrigin ? &origin : nullptr, request.extras.null);
    return ConfigExit::Done;
}

int List(LoadedLevels& loaded, const ConfigRequest& request, std::ostream& out) {
    CSpiProject& project = loaded.context.project;
    // Holds the text lines or the JSON objects until the loops are done. The records for -z bypass
    // it and go straight to out.
    std::vector<std::string> lines;
    for (const auto& program : *project.programList) {
        for (const auto& directive : *program->directiveList) {
            const DirectiveLevels levels =
                DescribeDirective(*program, *directive, loaded.documents);
            // The test for an empty argument list guards front(): without a PATTERN each set
            // directive is listed.
            if (!levels.IsSet() ||
                (!request.arguments.empty() &&
                 !NameMatches(request.arguments.front(), program->name, directive->name)))
                continue;
            const std::vector<std::string> values = ValuesInForce(project, *program, *directive);
            // Leaves lines empty, so the text output after the loops has nothing to add.
            if (request.extras.null) {
                const std::string origin = project.LevelFileName(directive->winningLevel);
                PrintNullRecords(out, program->name + "." + directive->name, values,
                                 request.showOrigin ? &origin : nullptr);
                continue;
            }
            if (request.json) {
                lines.push_back(JsonEntry(project, loaded.paths, levels, values));
                continue;
            }
            std::string line;
            if (request.showOrigin)
                line = project.LevelFileName(directive->winningLevel) + "\t";
            // The values are written as a JSON list so that a space inside one value cannot be
            // taken for the gap between two.
            lines.push_back(line + program->name + "." + directive->name + " = " +
                            JsonWords(values));
        }
    }
    if (!request.json) {
        for (const std::string& line : lines)
            out << line << '\n';
        return ConfigExit::Done;
    }
    out << "[";
    // The separator goes in front of each entry, so none trails the last. With no entries the
    // output is [] on one line; otherwise each entry starts a line of its own and the closing
    // bracket stands on the last one.
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << lines[i];
    out << (lines.empty() ? "]\n" : "\n]\n");
    return ConfigExit::Done;
}

// The values a level would have without giving the directive itself: those of the highest
// level below it that gives them and is not ignored.
std::vector<std::string> InheritedValues(const DirectiveLevels& levels, int32_t target) {
    // Starts one below the target, so the target's own values do not count. For target 2, if level
    // 1 gives B but is ignored and level 0 gives A, the result is A. A level that gives an empty
    // list ends the search as well, and its empty list is what is inherited.
    for (int32_t level = target - 1; level >= 0; --level)
        if (levels.levels[static_cast<std::size_t>(level)].given &&
            !levels.levels[static_cast<std::size_t>(level)].ignored)
            return levels.levels[static_cast<std::size_t>(level)].values;
    return {};
}

// The store operations one command makes on the current directive.
struct WritePlan {
    // Excludes clearFirst in the plans PlanWrites makes; when set, appends holds exactly the one
    // value.
    bool setOne = false;     // SetValue of the one value (nothing when it is in force already)
    bool clearFirst = false; // ClearValues, then the appends
    // Written in this order. For an append it may begin with inherited values, ahead of those from
    // the command line.
    std::vector<std::string> appends;
    // RunPlan does not act on this; Write turns it into a flag for the save once the store has
    // accepted the clearing.
    bool remove = false; // the level's file stops giving the directive
};

// What to write, with the directive in force at `target`; nullopt when the values asked for
// are in force there already.
std::optional<WritePlan> PlanWrites(Command command, CSpiDirective& directive,
                                    const DirectiveLevels& levels, int32_t target,
                                    const std::vector<std::string>& values) {
    WritePlan plan;
    switch (command) {
    // Has no "nothing to do" case, because Write has already turned away a target level that does
    // not give the directive.
    case Command::Reset:
        // Emptied through the store, so that its lock rules apply; the save then removes it.
        plan.clearFirst = true;
        plan.remove = true;
        return plan;
    case Command::Unset:
        // An empty list in force is not enough to skip the write: it may come from a lower level,
        // and then the target's file still lacks its own empty entry. The given field tells the
        // two apart, since levels was taken before Write moved winningLevel. A non-zero forceWrite
        // also rules the shortcut out.
        if (directive.forceWrite == 0 && directive.winningLevel == target &&
            levels.levels[static_cast<std::size_t>(target)].given &&
            directive.WinningValues().IsEmpty())
            return std::nullopt;
        plan.clearFirst = true;
        return plan;
    case Command::Set: {
        // As SetValue does for one value: nothing to write when the values are in force.
        CSpiValueList wanted;
        for (const std::string& value : values)
            wanted.Append(value);
        if (directive.forceWrite == 0 && directive.WinningValues().Equals(wanted))
            return std::nullopt;
        // One value goes through SetValue; several are cleared and appended. So set x A gives
        // setOne with A in appends, and set x A B gives clearFirst with A and B.
        plan.setOne = values.size() == 1;
        plan.clearFirst = !plan.setOne;
        plan.appends = values;
        return plan;
    }
    case Command::Append:
        // Onto the level's own values the new ones are appended; otherwise the level receives
        // what it would inherit followed by the new values, as a list commit writes it.
        if (!levels.levels[static_cast<std::size_t>(target)].given ||
            directive.winningLevel != target) {
            // If a lower level gives A and the target gives nothing, appending B clears the list
            // and writes A and B at the target, so A is not lost once the target is in force. If
            // the target already gives A and is in force, B alone is appended.
            plan.clearFirst = true;
            plan.appends = InheritedValues(levels, target);
        }
        // The parser demands at least one VALUE, so appends is not empty here; ReportRefusal
        // relies on that.
        plan.appends.insert(plan.appends.end(), values.begin(), values.end());
        return plan;
    // Listed to cover the whole enumeration; Write is not called for these two.
    case Command::Get:
    case Command::List:
        break;
    }
    return std::nullopt;
}

// 0 done; -1 refused, after the store reported it.
int RunPlan(CSpiProject& project, const WritePlan& plan) {
    // SetValue's own result is passed on, while the other operations stop at the first refusal.
    // Values appended before a refusal stay in the store in memory, but Write then returns without
    // saving.
    if (plan.setOne)
        return project.SetValue(plan.appends.front());
    if (plan.clearFirst && project.ClearValues() != SpiResult::Found)
        return SpiResult::Refused;
    for (const std::string& value : plan.appends)
        if (project.AppendValue(value) != SpiResult::Found)
            return SpiResult::Refused;
    return SpiResult::Found;
}

// The store's report of a refusal of the plan's first operation.
void ReportRefusal(CSpiProject& project, const WritePlan& plan) {
    // Tests the fields in the same order as RunPlan, so the report names the operation that would
    // have run first.
    if (plan.setOne)
        project.RefusalReport(RefusalKind::SetValue, &plan.appends.front());
    else if (plan.clearFirst)
        project.RefusalReport(RefusalKind::ClearValues, nullptr);
    else
        project.RefusalReport(RefusalKind::AppendValue, &plan.appends.front());
}

// --dry-run: the unified diff of each file the save would change; nothing is written.
int PreviewSave(LoadedLevels& loaded, std::ostream& out, std::ostream& err) {
    // Works from the same paths and the same record of what was read as the real save.
    const levelfiles::SavePlan plan =
        levelfiles::DescribeSave(loaded.context.project, loaded.paths, loaded.read);
    for (const levelfiles::FileSave& file : plan.files) {
        std::string error;
        // A file that would be new has no earlier text, so its diff starts from nothing, with
        // /dev/null as the old name, the usual way for a unified diff to show a created file.
        bool missing = false;
        const std::string before =
            file.created ? "" : levelfiles::ReadWholeFile(file.path, error, missing).value_or("");
        out << UnifiedDiff(before, file.text, file.created ? "/dev/null" : file.path, file.path);
    }
    // Comes after the diffs, so the files that could be planned are shown even when another has an
    // error; the exit status then says Failed.
    for (const levelfiles::LevelFileError& error : plan.errors)
        err << Program << ": cannot save: " << error.Message() << '\n';
    return plan.ok() ? ConfigExit::Done : ConfigExit::Failed;
}

int Write(LoadedLevels& loaded, const ConfigRequest& request, const DirectiveName& name,
          std::ostream& out, std::ostream& err) {
    CSpiProject& project = loaded.context.project;
    // Skips NAME. For unset and reset this is empty, as their argument count is exactly one.
    const std::vector<std::string> values(request.arguments.begin() + 1, request.arguments.end());
    // Nothing is in force to take away: no level is written.
    if (request.command == Command::Unset &&
        !DescribeDirective(project, name.program, name.directive, loaded.documents).IsSet()) {
        if (!request.extras.quiet)
            out << "nothing to save: " << name.program << "." << name.directive
                << " is not set at any level\n";
        // Counts as done, unlike a reset with nothing to remove, and returns before the store
        // gains a new program or directive.
        return ConfigExit::Done;
    }
    const int32_t target = request.userLevel ? LevelUser : LevelProject;
    // Asks about the target level alone, not whether the directive is set somewhere. A reset with
    // --user-level of a directive that only the project file gives ends here, because the user
    // file has no entry to take out.
    if (request.command == Command::Reset &&
        !DescribeDirective(project, name.program, name.directive, loaded.documents)
             .levels[static_cast<std::size_t>(target)]
             .given) {
        err << Program << ": " << project.LevelFileName(target) << " does not give " << name.program
            << "." << name.directive << "; nothing to reset\n";
        return ConfigExit::NotGiven;
    }
    // The host builds the programs; a write into a program no level names starts one.
    if (project.SelectProgram(name.program) != SpiResult::Found) {
        StoreBuilder(project).Program(name.program, LevelProject);
        // The builder adds the program, but the selection is a separate step: without it the
        // directive below would not be looked up in the new program.
        project.SelectProgram(name.program);
    }
    // Ensures that there is a current directive for the reference taken next, also when no level
    // gives this name yet.
    project.FindOrCreateDirective(name.directive);
    CSpiDirective& directive = *project.currentDirective;
    // Taken before winningLevel is changed below, because PlanWrites must see what the levels gave
    // when they were loaded.
    const DirectiveLevels levels =
        DescribeDirective(*project.currentProgram, directive, loaded.documents);

    // The store writes at the level the values are in force at; for the length of the writes
    // the directive is in force at the level asked for, so that the store applies that level's
    // lock rules. A project-level write from a winning level 0 or 1 needs no help: the store
    // moves the directive to the project level itself.
    const int32_t original = directive.winningLevel;
    // TargetLevel is where the store would write by itself. When that is not the level asked for,
    // winningLevel is moved for the length of the writes, and the early exits below put the
    // original back.
    const bool moved = directive.TargetLevel() != target;
    if (moved)
        directive.winningLevel = target;

    // Must follow the move, because the plan compares the wanted values with those at the
    // directive's winning level.
    const std::optional<WritePlan> plan =
        PlanWrites(request.command, directive, levels, target, values);
    if (!plan) {
        directive.winningLevel = original;
        if (!request.extras.quiet)
            out << "nothing to save: " << levels.program << "." << levels.directive
                << " already holds these values\n";
        return ConfigExit::Done;
    }

    // With no one to see a box, the refusal text goes to standard error.
    const RefusalPresenter previous =
        SetRefusalPresenter([&err](const RefusalBox& box) { err << box.text << '\n'; });
    int result = SpiResult::Found;
    int32_t lockAt = -1;
    // A moved directive has its lock queried first, so that a refusal is reported from its
    // original state. One that was not moved meets the lock inside RunPlan, where the store makes
    // the report itself.
    if (moved && directive.QueryLock(target, lockAt) == SpiResult::Locked) {
        // Refused before anything moved: the report shows the directive as it is in force.
        directive.winningLevel = original;
        ReportRefusal(project, *plan);
        result = SpiResult::Refused;
    } else {
        result = RunPlan(project, *plan);
    }
    // The presenter set above holds a reference to err, so it is replaced as soon as the store
    // operations are over and does not outlast this call.
    SetRefusalPresenter(previous);

    if (result != SpiResult::Found) {
        // RunPlan may have been refused with the directive still moved; RefusalReason below should
        // see it at the level where it was in force.
        directive.winningLevel = original;
        // Leaves GLOBAL out, in line with how a NAME may be typed: merge_ppt for a GLOBAL
        // directive, PROGRAM.directive for others.
        const std::string shown = EqualsNoCase(levels.program, kGlobalProgram)
                                      ? levels.directive
                                      : levels.program + "." + levels.directive;
        // An empty reason prints nothing more; the store's own refusal text has already gone to
        // err.
        if (const std::string reason = RefusalReason(project, directive, shown, target);
            !reason.empty())
            err << Program << ": " << reason << '\n';
        return ConfigExit::Refused;
    }
    // In the store the target level now holds an empty list, just as after unset. The flag makes
    // the difference: the save takes the entry out instead of writing an empty one. It is set
    // before the preview too, so --dry-run shows the removal.
    if (plan->remove)
        directive.hostFlags[static_cast<std::size_t>(target)] = 1;
    // The write was made below a user-level value that was in force. If user gives A and the
    // project is set to B, the project file receives B but get still prints A, so the user level
    // is put back in force and the note says why.
    if (original == LevelUser && target == LevelProject) {
        directive.winningLevel = LevelUser;
        err << Program << ": note: " << project.LevelFileName(LevelUser) << " gives "
            << levels.program << "." << levels.directive << "; its values stay in force\n";
    }

    // Branches off only after the plan has run, so a preview meets the same lock rules and
    // refusals as a real write.
    if (request.extras.dryRun)
        return PreviewSave(loaded, out, err);
    levelfiles::SaveResult saved = levelfiles::SaveLevelFiles(project, loaded.paths, loaded.read);
    for (const levelfiles::FileSave& file : saved.saved) {
        // Drops the "saved" lines only; warnings and errors below are still printed.
        if (request.extras.quiet)
            break;
        out << "saved " << file.path << (file.created ? " (new file)" : "") << ":";
        // The kinds run parallel to the writes by index; a write without a matching kind gets
        // empty brackets.
        for (std::size_t i = 0; i < file.writes.size(); ++i)
            out << (i ? ", " : " ") << file.writes[i].section << "." << file.writes[i].directive
                << " (" << (i < file.kinds.size() ? levelfiles::WriteKindName(file.kinds[i]) : "")
                << ")";
        out << '\n';
    }
    for (const levelfiles::LevelFileError& warning : saved.warnings)
        err << Program << ": warning: " << warning.Message() << '\n';
    if (saved.ok())
        return ConfigExit::Done;
    // One busy error is enough for the Busy status, even beside errors of another sort, so the
    // caller learns that a retry may help.
    bool busy = false;
    for (const levelfiles::LevelFileError& error : saved.errors) {
        err << Program << ": cannot save: " << error.Message() << '\n';
        busy = busy || error.busy;
    }
    // The save found that a directive was changed by another program after it was read, so the
    // advice is to run again, which starts from the new contents.
    if (!saved.conflicts.empty())
        err << Program << ": the other change is kept; run the command again to change the file "
            << "as it is now\n";
    return busy ? ConfigExit::Busy : ConfigExit::Failed;
}

int RunConfig(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ConfigRequest request;
    if (auto error = ParseRequest(args, request)) {
        err << Program << " config: " << *error << "\nTry '" << Program << " config --help'.\n";
        return ConfigExit::Failed;
    }
    // Must come before the arguments are touched: with help asked for, the count check was skipped
    // and the list may be empty.
    if (request.help) {
        out << ConfigUsage(Program);
        return ConfigExit::Done;
    }
    // Stays empty for list, whose argument is a pattern and not a name. The other commands may
    // dereference it below, because a name that does not parse returns here.
    std::optional<DirectiveName> name;
    if (request.command != Command::List) {
        name = ParseName(request.arguments.front());
        if (!name) {
            err << Program << " config: '" << request.arguments.front()
                << "' is no directive name: give directive or PROGRAM.directive\n";
            return ConfigExit::Failed;
        }
    }
    // Done before LoadLevels, so a refused name or value neither waits for a lock nor takes one.
    // The values are looked at only when the name has passed, and only for the two commands that
    // bring any.
    if (IsWriting(request.command)) {
        const std::vector<std::string> values(request.arguments.begin() + 1,
                                              request.arguments.end());
        std::optional<std::string> refused = CheckWriteName(name->program, name->directive);
        if (!refused && (request.command == Command::Set || request.command == Command::Append))
            refused = CheckOptionValues(name->program, name->directive,
                                        request.command == Command::Append, values);
        if (refused) {
            err << Program << " config: " << *refused << '\n';
            return ConfigExit::Failed;
        }
    }

    // Lives until this function returns, so the lock it holds covers both the reading and the save
    // made in Write.
    LoadedLevels loaded;
    std::optional<int32_t> writeLevel;
    // Has to be the same choice as the target in Write; otherwise the file that is locked would
    // not be the one that is saved.
    if (IsWriting(request.command))
        writeLevel = request.userLevel ? LevelUser : LevelProject;
    if (auto error = LoadLevels(request.levels, loaded, writeLevel)) {
        err << Program << ": " << *error << '\n';
        return loaded.busy ? ConfigExit::Busy : ConfigExit::Failed;
    }
    // Warnings do not stop the command and leave the exit status alone. They go to err, so output
    // read by a script stays free of them.
    for (const levelfiles::LevelFileError& warning : loaded.warnings)
        err << Program << ": warning: " << warning.Message() << '\n';
    switch (request.command) {
    case Command::Get:
        return Get(loaded, request, *name, out, err);
    case Command::List:
        return List(loaded, request, out);
    case Command::Set:
    case Command::Append:
    case Command::Unset:
    case Command::Reset:
        return Write(loaded, request, *name, out, err);
    }
    // No Command value gets here, since each one returns inside the switch; it gives the function
    // a result on the remaining path.
    return ConfigExit::Failed;
}

} // namespace

// Turns running out of memory into a message and an exit status; other exceptions pass through to
// the caller. By the time the handler runs, the locals of RunConfig are destroyed, including the
// loaded levels and their lock.
int RunConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        return RunConfig(args, out, err);
    } catch (const std::bad_alloc&) {
        // Loading and saving hold whole files; a save in progress leaves the old file.
        err << Program << ": out of memory while reading or saving the level files\n";
        return ConfigExit::Failed;
    }
}

// Puts the given program name into the usage line and each example, and takes the level options
// from LevelOptionsUsage. The rest is fixed text, so a change to the command table, the options,
// the name rules or the exit statuses has to be made here as well.
std::string ConfigUsage(const std::string& program) {
    return "Usage: " + program +
           " config [LEVEL OPTIONS] COMMAND [OPTIONS] [NAME [VALUE...]]\n"
           "Reads and changes the project's settings without a window (no display needed).\n"
           "\n"
           "Level options, as for the window:\n" +
           LevelOptionsUsage() +
           "\n"
           "Commands:\n"
           "  get NAME             the values in force, one a line\n"
           "  list [PATTERN]       every directive of every program that a level sets:\n"
           "                       PROGRAM.directive = [\"value\", ...]; with PATTERN (shell\n"
           "                       wildcards, letter case ignored) only the names it matches\n"
           "                       (PROGRAM.directive, or a directive of GLOBAL without a dot)\n"
           "  set NAME VALUE...    make the VALUEs the directive's values\n"
           "  append NAME VALUE... add the VALUEs after the level's values (or, when the\n"
           "                       level does not give NAME, after those it inherits)\n"
           "  unset NAME           leave the directive without values at the level: the\n"
           "                       file then holds NAME = [], an empty list in force\n"
           "  reset NAME           take the directive out of the level's file (its lines and\n"
           "                       the comment lines directly above them), so that the level\n"
           "                       below is in force again\n"
           "\n"
           "Options of the commands:\n"
           "  --json               get, list: JSON, with each directive's program, values,\n"
           "                       winning level, its level file, that file's path, whether\n"
           "                       the project and user levels take writes (\"writable\") and\n"
           "                       the level files that close them (\"closed_by\"), and the\n"
           "                       levels whose values the locks ignore (\"ignored\")\n"
           "  --show-origin        get, list: each line begins with the level file of its\n"
           "                       values and a tab\n"
           "  -z, --null           get, list: end each value with a NUL instead of a line\n"
           "                       break; list gives NAME, a line break and a VALUE per record\n"
           "                       (NAME alone when there is none), the origin a record of its\n"
           "                       own before each\n"
           "  --default VALUE      get: VALUE when no level sets NAME (exit 0)\n"
           "  --user-level         set, append, unset, reset: write at the user level\n"
           "                       (user.cpm) instead of the project level (NAME.cpm)\n"
           "  --dry-run            set, append, unset, reset: print the unified diff of each\n"
           "                       file that would change; write nothing\n"
           "  -q, --quiet          set, append, unset, reset: no \"saved\" or \"nothing to\n"
           "                       save\" line\n"
           "  -h, --help           show this text (anywhere but after a write's NAME)\n"
           "  --                   ends the options; after NAME nothing is an option\n"
           "\n"
           "NAME is a directive of program GLOBAL, or PROGRAM.directive; letter case is\n"
           "ignored. GLOBAL takes only the directives the settings page reads: ppt,\n"
           "exclude_ppt, include_ppt, use_library_ppt, merge_ppt and\n"
           "match_case_sensitive_ptf; its three options take one value, ON or OFF (any\n"
           "letter case). Other programs take any name. Values are taken exactly as given,\n"
           "$ references included.\n"
           "\n"
           "Writes follow the store's lock rules, as the settings page does: \"lock\" at the\n"
           "installation or site level refuses a project-level write; a user-level write\n"
           "also needs \"allow_user_cpm\" at the installation or site level and no \"lock\"\n"
           "below the user level. A refused write prints the refusal text and a line that\n"
           "says why on stderr, and appends its block to $TMPDIR/cpm.log. The changed level\n"
           "file is saved as the window saves it: only the changed directive rewritten,\n"
           "atomically. A write locks the level file's directory before it reads the files\n"
           "and until it has saved, so writes started together take turns; one waits up to\n"
           "5 s for another program's save (PROJECT_SETUP_LOCK_WAIT_MS sets the wait in\n"
           "milliseconds).\n"
           "\n"
           "Exit status:\n"
           "  0  done\n"
           "  1  refused by the lock rules\n"
           "  2  a usage error, a name or value refused, or a level file that cannot be read\n"
           "     or saved\n"
           "  3  get of a directive that no level sets (without --default)\n"
           "  4  another program kept the level file locked for the whole wait (try again)\n"
           "  5  reset of a directive that the level's file does not give\n"
           "  6  standard output is closed or cannot be written (after a write, the file may\n"
           "     be saved)\n"
           "\n"
           "Examples:\n"
           "  " +
           program +
           " config --project board --site site get merge_ppt\n"
           "  " +
           program +
           " config --project board list --show-origin '*_ppt'\n"
           "  " +
           program +
           " config --project board set --dry-run exclude_ppt OLD_RESISTORS 'My Parts'\n"
           "  " +
           program + " config --project board reset --user-level use_library_ppt\n";
}
