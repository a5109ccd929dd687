#include "level_files.h"

#include "level_toml.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <algorithm>
#include <array>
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

// Reads and checks one level file into `file`; a refusal or a warning goes to `result`.
void LoadFile(const std::string& path, LoadedFile& file, LoadResult& result) {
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
            LoadFile(path, file, result);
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
    for (const int32_t level : {int32_t{LevelInstall}, int32_t{LevelSite}})
        result.loaded.files[static_cast<std::size_t>(level)] = {};
    project.programList = std::move(built.programList);
    project.currentProgram = nullptr;
    project.currentDirective = nullptr;
    project.projectFileName = built.projectFileName;
    return result;
}

namespace {

// Drops the writes whose directive another program changed in the file since `loaded` read it,
// with an error for each. A directive that now holds what this save writes is no conflict.
void RefuseConflicts(FileSave& file, const LoadedFile& loaded, std::string_view text,
                     const detail::CheckedLevel& now, std::vector<LevelFileError>& errors) {
    std::vector<DirectiveWrite> kept;
    for (DirectiveWrite& write : file.writes) {
        std::optional<detail::ValueSource> before;
        if (loaded.existed)
            before = detail::FindValueSource(*loaded.layout, loaded.text, write.section,
                                             write.directive);
        const std::optional<detail::ValueSource> after =
            detail::FindValueSource(now, text, write.section, write.directive);
        const bool same =
            before.has_value() == after.has_value() && (!before || before->text == after->text);
        const LevelEntry* entry = now.document.Find(write.section, write.directive);
        if (same || (entry && entry->definesValues && entry->values == write.Values())) {
            kept.push_back(std::move(write));
            continue;
        }
        const std::string what = after ? "changed" : "removed";
        LevelFileError error{file.path, after ? after->line : 0, after ? after->column : 0,
                             "directive '" + write.directive + "' in [" + write.section + "] was " +
                                 what +
                                 " in this file by another program since it was loaded; "
                                 "your change to it was not saved. Reload to see the other "
                                 "change, or save again to write yours over it"};
        if (!before)
            error.what = "directive '" + write.directive + "' in [" + write.section +
                         "] was added to this file by another program since it was loaded; "
                         "your change to it was not saved. Reload to see the other change, "
                         "or save again to write yours over it";
        error.conflict = true;
        errors.push_back(std::move(error));
    }
    file.writes = std::move(kept);
}

// A file's new layout still to be made from the layout its edit was checked against.
struct PendingLayout {
    std::shared_ptr<detail::CheckedLevel> base; // null: the plan has the layout already
    detail::LayoutMoves moves;
};

// `seen`, when given, receives the files in which conflicts were found, as they are on disk;
// `pending`, when given, one PendingLayout per planned file, whose layouts are left to make.
SavePlan Describe(const CSpiProject& project, const LevelPaths& paths, const LoadedLevels* loaded,
                  std::vector<std::pair<int32_t, LoadedFile>>* seen = nullptr,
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
        if (before && !unchanged) {
            const std::size_t errors = plan.errors.size();
            RefuseConflicts(file, *before, now, *layout, plan.errors);
            if (seen && plan.errors.size() > errors)
                seen->emplace_back(level,
                                   LoadedFile{true, !missing, identity, std::string(now), layout});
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

SaveResult Save(CSpiProject& project, const LevelPaths& paths, LoadedLevels* loaded,
                const FileOps& ops) {
    std::vector<std::pair<int32_t, LoadedFile>> seen;
    std::vector<PendingLayout> pending;
    SavePlan plan = Describe(project, paths, loaded, &seen, &pending);
    SaveResult result;
    result.errors = std::move(plan.errors);
    // A conflict reported once is known: saving again writes over the other change, unless the
    // file changes again meanwhile.
    if (loaded) {
        for (auto& [level, file] : seen)
            loaded->files[static_cast<std::size_t>(level)] = std::move(file);
    }
    for (std::size_t index = 0; index < plan.files.size(); ++index) {
        FileSave& file = plan.files[index];
        FileIdentity written;
        if (auto error = WriteFileAtomically(file.path, file.text, ops, &written)) {
            result.errors.push_back({file.path, 0, 0, std::move(*error)});
            continue;
        }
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
        }
        // The result outlives this call; the store's values may not stay as they are.
        for (DirectiveWrite& write : file.writes)
            write.borrowed = nullptr;
        result.saved.push_back(std::move(file));
    }
    return result;
}

} // namespace

SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths) {
    return Describe(project, paths, nullptr);
}

SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths,
                      const LoadedLevels& loaded) {
    return Describe(project, paths, &loaded);
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, const FileOps& ops) {
    return Save(project, paths, nullptr, ops);
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          const FileOps& ops) {
    return Save(project, paths, &loaded, ops);
}

} // namespace levelfiles
