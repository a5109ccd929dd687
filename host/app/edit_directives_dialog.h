#pragma once

#include <QDialog>

class QPlainTextEdit;
class SetupWindow;

// "Edit directives": the user types edits of the part table directives, one directive a line
// with its values after it (Tcl list quoting); Validate hands them to the page and shows
// whether they were accepted and what changed.
class EditDirectivesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit EditDirectivesDialog(SetupWindow& window);

private:
    void OnValidate();

    SetupWindow& window_;
    QPlainTextEdit* edits_;
    QPlainTextEdit* result_;
};
