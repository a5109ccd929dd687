/*
 * Tells whether a write of a directive at project or user level would be accepted and, if not,
 * which level files stand in the way. ClosureAt turns the store's QueryLock result into a
 * LevelClosure; RefusalReason words it as one line of text and ClosureJson as a JSON fragment, so
 * both give the same verdict.
 */
#include "host/app/refusal_reason.h"

#include "host/app/tcl_command_host.h"
#include "store/lock_query.h"

LevelClosure ClosureAt(const CSpiDirective& directive, int32_t target) {
    LevelClosure closure;
    int32_t level = -1;
    if (directive.QueryLock(target, level) != SpiResult::Locked)
        return closure;
    closure.writable = false;
    // A level filled in by QueryLock is where the lock stands; the -1 left in place means the
    // write is closed without one.
    closure.lock = level >= 0;
    if (closure.lock)
        closure.levels = {level};
    else
        closure.levels = {LevelInstall, LevelSite};
    return closure;
}

std::string RefusalReason(const CSpiProject& project, const CSpiDirective& directive,
                          const std::string& name, int32_t target) {
    const LevelClosure closure = ClosureAt(directive, target);
    if (closure.writable)
        return {};
    const std::string writes =
        std::string(target == LevelUser ? "user" : "project") + "-level writes of " + name;
    if (closure.lock)
        return writes + " are locked by \"lock\" in " +
               project.LevelFileName(closure.levels.front());
    return writes + " need allow_user_cpm in " + project.LevelFileName(LevelInstall) + " or " +
           project.LevelFileName(LevelSite);
}

std::string ClosureJson(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                        const std::string& program, const std::string& directive) {
    // A directive the store does not hold is judged as a write would create it: no controls.
    const CSpiDirective* held = PeekDirective(project, program, directive);
    // Made even when held is set: judged is a reference and needs an object that lives until the
    // end.
    const CSpiDirective fresh(directive, LevelProject);
    const CSpiDirective& judged = held ? *held : fresh;
    std::string writable;
    std::string closedBy;
    for (const int32_t target : {int32_t{LevelProject}, int32_t{LevelUser}}) {
        const char* key = target == LevelProject ? "\"project\": " : "\"user\": ";
        const LevelClosure closure = ClosureAt(judged, target);
        writable += (writable.empty() ? "" : ", ") + std::string(key) +
                    (closure.writable ? "true" : "false");
        closedBy += (closedBy.empty() ? "" : ", ") + std::string(key);
        if (closure.writable) {
            closedBy += "null";
            continue;
        }
        std::vector<std::string> files;
        std::vector<std::string> filePaths;
        for (const int32_t level : closure.levels) {
            const std::string path = paths.FilePath(level);
            // A lock's file is listed even with an empty path; otherwise a level without a path is
            // skipped in both lists, which keeps them parallel.
            if (closure.lock || !path.empty()) {
                files.push_back(project.LevelFileName(level));
                filePaths.push_back(path);
            }
        }
        closedBy +=
            std::string("{\"reason\": ") + (closure.lock ? "\"lock\"" : "\"no allow_user_cpm\"") +
            ", \"files\": " + JsonWords(files) + ", \"paths\": " + JsonWords(filePaths) + "}";
    }
    // Starts with a comma, so it has to follow an earlier member of an open JSON object.
    return ", \"writable\": {" + writable + "}, \"closed_by\": {" + closedBy + "}";
}
