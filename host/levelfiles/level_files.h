#pragma once

#include "atomic_file.h"
#include "file_lock.h"
#include "level_document.h"
#include "level_edit.h"
#include "store/project.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace levelfiles {

namespace detail {
struct CheckedLevel;
}

// Where the four level files are: "zel.cpm" in `installDir` (level 0), "site.cpm" in `siteDir`
// (1), "<projectName>.cpm" in `projectDir` (2), "user.cpm" in `userDir` (3). An empty directory
// means that level has no file.
struct LevelPaths {
    std::string installDir;
    std::string siteDir;
    std::string projectDir;
    std::string userDir;
    std::string projectName;

    // "<projectName>.cpm"; the store's `projectFileName`.
    std::string ProjectFileName() const;
    // The file of a level; empty when the level has no directory or the index names no level.
    std::string FilePath(int32_t level) const;
};

// The value text a save compares one directive in the file with, in place of what the kept
// text holds: the text on disk a conflict showed and the user chose over (Keep mine or Take
// theirs), or, after a save that wrote the file but refused the directive, the text it was
// loaded with, so that the other change stays a conflict.
struct DirectiveBaseline {
    std::string section;
    std::string directive;
    std::optional<std::string> text; // nullopt: the file did not give the directive's values
};

// What loading (or the last save) read of one level file. A save compares the file on disk
// with it, so that a change another program made meanwhile is never overwritten unseen, and
// reuses its parse when the file is unchanged.
struct LoadedFile {
    bool seen = false;    // this level's file was looked at
    bool existed = false; // and was there (false: an empty level)
    FileIdentity identity;
    std::string text;                             // kept for the project and user levels only
    std::shared_ptr<detail::CheckedLevel> layout; // the parse of `text`
    std::vector<DirectiveBaseline> baselines;     // cleared when the file is written
};

// A directive that another program changed, added or removed in a level file since it was
// loaded (or since the user chose on it), which a save therefore did not write.
struct Conflict {
    int32_t level = LevelProject; // LevelProject or LevelUser
    std::string path;
    std::string section;
    std::string directive;
    bool removed = false;            // the file no longer gives the directive's values
    std::vector<std::string> onDisk; // the values the file gives now (none when removed)
    std::string diskText;            // their text in the file, as written there
    std::vector<std::string> mine;   // the values the save was to write
    bool mineRemoved = false;        // or it was to remove the directive from the file
};

// The directive as the file read gives it (case ignored); null when the file does not name it
// or was not kept.
const LevelEntry* FindLoadedEntry(const LoadedFile& file, std::string_view section,
                                  std::string_view directive);

struct LoadedLevels {
    // By level. The installation and site levels keep only whether and which file was read.
    std::array<LoadedFile, LevelCount> files;
};

// Records the user's choice on `conflict` (Keep mine or Take theirs): from now on saves compare
// the directive with the text the conflict showed, so a save writes the directive while the
// file still holds that text, and refuses again when it changed once more.
void ResolveConflict(LoadedLevels& loaded, const Conflict& conflict);
// Take theirs: ResolveConflict, and the values on disk go into the store at the conflict's
// level with the directive's change mark of that level dropped. A removed directive leaves the
// level empty and in force at the highest lower level holding values (else the project level).
void TakeTheirs(CSpiProject& project, LoadedLevels& loaded, const Conflict& conflict);

struct LoadResult {
    std::vector<LevelFileError> errors; // one per refused file; empty: loaded
    // Loaded anyway, but worth telling: a control word nobody knows, a file with more than one
    // hard link (a save breaks the link), a symbolic link to a file that does not exist yet.
    std::vector<LevelFileError> warnings;
    LoadedLevels loaded; // for SaveLevelFiles

    bool ok() const { return errors.empty(); }
};

// Reads the four level files into `context.project`: its program list is replaced, its
// current program and directive are cleared and `projectFileName` is set. A missing file is
// an empty level. A level's values count only where the lock rules would let that level be
// written (CSpiDirective::QueryLock): values above a level holding "lock", and user values
// without "allow_user_cpm" at the installation or site level, are left out of the store, with
// a warning at their place naming what locks them. A directive's winning level is the highest
// level that gives its values among those counted (control words alone give none); without one
// it is 2, the programs' default level. Programs
// and directives of different levels are one when their names differ only in letter case.
// When any file is refused (or the project name could leave the project directory), the
// result lists every refused file and the store is left as it was.
LoadResult LoadLevelFiles(SetupContext& context, const LevelPaths& paths);
LoadResult LoadLevelFiles(CSpiProject& project, const LevelPaths& paths);

