/*
 * Answers questions about a directive without touching the store: a program is found by walking
 * the project's list, then a directive by walking that program's. The lock query builds on both
 * walks, asking the directive itself when it exists and judging by the program's default level
 * when it does not.
 */
#include "lock_query.h"

#include "project.h"
#include "text.h"

namespace {
// Walking the list here: FindByName would move its `current`.
const CSpiDirective* PeekIn(const CSpiProgram& program, std::string_view directive) {
    for (const auto& d : *program.directiveList)
        if (EqualsNoCase(d->name, directive))
            return d.get();
    return nullptr;
}
} // namespace

const CSpiProgram* PeekProgram(const CSpiProject& project, std::string_view program) {
    for (const auto& p : *project.programList)
        if (EqualsNoCase(p->name, program))
            return p.get();
    return nullptr;
}

const CSpiDirective* PeekDirective(const CSpiProject& project, std::string_view program,
                                   std::string_view directive) {
    const CSpiProgram* found = PeekProgram(project, program);
    return found != nullptr ? PeekIn(*found, directive) : nullptr;
}

const CSpiDirective* PeekDirective(const CSpiProgram& program, std::string_view directive) {
    return PeekIn(program, directive);
}

std::optional<DirectiveLock> QueryDirectiveLock(const CSpiProject& project,
                                                std::string_view program,
                                                std::string_view directive) {
    const CSpiProgram* found = PeekProgram(project, program);
    if (found == nullptr)
        return std::nullopt;
    // The program is looked up separately because PeekDirective gives null both for a missing
    // program and for a missing directive, and only the first ends in nullopt.
    if (const CSpiDirective* d = PeekIn(*found, directive)) {
        DirectiveLock lock;
        lock.target = d->TargetLevel();
        lock.locked = d->QueryLock(lock.target, lock.level) == SpiResult::Locked;
        return lock;
    }
    // A directive made by the write has no control words: only a user level that nobody opened
    // refuses it.
    DirectiveLock lock;
    // Default level 3 gives target 3, locked, with level still -1; default 0, 1 or 2 gives target
    // 2, free.
    lock.target = found->defaultLevel == LevelUser ? LevelUser : LevelProject;
    lock.locked = lock.target == LevelUser;
    return lock;
}
