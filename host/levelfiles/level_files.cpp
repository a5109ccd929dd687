#include "level_files.h"

#include "level_toml.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <utility>

namespace levelfiles {

namespace {

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// The project name becomes a file name in the project directory; it must not lead elsewhere.
bool IsFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<LevelFileError> CheckProjectName(const LevelPaths& paths) {
    if (paths.projectDir.empty() || IsFileName(paths.projectName))
        return std::nullopt;
    return LevelFileError{paths.projectDir, 0, 0,
                          "the project name '" + paths.projectName +
                              "' cannot name a file in the project directory"};
}

// Reads and checks one level file into `file`; a refusal or a warning goes to `result`. A file
// that saves may write (`saved`) also keeps where its lists' entries stand, for the first save.
void LoadFile(const std::string& path, bool saved, LoadedFile& file, LoadResult& result) {
    std::string error;
    bool missing = false;
    std::optional<std::string> text = ReadWholeFile(path, error, missing, &file.identity);
    if (!text) {
        if (!missing) {
            result.errors.push_back({path, 0, 0, error});
        } else {
            file.seen = true;
            if (auto target = MissingLinkTarget(path))
                result.warnings.push_back(
                    {path, 0, 0,
                     "a symbolic link to " + *target +
                         ", which does not exist; the level is empty until a save creates "
                         "it"});
        }
        return;
    }
    std::shared_ptr<detail::CheckedLevel> checked = detail::ParseAndCheck(*text, path);
    if (checked->error) {
        result.errors.push_back(std::move(*checked->error));
        return;
    }
    for (LevelFileError& warning : checked->warnings)
        result.warnings.push_back(std::move(warning));
    checked->warnings.clear();
    if (file.identity.links > 1)
        result.warnings.push_back(
            {path, 0, 0,
             "has " + std::to_string(file.identity.links) +
                 " hard links; saving writes a new file in its place, so the other links "
                 "keep the old text"});
    if (saved)
        checked->layout.KeepListEntries(*text, checked->document);
    file.seen = true;
    file.existed = true;
    file.text = std::move(*text);
    file.layout = std::move(checked);
}

} // namespace

std::string LevelPaths::ProjectFileName() const {
    return projectName + ".cpm";
}

std::string LevelPaths::FilePath(int32_t level) const {
    switch (level) {
    case LevelInstall:
        return installDir.empty() ? "" : Join(installDir, "zel.cpm");
    case LevelSite:
        return siteDir.empty() ? "" : Join(siteDir, "site.cpm");
    case LevelProject:
        return projectDir.empty() || !IsFileName(projectName) ? ""
                                                              : Join(projectDir, ProjectFileName());
    case LevelUser:
        return userDir.empty() ? "" : Join(userDir, "user.cpm");
    default:
        return "";
    }
}

LoadResult LoadLevelFiles(SetupContext& context, const LevelPaths& paths) {
    return LoadLevelFiles(context.project, paths);
}

LoadResult LoadLevelFiles(CSpiProject& project, const LevelPaths& paths) {
    LoadResult result;
    if (auto error = CheckProjectName(paths))
        result.errors.push_back(std::move(*error));

    for (int32_t level = 0; level < LevelCount; ++level) {
        const std::string path = paths.FilePath(level);
        if (path.empty())
            continue;
        LoadedFile& file = result.loaded.files[static_cast<std::size_t>(level)];
        // A file under the size cap can still hold more than the memory left; that is this
        // file's error, not the end of the program.
        try {
            LoadFile(path, level == LevelProject || level == LevelUser, file, result);
        } catch (const std::bad_alloc&) {
            const off_t size = file.identity.size;
            file = {};
            result.errors.push_back(
                {path, 0, 0,
                 "out of memory while reading it (" + std::to_string(size) + " bytes)"});
        }
    }
    if (!result.ok()) {
        result.loaded = {};
        return result;
    }

    // Built aside, so that a failure above leaves the caller's store as it was.
    CSpiProject built;
    built.projectFileName = paths.projectName.empty() ? "" : paths.ProjectFileName();
    StoreBuilder store(built);
    // Every level's control words are in place before any values are taken, since a level's
    // values count only where the lock rules would let that level be written.
    struct Given {
        CSpiDirective* directive;
        int32_t level;
        const LevelEntry* entry;
    };
    std::vector<Given> given;
    for (int32_t level = 0; level < LevelCount; ++level) {
        const LoadedFile& file = result.loaded.files[static_cast<std::size_t>(level)];
        if (!file.layout)
            continue;
        for (const LevelSection& section : file.layout->document.sections) {
            ProgramBuilder program = store.Program(section.name, LevelProject);
            for (const LevelEntry& entry : section.entries) {
                DirectiveBuilder directive = program.Directive(entry.name, LevelProject);
                if (entry.hasControls)
                    directive.Controls(level, entry.controls);
                if (entry.definesValues)
                    given.push_back({&directive.Get(), level, &entry});
            }
        }
    }
    // In level order, so the highest level still allowed wins. An ignored value stays in its
    // file (a save rewrites only changed directives) but not in the store, whose readers take
    // the winning level's values; the Levels view reads it from the file.
    for (const Given& item : given) {
        int32_t lockLevel = -1;
        if (item.directive->QueryLock(item.level, lockLevel) == SpiResult::Free) {
            DirectiveBuilder(*item.directive)
                .Values(item.level, item.entry->values)
                .Winning(item.level);
            // The store alone cannot tell "ppt = []" from a file that does not name the
            // directive: the host word keeps a bit per level whose file gives values in force.
            item.directive->hostWord |= 1 << item.level;
            continue;
        }
        const std::string why = lockLevel >= 0
                                    ? built.LevelFileName(lockLevel) + " locks it"
                                    : "user.cpm values count only where zel.cpm or site.cpm gives "
                                      "allow_user_cpm";
        result.warnings.push_back({paths.FilePath(item.level), item.entry->valuesLine,
                                   item.entry->valuesColumn,
                                   item.entry->name + " is ignored: " + why});
    }
    // Only the levels a save writes need what was read.
    for (const int32_t level : {int32_t{LevelInstall}, int32_t{LevelSite}}) {
        LoadedFile& file = result.loaded.files[static_cast<std::size_t>(level)];
        file.text = std::string();
        file.layout.reset();
    }
    project.programList = std::move(built.programList);
    project.currentProgram = nullptr;
    project.currentDirective = nullptr;
    project.projectFileName = built.projectFileName;
    return result;
}

namespace {

const DirectiveBaseline* FindBaseline(const LoadedFile& loaded, std::string_view section,
                                      std::string_view directive) {
    for (const DirectiveBaseline& baseline : loaded.baselines)
        if (EqualsNoCase(baseline.section, section) && EqualsNoCase(baseline.directive, directive))
            return &baseline;
    return nullptr;
}

// The text a save compares the directive in the file with: the baseline recorded for it, else
// what was loaded. nullopt: the file did not give its values.
std::optional<std::string_view> ExpectedText(const LoadedFile& loaded, std::string_view section,
                                             std::string_view directive) {
    if (const DirectiveBaseline* baseline = FindBaseline(loaded, section, directive))
        return baseline->text ? std::optional<std::string_view>(*baseline->text) : std::nullopt;
    if (!loaded.existed)
        return std::nullopt;
    const std::optional<detail::ValueSource> source =
        detail::FindValueSource(*loaded.layout, loaded.text, section, directive);
    return source ? std::optional<std::string_view>(source->text) : std::nullopt;
}

// Drops the writes whose directive another program changed in the file since `loaded` read it
// (or since the user chose on it), with an error and a conflict for each. A directive that now
// holds what this save writes is no conflict.
void RefuseConflicts(FileSave& file, const LoadedFile& loaded, std::string_view text,
                     const detail::CheckedLevel& now, std::vector<LevelFileError>& errors,
                     std::vector<Conflict>& conflicts) {
    std::vector<DirectiveWrite> kept;
    for (DirectiveWrite& write : file.writes) {
        const std::optional<std::string_view> before =
            ExpectedText(loaded, write.section, write.directive);
        const std::optional<detail::ValueSource> after =
            detail::FindValueSource(now, text, write.section, write.directive);
        const bool same =
            before.has_value() == after.has_value() && (!before || *before == after->text);
        const LevelEntry* entry = now.document.Find(write.section, write.directive);
        const bool givesValues = entry && entry->definesValues;
        const bool written =
            write.remove ? !givesValues : givesValues && entry->values == write.Values();
        if (same || written) {
            kept.push_back(std::move(write));
            continue;
        }
        const std::string what = !before ? "added to" : after ? "changed in" : "removed from";
        LevelFileError error{file.path, after ? after->line : 0, after ? after->column : 0,
                             "directive '" + write.directive + "' in [" + write.section + "] was " +
                                 what +
                                 " this file by another program since it was loaded; your "
                                 "change to it was not saved"};
        error.conflict = true;
        errors.push_back(std::move(error));
        Conflict conflict;
        conflict.level = file.level;
        conflict.path = file.path;
        conflict.section = write.section;
        conflict.directive = write.directive;
        conflict.removed = !after;
        if (givesValues)
            conflict.onDisk = entry->values;
        if (after)
            conflict.diskText = std::string(after->text);
        conflict.mine = write.Values();
        conflict.mineRemoved = write.remove;
        conflicts.push_back(std::move(conflict));
    }
    file.writes = std::move(kept);
}

// A file's new layout still to be made from the layout its edit was checked against.
struct PendingLayout {
    std::shared_ptr<detail::CheckedLevel> base; // null: the plan has the layout already
    detail::LayoutMoves moves;
};

// `pending`, when given, receives one PendingLayout per planned file, whose layouts are left to
// make.
SavePlan Describe(const CSpiProject& project, const LevelPaths& paths, const LoadedLevels* loaded,
                  std::vector<PendingLayout>* pending = nullptr) {
    SavePlan plan;
    for (const int32_t level : {int32_t{LevelProject}, int32_t{LevelUser}}) {
        FileSave file;
        file.level = level;
        for (const auto& program : *project.programList) {
            for (const auto& directive : *program->directiveList) {
                const bool marked =
                    level == LevelProject ? directive->changedProject : directive->changedUser;
                if (!marked)
                    continue;
                // A save uses the store's values where they are; a plan, which the caller
                // keeps, holds its own.
                if (pending)
                    file.writes.push_back(
                        {program->name, directive->name, {}, &directive->Values(level).Values()});
                else
                    file.writes.push_back(
                        {program->name, directive->name, directive->Values(level).Values()});
                file.writes.back().remove = directive->hostFlags[static_cast<std::size_t>(level)];
            }
        }
        if (file.writes.empty())
            continue;

        const char* levelName = level == LevelProject ? "project" : "user";
        if (level == LevelProject) {
            if (auto error = CheckProjectName(paths)) {
                plan.errors.push_back(std::move(*error));
                continue;
            }
        }
        file.path = paths.FilePath(level);
        if (file.path.empty()) {
            plan.errors.push_back({"", 0, 0,
                                   std::string("the ") + levelName +
                                       " level has changes but no directory to save them in"});
            continue;
        }
        const LoadedFile* before = nullptr;
        if (loaded && loaded->files[static_cast<std::size_t>(level)].seen)
            before = &loaded->files[static_cast<std::size_t>(level)];
        bool missing = false;
        FileIdentity identity;
        std::optional<std::string> text;
        bool unchanged = false;
        if (before && before->existed && FileUnchanged(file.path, before->identity, before->text)) {
            // Compared piece by piece: no second copy of a file that is what was read.
            unchanged = true;
            identity = before->identity;
        } else {
            std::string error;
            text = ReadWholeFile(file.path, error, missing, &identity);
            if (!text && !missing) {
                plan.errors.push_back({file.path, 0, 0, error});
                continue;
            }
            unchanged =
                before && before->existed == !missing &&
                (missing || (identity.SameVersion(before->identity) && *text == before->text));
        }
        file.created = missing;
        const std::string_view now = text                  ? std::string_view(*text)
                                     : unchanged && before ? std::string_view(before->text)
                                                           : std::string_view();
        // The parse kept from loading serves as long as the file is what was read.
        std::shared_ptr<detail::CheckedLevel> layout;
        if (unchanged && before->layout) {
            layout = before->layout;
        } else {
            std::unique_ptr<detail::CheckedLevel> parsed = detail::ParseAndCheck(now, file.path);
            if (parsed->error) {
                plan.errors.push_back(std::move(*parsed->error));
                continue;
            }
            layout = std::move(parsed);
        }
        // A file unchanged since it was read holds no other change, unless a directive is
        // compared with another text than the one read.
        if (before && (!unchanged || !before->baselines.empty())) {
            RefuseConflicts(file, *before, now, *layout, plan.errors, plan.conflicts);
            if (file.writes.empty())
                continue;
        }

        std::unique_ptr<detail::CheckedLevel> checked;
        detail::LayoutMoves moves;
        EditResult edit =
            detail::EditCheckedText(now, file.path, *layout, file.writes, &checked, &moves);
        if (!edit.ok()) {
            plan.errors.push_back(std::move(*edit.error));
            continue;
        }
        file.text = std::move(edit.text);
        file.kinds = std::move(edit.kinds);
        if (pending) {
            // The save moves the layout once the file is written, in place when it owns it.
            pending->push_back({moves.inPlace ? layout : nullptr, std::move(moves)});
            file.layout = std::move(checked);
        } else if (moves.inPlace) {
            auto moved = std::make_shared<detail::CheckedLevel>(*layout);
            detail::MoveLayout(*moved, moves, file.writes);
            file.layout = std::move(moved);
        } else {
            file.layout = std::move(checked);
        }
        plan.files.push_back(std::move(file));
    }
    return plan;
}

// The levels whose files a save writes: those with a change mark.
std::vector<int32_t> MarkedLevels(const CSpiProject& project) {
    bool projectMarked = false;
    bool userMarked = false;
    for (const auto& program : *project.programList) {
        for (const auto& directive : *program->directiveList) {
            projectMarked = projectMarked || directive->changedProject;
            userMarked = userMarked || directive->changedUser;
        }
    }
    std::vector<int32_t> levels;
    if (projectMarked)
        levels.push_back(LevelProject);
    if (userMarked)
        levels.push_back(LevelUser);
    return levels;
}

// Takes the save's locks and clears what killed saves left; false when a lock is not taken.
bool LockForSave(const CSpiProject& project, const LevelPaths& paths, LevelLocks& locks,
                 SaveResult& result) {
    locks = LockLevelFiles(paths, MarkedLevels(project));
    result.warnings = std::move(locks.warnings);
    if (!locks.ok()) {
        result.errors = std::move(locks.errors);
        return false;
    }
    for (const FileLock& lock : locks.held)
        for (std::string& failure : lock.RemoveLeftTemporaryFiles())
            result.warnings.push_back({lock.directory() + "/" + lock.name(), 0, 0, failure});
    return true;
}

SaveResult Save(CSpiProject& project, const LevelPaths& paths, LoadedLevels* loaded,
                OnConflict onConflict, const FileOps& ops) {
    SaveResult result;
    // Held from before the files are read again until after the last rename.
    LevelLocks locks;
    if (!LockForSave(project, paths, locks, result))
        return result;

    std::vector<PendingLayout> pending;
    SavePlan plan = Describe(project, paths, loaded, &pending);
    result.errors = std::move(plan.errors);
    result.conflicts = std::move(plan.conflicts);
    // Asked first, the user may still keep theirs instead of the rest of the changes.
    if (onConflict == OnConflict::SaveNothing && !result.conflicts.empty())
        return result;
    for (std::size_t index = 0; index < plan.files.size(); ++index) {
        FileSave& file = plan.files[index];
        // The directives refused here stay compared with what they were, not with the text
        // written, which holds the other change.
        std::vector<DirectiveBaseline> refused;
        if (loaded) {
            const LoadedFile& before = loaded->files[static_cast<std::size_t>(file.level)];
            for (const Conflict& conflict : result.conflicts) {
                if (conflict.level != file.level)
                    continue;
                const std::optional<std::string_view> text =
                    ExpectedText(before, conflict.section, conflict.directive);
                refused.push_back({conflict.section, conflict.directive,
                                   text ? std::optional<std::string>(*text) : std::nullopt});
            }
        }
        FileIdentity written;
        std::vector<std::string> warnings;
        if (auto error = WriteFileAtomically(file.path, file.text, ops, &written, &warnings)) {
            result.errors.push_back({file.path, 0, 0, std::move(*error)});
            continue;
        }
        for (std::string& warning : warnings)
            result.warnings.push_back({file.path, 0, 0, std::move(warning)});
        for (const auto& program : *project.programList) {
            for (const auto& directive : *program->directiveList) {
                const bool saved =
                    std::any_of(file.writes.begin(), file.writes.end(), [&](const auto& write) {
                        return EqualsNoCase(write.section, program->name) &&
                               EqualsNoCase(write.directive, directive->name);
                    });
                if (!saved)
                    continue;
                if (file.level == LevelProject)
                    directive->changedProject = 0;
                else
                    directive->changedUser = 0;
                directive->hostFlags[static_cast<std::size_t>(file.level)] = 0;
            }
        }
        LoadedFile* remembered =
            loaded ? &loaded->files[static_cast<std::size_t>(file.level)] : nullptr;
        if (PendingLayout& layout = pending[index]; layout.base) {
            // The layout of what was read, when nothing else holds it, becomes that of what was
            // written; else a copy does.
            std::shared_ptr<detail::CheckedLevel> base = std::move(layout.base);
            const bool shared = remembered ? remembered->layout != base || base.use_count() > 2
                                           : base.use_count() > 1;
            if (shared)
                base = std::make_shared<detail::CheckedLevel>(*base);
            detail::MoveLayout(*base, layout.moves, file.writes);
            file.layout = base;
        }
        if (remembered) {
            remembered->seen = true;
            remembered->existed = true;
            remembered->identity = written;
            remembered->text = std::move(file.text);
            file.text.clear();
            remembered->layout = file.layout;
            remembered->baselines = std::move(refused);
        }
        // The result outlives this call; the store's values may not stay as they are.
        for (DirectiveWrite& write : file.writes)
            write.borrowed = nullptr;
        result.saved.push_back(std::move(file));
    }
    return result;
}

} // namespace

LevelLocks LockLevelFiles(const LevelPaths& paths, const std::vector<int32_t>& levels,
                          std::chrono::milliseconds wait) {
    LevelLocks locks;
    // One order for every saver: the project file, then the user file.
    for (const int32_t level : {int32_t{LevelProject}, int32_t{LevelUser}}) {
        const std::string path = paths.FilePath(level);
        if (path.empty() || std::find(levels.begin(), levels.end(), level) == levels.end())
            continue;
        FileLock lock(path, wait);
        switch (lock.state()) {
        case FileLock::State::Held:
            locks.held.push_back(std::move(lock));
            break;
        case FileLock::State::Busy: {
            LevelFileError error{path, 0, 0, lock.error()};
            error.busy = true;
            locks.errors.push_back(std::move(error));
            locks.held.clear();
            return locks;
        }
        case FileLock::State::NoDirectory:
            break; // the save names the missing directory
        default:
            // No lock to be had here (a directory that cannot be opened or locked): the save
            // goes on and reports its own failure, if any.
            locks.warnings.push_back({path, 0, 0, lock.error()});
            break;
        }
    }
    return locks;
}

SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths) {
    return Describe(project, paths, nullptr);
}

SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths,
                      const LoadedLevels& loaded) {
    return Describe(project, paths, &loaded);
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, const FileOps& ops) {
    return Save(project, paths, nullptr, OnConflict::SaveTheRest, ops);
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          const FileOps& ops) {
    return Save(project, paths, &loaded, OnConflict::SaveTheRest, ops);
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          OnConflict onConflict, const FileOps& ops) {
    return Save(project, paths, &loaded, onConflict, ops);
}

const LevelEntry* FindLoadedEntry(const LoadedFile& file, std::string_view section,
                                  std::string_view directive) {
    return file.layout ? file.layout->document.Find(section, directive) : nullptr;
}

void ResolveConflict(LoadedLevels& loaded, const Conflict& conflict) {
    assert(conflict.level == LevelProject || conflict.level == LevelUser);
    LoadedFile& file = loaded.files[static_cast<std::size_t>(conflict.level)];
    std::optional<std::string> text;
    if (!conflict.removed)
        text = conflict.diskText;
    for (DirectiveBaseline& baseline : file.baselines) {
        if (EqualsNoCase(baseline.section, conflict.section) &&
            EqualsNoCase(baseline.directive, conflict.directive)) {
            baseline.text = std::move(text);
            return;
        }
    }
    file.baselines.push_back({conflict.section, conflict.directive, std::move(text)});
}

void TakeTheirs(CSpiProject& project, LoadedLevels& loaded, const Conflict& conflict) {
    ResolveConflict(loaded, conflict);
    for (const auto& program : *project.programList) {
        if (!EqualsNoCase(program->name, conflict.section))
            continue;
        for (const auto& directive : *program->directiveList) {
            if (!EqualsNoCase(directive->name, conflict.directive))
                continue;
            DirectiveBuilder(*directive).Values(conflict.level, conflict.onDisk);
            if (conflict.level == LevelProject)
                directive->changedProject = 0;
            else
                directive->changedUser = 0;
            directive->hostFlags[static_cast<std::size_t>(conflict.level)] = 0;
            if (!conflict.removed) {
                directive->winningLevel = std::max(directive->winningLevel, conflict.level);
            } else if (directive->winningLevel == conflict.level) {
                // The store does not tell an empty level from one no file gives: the highest
                // lower level holding values wins, as loading would choose among those.
                int32_t winning = LevelProject;
                for (int32_t level = conflict.level - 1; level >= LevelInstall; --level) {
                    if (directive->Values(level).Count() > 0) {
                        winning = level;
                        break;
                    }
                }
                directive->winningLevel = winning;
            }
            return;
        }
    }
}

} // namespace levelfiles
