#include "lock_query.h"

#include "project.h"
#include "text.h"

std::optional<DirectiveLock> QueryDirectiveLock(const CSpiProject& project,
                                                std::string_view program,
                                                std::string_view directive) {
    // Walking the lists here: FindByName would move their `current`.
    const CSpiProgram* found = nullptr;
    for (const auto& p : *project.programList) {
        if (EqualsNoCase(p->name, program)) {
            found = p.get();
            break;
        }
    }
    if (found == nullptr)
        return std::nullopt;
    for (const auto& d : *found->directiveList) {
        if (!EqualsNoCase(d->name, directive))
            continue;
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
