#pragma once

#include "host/levelfiles/level_files.h"

#include <QDialog>

class QTableWidget;

// A read-only table of the six part table directives of program "GLOBAL" against the four
// levels, taken from the store as it is now: values committed but not saved yet included.
// Each cell holds the values its level gives, one a line ("(no values)" for an empty list,
// nothing when the level does not give the directive), the control words of the installation
// and site levels, and "(not saved)" where the store holds changes its file does not. Values
// that the lock rules leave out of force are struck through and followed by why ("(ignored:
// site.cpm locks it)"). The winning cell is bold; the last column names the level file the
// values in force come from.
class LevelsDialog final : public QDialog {
    Q_OBJECT
public:
    LevelsDialog(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                 QWidget* parent = nullptr);

    // Column of the level file the values in force come from, after the four level columns.
    static constexpr int InForceColumn = 4;

private:
    QTableWidget* table_;
};
