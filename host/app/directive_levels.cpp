#include "host/app/directive_levels.h"

#include "store/text.h"

#include <new>

bool DirectiveLevels::IsSet() const {
    for (const LevelCell& cell : levels)
        if (cell.given && !cell.ignored)
            return true;
    return false;
}

LevelDocuments ReadLevelDocuments(const levelfiles::LevelPaths& paths) {
    LevelDocuments result;
    for (int32_t level = 0; level < LevelCount; ++level) {
        const std::string path = paths.FilePath(level);
        if (path.empty())
            continue;
        // Also read from the window's menus, where an exception would end the program.
        try {
            std::string error;
            bool missing = false;
            const std::optional<std::string> text = levelfiles::ReadWholeFile(path, error, missing);
            if (!text) {
                if (!missing)
                    result.errors.push_back({path, 0, 0, error});
                continue;
            }
            levelfiles::LevelReadResult read = levelfiles::ReadLevelText(*text, path);
            if (read.ok())
                result.documents[static_cast<std::size_t>(level)] = std::move(read.document);
            else
                result.errors.push_back(std::move(*read.error));
        } catch (const std::bad_alloc&) {
            result.errors.push_back({path, 0, 0, "out of memory while reading it"});
        }
    }
    return result;
}

DirectiveLevels DescribeDirective(const CSpiProgram& program, const CSpiDirective& directive,
                                  const LevelDocuments& documents) {
    DirectiveLevels result;
    result.program = program.name;
    result.directive = directive.name;
    result.inStore = true;
    result.winningLevel = directive.winningLevel;
    for (int32_t level = 0; level < LevelCount; ++level) {
        LevelCell& cell = result.levels[static_cast<std::size_t>(level)];
        cell.values = directive.Values(level).Values();
        cell.controls = directive.Controls(level).Values();
        const levelfiles::LevelEntry* entry =
            documents.documents[static_cast<std::size_t>(level)].Find(program.name, directive.name);
        // The loader leaves a directive that no file gives values for in force at the project
        // level; any other winning level was read from a file (or written at the user level).
        const bool wins = level == directive.winningLevel && level != LevelProject;
        const bool written = (level == LevelProject && directive.changedProject) ||
                             (level == LevelUser && directive.changedUser);
        cell.given = !cell.values.empty() || wins || written || (entry && entry->definesValues);
        // The loader leaves the values of a locked level out of the store; the file still has
        // them.
        int32_t lockLevel = -1;
        if (entry && entry->definesValues && !written &&
            directive.QueryLock(level, lockLevel) == SpiResult::Locked) {
            cell.ignored = true;
            cell.lockLevel = lockLevel;
            cell.values = entry->values;
        }
    }
    return result;
}

DirectiveLevels DescribeDirective(const CSpiProject& project, const std::string& program,
                                  const std::string& directive, const LevelDocuments& documents) {
    for (const auto& section : *project.programList) {
        if (!EqualsNoCase(section->name, program))
            continue;
        for (const auto& entry : *section->directiveList)
            if (EqualsNoCase(entry->name, directive))
                return DescribeDirective(*section, *entry, documents);
        break;
    }
    DirectiveLevels missing;
    missing.program = program;
    missing.directive = directive;
    return missing;
}
