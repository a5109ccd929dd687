#pragma once

#include "host/levelfiles/level_files.h"

struct LevelDocuments;

#include <QDialog>
#include <vector>

class QTableWidget;

// A read-only table of the six part table directives of program "GLOBAL" against the four
// levels, taken from the store as it is now: values committed but not saved yet included.
// Each cell holds the values its level gives, one a line ("(no values)" for an empty list,
// nothing when the level does not give the directive), the control words of the installation
// and site levels, and "(not saved)" where the store holds changes its file does not. Values
// that the lock rules leave out of force are struck through and followed by why ("(ignored:
// site.cpm locks it)"). The winning cell is bold; the last column names the level file the
// values in force come from.
// Rows are at most a few lines high: a cell with more values scrolls within its row. The columns
// fit the dialog: "In force" whole, the level columns sharing the rest by what their texts want.
// Below, the Variables part: each variable the level files' values refer to ($NAME, ${NAME},
// $(NAME), as the expansion reads them), its value or "not set", and where it is used.
class LevelsDialog final : public QDialog {
    Q_OBJECT
public:
    LevelsDialog(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                 QWidget* parent = nullptr);

    // Column of the level file the values in force come from, after the four level columns.
    static constexpr int InForceColumn = 4;
    // The columns of the Variables part.
    enum VariablesColumn { VariableNameColumn = 0, VariableValueColumn = 1, VariableUseColumn = 2 };

protected:
    // The table's cells resized: the columns are fitted to them again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    // The Variables part, from the files as on disk and the changes not saved yet.
    QTableWidget* MakeVariables(const CSpiProject& project, const LevelDocuments& documents);
    QTableWidget* table_;
    // By column: the width of its texts, and the least it gets (its header's).
    std::vector<int> wanted_;
    std::vector<int> least_;
};
