/*
 * Turns file system notices about the level files into one delayed signal, and tells which levels
 * differ from what was loaded. Each notice restarts a timer; when it runs out, the watches are set
 * anew and then the signal goes out. The comparison stands apart: it stats the files when asked
 * and leaves the watches alone.
 */
#include "host/app/level_file_watcher.h"

#include <QStringList>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

LevelFileWatcher::LevelFileWatcher(levelfiles::LevelPaths paths, QObject* parent)
    : QObject(parent), paths_(std::move(paths)) {
    settle_.setSingleShot(true);
    // Starting a running timer begins its wait again, so the signal comes 150 ms after the last
    // notice of a burst, not after the first.
    settle_.setInterval(150);
    connect(&settle_, &QTimer::timeout, this, [this] {
        Arm();
        emit Changed();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
    Arm();
}

void LevelFileWatcher::Arm() {
    QStringList wanted;
    for (int32_t level = LevelInstall; level <= LevelUser; ++level) {
        const std::string path = paths_.FilePath(level);
        if (path.empty())
            continue;
        std::error_code ec;
        const std::string directory = fs::path(path).parent_path().string();
        // The directory is watched even while the file is missing, so that the file's creation is
        // noticed.
        if (fs::is_directory(directory, ec))
            wanted << QString::fromStdString(directory);
        if (fs::exists(path, ec))
            wanted << QString::fromStdString(path);
    }
    wanted.removeDuplicates();
    // A file replaced by a rename is no longer the one watched: its watch goes and comes back.
    const QStringList files = watcher_.files();
    if (!files.isEmpty())
        watcher_.removePaths(files);
    for (const QString& path : wanted)
        if (!watcher_.directories().contains(path) && !watcher_.files().contains(path))
            watcher_.addPath(path);
}

std::optional<levelfiles::FileIdentity> LevelFileWatcher::IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return levelfiles::FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim,
                                    info.st_nlink};
}

std::vector<int32_t> LevelFileWatcher::ChangedLevels(const levelfiles::LoadedLevels& known) const {
    std::vector<int32_t> changed;
    for (int32_t level = LevelInstall; level <= LevelUser; ++level) {
        const std::string path = paths_.FilePath(level);
        const levelfiles::LoadedFile& file = known.files[static_cast<std::size_t>(level)];
        if (path.empty() || !file.seen)
            continue;
        const std::optional<levelfiles::FileIdentity> now = IdentityOf(path);
        // A level counts when its file appeared or vanished since the load, or was there both
        // times with another identity. When it is absent both times, `now` is empty and the
        // identity is not looked at.
        if (now.has_value() != file.existed || (now && !now->SameVersion(file.identity)))
            changed.push_back(level);
    }
    return changed;
}
