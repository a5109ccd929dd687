/*
 * Tells whether a write to a directive would be refused, and words the reason for the user.
 * QueryDirectiveLock looks up the program and then its directive by name, taking the first match,
 * and LockToolTip turns the resulting lock into text. An unknown program gives no lock at all,
 * while an unknown directive still gets one, judged by the program's default level.
 */
#include "page/lock_state.h"

#include "store/project.h"
#include "store/text.h"

std::optional<DirectiveLock> QueryDirectiveLock(const CSpiProject& project,
                                                std::string_view program,
                                                std::string_view directive) {
    // Walking the lists ourselves: FindByName would move their `current`.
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
    // A default level other than the user level becomes the project level here, and such a lock is
    // free.
    lock.target = found->defaultLevel == LevelUser ? LevelUser : LevelProject;
    lock.locked = lock.target == LevelUser;
    return lock;
}

std::string LockToolTip(const CSpiProject& project, const DirectiveLock& lock) {
    if (!lock.locked)
        return {};
    // Level -1 names no locking file, so the text below names the user file and the two levels
    // that could open it.
    if (lock.level != -1)
        return "Locked by " + project.LevelFileName(lock.level) + ": changes here cannot be saved";
    return "Kept in " + project.LevelFileName(LevelUser) + ", which neither " +
           project.LevelFileName(LevelInstall) + " nor " + project.LevelFileName(LevelSite) +
           " opens with \"allow_user_cpm\": changes here cannot be saved";
}