// What one save writes into one level file.
struct FileSave {
    int32_t level = LevelProject; // LevelProject or LevelUser
    std::string path;
    bool created = false;                         // the file does not exist yet
    std::vector<DirectiveWrite> writes;           // in store order
    std::vector<WriteKind> kinds;                 // one per write
    std::string text;                             // the whole new file
    std::shared_ptr<detail::CheckedLevel> layout; // the parse of `text`
};

struct SavePlan {
    std::vector<FileSave> files;        // the files that would change
    std::vector<LevelFileError> errors; // a file that cannot be saved is not in `files`
    std::vector<Conflict> conflicts;    // each also in `errors`, with `conflict` set

    bool ok() const { return errors.empty(); }
};

// What SaveLevelFiles would write, without writing or clearing anything: the project file
// receives the level 2 values of the directives whose `changedProject` is set (written even
// when empty), the user file the level 3 values of those whose `changedUser` is set. A marked
// directive whose `hostFlags[level]` is set is removed from that level's file instead (a
// DirectiveWrite with `remove`; the flag goes with the mark) and the level below wins. Files are
// read again now, so edits made to them since loading stay. With `loaded`, a directive whose
// values in the file are no longer the text that was loaded (another program changed it) is
// not written: its error has `conflict` set and names the file and the directive, and
// `conflicts` describes it; the file's other directives are written. An unchanged file (same
// identity and bytes) is not parsed again.
SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths);
SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths,
                      const LoadedLevels& loaded);

struct SaveResult {
    // The files written. Their writes name the directives without their values (those are the
    // store's); with `loaded`, the new text is kept there instead of in `text`.
    std::vector<FileSave> saved;
    std::vector<LevelFileError> errors; // the files that could not be; their marks stay
    // Saved, but worth telling: an owner or group the new file could not keep, a directory that
    // cannot be locked, a temporary file of an earlier save that could not be removed.
    std::vector<LevelFileError> warnings;
    std::vector<Conflict> conflicts; // each also in `errors`, with `conflict` set

    bool ok() const { return errors.empty(); }
};

// The save locks (see FileLock) of level files, held until destruction.
struct LevelLocks {
    std::vector<FileLock> held;
    std::vector<LevelFileError> errors; // `busy` set when another program held one all the wait
    // A file whose directory cannot be opened or locked; it is saved without the lock.
    std::vector<LevelFileError> warnings;

    bool ok() const { return errors.empty(); }
};

// Takes the save locks of the files of `levels` (LevelProject, LevelUser; others and levels
// without a file are skipped), always the project file's before the user file's so that two
// savers never wait for each other. When another program holds one for the whole wait, none
// is held. A caller that
// reads the files and then saves takes them before reading, so that no other save comes
// between; SaveLevelFiles, which takes them again, then shares the caller's hold.
LevelLocks LockLevelFiles(const LevelPaths& paths, const std::vector<int32_t>& levels,
                          std::chrono::milliseconds wait = LockWait());

// What a save does with the other directives when some conflict.
enum class OnConflict {
    SaveTheRest, // every directive without a conflict is written
    SaveNothing, // no file is written, so the caller can ask and save again
};

// Writes the changes DescribeSave names, each file atomically (see WriteFileAtomically) and
// touching only the changed directives. The files to write are locked (LockLevelFiles) from
// before they are read again until after their rename, waiting LockWait() for another
// program's save; when a lock stays taken nothing is written (the error has `busy` set). While
// a file is locked, the temporary files that killed saves of it left are removed. After a file is
// written, the marks of the directives
// it saved are cleared (`changedProject` for the project file, `changedUser` for the user
// file); a file that fails, and a directive refused for a conflict, keep their marks, so saving
// again retries them. With `loaded` (from LoadLevelFiles), conflicts are refused as
// DescribeSave says, every time until ResolveConflict or TakeTheirs records a choice, and
// `loaded` is brought up to date: a file written is remembered as written (its choices
// cleared; a directive it refused keeps the text it is compared with).
SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths,
                          const FileOps& ops = PosixFileOps());
SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          const FileOps& ops = PosixFileOps());
SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          OnConflict onConflict, const FileOps& ops = PosixFileOps());

} // namespace levelfiles
