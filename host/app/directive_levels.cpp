#include "host/app/directive_levels.h"

#include "store/text.h"

#include <new>

bool DirectiveLevels::IsSet() const {
    for (const LevelCell& cell : levels)
        if (cell.given && !cell.ignored)
            return true;
    return false;
}

namespace {
// Names hold no NUL (the reader refuses one), so it can join them.
std::string Key(std::string_view section, std::string_view directive) {
    std::string key = ToLowerAscii(section);
    key += '\0';
    key += ToLowerAscii(directive);
    return key;
}
} // namespace

void LevelDocuments::Index() {
    for (std::size_t level = 0; level < documents.size(); ++level) {
        index_[level].clear();
        const auto& sections = documents[level].sections;
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t e = 0; e < sections[s].entries.size(); ++e)
                index_[level].try_emplace(Key(sections[s].name, sections[s].entries[e].name), s, e);
    }
}

const levelfiles::LevelEntry* LevelDocuments::Find(int32_t level, std::string_view section,
                                                   std::string_view directive) const {
    const auto at = static_cast<std::size_t>(level);
    const auto found = index_[at].find(Key(section, directive));
    if (found == index_[at].end())
        return nullptr;
    return &documents[at].sections[found->second.first].entries[found->second.second];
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
    result.Index();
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
        const levelfiles::LevelEntry* entry = documents.Find(level, program.name, directive.name);
        // The loader leaves a directive that no file gives values for in force at the project
        // level; any other winning level was read from a file (or written at the user level).
        const bool wins = level == directive.winningLevel && level != LevelProject;
        const bool written = (level == LevelProject && directive.changedProject) ||
                             (level == LevelUser && directive.changedUser);
        // A removal waiting for the save (a revert, a reset) takes the level out already.
        const bool leaving = directive.hostFlags[static_cast<std::size_t>(level)] != 0;
        cell.given = !leaving &&
                     (!cell.values.empty() || wins || written || (entry && entry->definesValues));
        // The loader leaves the values of a locked level out of the store; the file still has
        // them.
        int32_t lockLevel = -1;
        if (!leaving && entry && entry->definesValues && !written &&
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
