#pragma once

#include "host/levelfiles/level_files.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <array>
#include <optional>
#include <string>
#include <vector>

// Watches the four level files for changes on disk. A save renames a new file over the old one,
// which ends a watch on the file itself, so the directories are watched and each file is
// watched again whenever something changed. Changes come in bursts (a temporary file, then the
// rename); `Changed` is emitted once the burst is over.
class LevelFileWatcher final : public QObject {
    Q_OBJECT
public:
    explicit LevelFileWatcher(levelfiles::LevelPaths paths, QObject* parent = nullptr);

    // The file as it is on disk now; nullopt when there is none.
    static std::optional<levelfiles::FileIdentity> IdentityOf(const std::string& path);
    // The levels whose file is no longer the one `known` describes (a file that was not looked
    // at is not watched). Content is not read: a different identity counts as a change.
    std::vector<int32_t> ChangedLevels(const levelfiles::LoadedLevels& known) const;

signals:
    void Changed();

private:
    void Arm();

    levelfiles::LevelPaths paths_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};
