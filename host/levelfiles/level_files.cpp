#include "level_files.h"

#include "store/store_builder.h"

#include <array>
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

    std::array<LevelDocument, LevelCount> documents;
    for (int32_t level = 0; level < LevelCount; ++level) {
        const std::string path = paths.FilePath(level);
        if (path.empty())
            continue;
        std::string error;
        bool missing = false;
        const std::optional<std::string> text = ReadWholeFile(path, error, missing);
        if (!text) {
            if (!missing)
                result.errors.push_back({path, 0, 0, error});
            continue;
        }
        LevelReadResult read = ReadLevelText(*text, path);
        if (!read.ok())
            result.errors.push_back(std::move(*read.error));
        else
            documents[level] = std::move(read.document);
    }
    if (!result.ok())
        return result;

    // Built aside, so that a failure above leaves the caller's store as it was.
    CSpiProject built;
    StoreBuilder store(built);
    for (int32_t level = 0; level < LevelCount; ++level) {
        for (const LevelSection& section : documents[level].sections) {
            ProgramBuilder program = store.Program(section.name, LevelProject);
            for (const LevelEntry& entry : section.entries) {
                // Levels are read upwards, so the last level that gives values wins.
                DirectiveBuilder directive = program.Directive(entry.name, LevelProject);
                if (entry.definesValues)
                    directive.Values(level, entry.values).Winning(level);
                if (entry.hasControls)
                    directive.Controls(level, entry.controls);
            }
        }
    }
    project.programList = std::move(built.programList);
    project.currentProgram = nullptr;
    project.currentDirective = nullptr;
    project.projectFileName = paths.projectName.empty() ? "" : paths.ProjectFileName();
    return result;
}

SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths) {
    SavePlan plan;
    for (const int32_t level : {int32_t{LevelProject}, int32_t{LevelUser}}) {
        FileSave file;
        file.level = level;
        for (const auto& program : *project.programList) {
            for (const auto& directive : *program->directiveList) {
                const bool marked =
                    level == LevelProject ? directive->changedProject : directive->changedUser;
                if (marked)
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
        std::string error;
        bool missing = false;
        std::optional<std::string> text = ReadWholeFile(file.path, error, missing);
        if (!text && !missing) {
            plan.errors.push_back({file.path, 0, 0, error});
            continue;
        }
        file.created = missing;
        EditResult edit = EditLevelText(text.value_or(""), file.path, file.writes);
        if (!edit.ok()) {
            plan.errors.push_back(std::move(*edit.error));
            continue;
        }
        file.text = std::move(edit.text);
        file.kinds = std::move(edit.kinds);
        plan.files.push_back(std::move(file));
    }
    return plan;
}

SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, const FileOps& ops) {
    SavePlan plan = DescribeSave(project, paths);
    SaveResult result;
    result.errors = std::move(plan.errors);
    for (FileSave& file : plan.files) {
        if (auto error = WriteFileAtomically(file.path, file.text, ops)) {
            result.errors.push_back({file.path, 0, 0, std::move(*error)});
            continue;
        }
        for (const auto& program : *project.programList) {
            for (const auto& directive : *program->directiveList) {
                if (file.level == LevelProject)
                    directive->changedProject = 0;
                else
                    directive->changedUser = 0;
            }
        }
        result.saved.push_back(std::move(file));
    }
    return result;
}

} // namespace levelfiles
