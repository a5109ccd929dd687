#include "origin_query.h"

#include "lock_query.h"
#include "project.h"

int32_t QueryValueOrigin(const CSpiProject& project, std::string_view program,
                         std::string_view directive) {
    const CSpiProgram* section = PeekProgram(project, program);
    if (section == nullptr)
        return -1;
    const CSpiDirective* found = PeekDirective(*section, directive);
    if (found == nullptr)
        return -1;
    for (int32_t level = 0; level < LevelCount; ++level)
        if (!found->Values(level).IsEmpty())
            return found->winningLevel;
    // Control words alone give no values; an empty list at any other level than the default one
    // was given by that level's file.
    return found->winningLevel == section->defaultLevel ? -1 : found->winningLevel;
}
