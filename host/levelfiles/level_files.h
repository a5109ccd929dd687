#pragma once

#include "atomic_file.h"
#include "level_document.h"
#include "level_edit.h"
#include "store/project.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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

// What loading (or the last save) read of one level file. A save compares the file on disk
// with it, so that a change another program made meanwhile is never overwritten unseen, and
// reuses its parse when the file is unchanged.
struct LoadedFile {
    bool seen = false;    // this level's file was looked at
    bool existed = false; // and was there (false: an empty level)
    FileIdentity identity;
    std::string text;
    std::shared_ptr<detail::CheckedLevel> layout; // the parse of `text`
};

struct LoadedLevels {
    std::array<LoadedFile, LevelCount> files; // by level; only the project and user levels kept
};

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

    bool ok() const { return errors.empty(); }
};

// What SaveLevelFiles would write, without writing or clearing anything: the project file
// receives the level 2 values of the directives whose `changedProject` is set (written even
// when empty), the user file the level 3 values of those whose `changedUser` is set. Files are
// read again now, so edits made to them since loading stay. With `loaded`, a directive whose
// values in the file are no longer the text that was loaded (another program changed it) is
// not written: its error has `conflict` set and names the file and the directive; the file's
// other directives are written. An unchanged file (same identity and bytes) is not parsed again.
SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths);
SavePlan DescribeSave(const CSpiProject& project, const LevelPaths& paths,
                      const LoadedLevels& loaded);

struct SaveResult {
    // The files written. Their writes name the directives without their values (those are the
    // store's); with `loaded`, the new text is kept there instead of in `text`.
    std::vector<FileSave> saved;
    std::vector<LevelFileError> errors; // the files that could not be; their marks stay

    bool ok() const { return errors.empty(); }
};

// Writes the changes DescribeSave names, each file atomically (see WriteFileAtomically) and
// touching only the changed directives. After a file is written, the marks of the directives
// it saved are cleared (`changedProject` for the project file, `changedUser` for the user
// file); a file that fails, and a directive refused for a conflict, keep their marks, so saving
// again retries them. With `loaded` (from LoadLevelFiles), conflicts are refused as
// DescribeSave says and `loaded` is brought up to date: a file written is remembered as
// written, a file with conflicts as it was found, so that saving again writes over a change
// that was reported (and refuses one made since).
SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths,
                          const FileOps& ops = PosixFileOps());
SaveResult SaveLevelFiles(CSpiProject& project, const LevelPaths& paths, LoadedLevels& loaded,
                          const FileOps& ops = PosixFileOps());

} // namespace levelfiles
