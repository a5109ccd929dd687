#pragma once

#include "host/levelfiles/level_files.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QPushButton;

enum class ConflictChoice { KeepMine, TakeTheirs };

// What the box asks: for each directive, its value on disk beside the one the user has, and
// which of them to keep. The rows are levelfiles conflicts; a Reload asks the same of each
// changed directive, with the values the files now give.
struct ConflictQuestion {
    std::string title;
    std::string text;
    std::string acceptText; // the button that goes on with the choices ("Save", "Reload")
    std::vector<levelfiles::Conflict> rows;
};

// One choice per row; nullopt: Cancel.
using ConflictAnswer = std::optional<std::vector<ConflictChoice>>;
using ConflictPresenter = std::function<ConflictAnswer(QWidget* parent, const ConflictQuestion&)>;

// A directive's values as the box shows them: each quoted, "(not in the file)" when removed.
std::string ShownValues(const std::vector<std::string>& values, bool removed = false);

// The box: one row per directive with its name and file, the value on disk, the user's value
// and Keep mine / Take theirs. The accept button is enabled once every row has a choice, so
// that nothing is written over unasked.
class ConflictDialog final : public QDialog {
    Q_OBJECT
public:
    ConflictDialog(const ConflictQuestion& question, QWidget* parent = nullptr);
    // The choices made so far; meaningful once accepted.
    std::vector<ConflictChoice> Choices() const;

private:
    void UpdateAccept();

    std::vector<QButtonGroup*> groups_;
    QPushButton* accept_;
};

// Shows the real box, modal; Cancel when there is nobody to see it (no display).
ConflictAnswer ShowConflictDialog(QWidget* parent, const ConflictQuestion& question);
