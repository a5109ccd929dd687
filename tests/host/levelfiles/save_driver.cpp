// Loads the project level file of a directory, sets one directive and saves: a process for the
// tests to kill in the middle of a save.
//   levelfiles_save_driver PROJECT_DIR VALUE
// Writes one byte to standard output when the save begins; exits 0 when it succeeded.

#include "host/levelfiles/level_files.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: levelfiles_save_driver PROJECT_DIR VALUE\n";
        return 2;
    }
    levelfiles::LevelPaths paths;
    paths.projectDir = argv[1];
    paths.projectName = "board";
    SetupContext context;
    levelfiles::LoadResult load = levelfiles::LoadLevelFiles(context, paths);
    if (!load.ok() || context.project.SelectProgram("GLOBAL") != SpiResult::Found ||
        context.project.SetDirective("merge_ppt", argv[2]) != 0) {
        std::cerr << "levelfiles_save_driver: cannot load and change " << argv[1] << '\n';
        return 2;
    }
    if (::write(STDOUT_FILENO, "S", 1) != 1)
        return 2;
    const levelfiles::SaveResult save =
        levelfiles::SaveLevelFiles(context.project, paths, load.loaded);
    for (const levelfiles::LevelFileError& error : save.errors)
        std::cerr << error.Message() << '\n';
    return save.ok() ? 0 : 1;
}
