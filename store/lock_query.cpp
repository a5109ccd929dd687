#include "lock_query.h"

#include "project.h"
#include "text.h"

const CSpiProgram* PeekProgram(const CSpiProject& project, std::string_view program) {
    // Walking the lists here: FindByName would move their `current`.
    for (const auto& p : *project.programList)
        if (EqualsNoCase(p->name, program))
            return p.get();
    return nullptr;
}

const CSpiDirective* PeekDirective(const CSpiProject& project, std::string_view program,
                                   std::string_view directive) {
    const CSpiProgram* found = PeekProgram(project, program);
    if (found == nullptr)
        return nullptr;
    for (const auto& d : *found->directiveList)
        if (EqualsNoCase(d->name, directive))
            return d.get();
    return nullptr;
}

std::optional<DirectiveLock> QueryDirectiveLock(const CSpiProject& project,
                                                std::string_view program,
                                                std::string_view directive) {
    const CSpiProgram* found = PeekProgram(project, program);
    if (found == nullptr)
        return std::nullopt;
    if (const CSpiDirective* d = PeekDirective(project, program, directive)) {
        DirectiveLock lock;
        lock.target = d->TargetLevel();
        lock.locked = d->QueryLock(lock.target, lock.level) == SpiResult::Locked;
        return lock;
    }
    // A directive made by the write has no control words: only a user level that nobody opened
    // refuses it.
    DirectiveLock lock;
    lock.target = found->defaultLevel == LevelUser ? LevelUser : LevelProject;
    lock.locked = lock.target == LevelUser;
    return lock;
}
