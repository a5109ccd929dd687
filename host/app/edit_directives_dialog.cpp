/*
 * Lets the user type directive edits and shows what the window's validation says of them. A click
 * on Validate parses the whole text with the window's Tcl host; a parse error goes to the result
 * field, otherwise the edits go to the window and its answer is shown there. Both fields stay as
 * they are between clicks, so the text can be corrected and validated again.
 */
#include "host/app/edit_directives_dialog.h"

#include "host/app/directive_edit_text.h"
#include "host/app/setup_window.h"
#include "platform/qvcommon/directive_edits.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditDirectivesDialog::EditDirectivesDialog(SetupWindow& window)
    : QDialog(&window), window_(window) {
    setWindowTitle("Edit directives");
    auto* layout = new QVBoxLayout(this);
    auto* help =
        new QLabel("One directive a line, its values after it; quote values as in a Tcl list.\n"
                   "Example:   ppt parts/a.ptf {My Tables/b.ptf}      merge_ppt ON\n"
                   "A directive named on several lines gets one value group per line.");
    layout->addWidget(help);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    edits_ = new QPlainTextEdit;
    edits_->setObjectName("directiveEdits");
    edits_->setFont(fixed);
    edits_->setPlaceholderText("merge_ppt ON");
    // The help above is long to read as a name: a short name, the help as its description.
    edits_->setAccessibleName("Directive edits");
    edits_->setAccessibleDescription(help->text());
    help->setBuddy(edits_);
    layout->addWidget(edits_, 2);

    auto* resultLabel = new QLabel("&Result:");
    layout->addWidget(resultLabel);
    result_ = new QPlainTextEdit;
    result_->setObjectName("validationResult");
    result_->setReadOnly(true);
    result_->setFont(fixed);
    // The buddy gives the label's Alt+R shortcut a target: the focus moves to the read-only
    // result.
    resultLabel->setBuddy(result_);
    result_->setAccessibleName("Result");
    layout->addWidget(result_, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* validate = buttons->addButton("&Validate", QDialogButtonBox::ApplyRole);
    validate->setObjectName("validate");
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("close");
    layout->addWidget(buttons);
    connect(validate, &QPushButton::clicked, this, &EditDirectivesDialog::OnValidate);
    // Close is connected directly to accept(), so the dialog ends as accepted whether or not
    // anything was validated.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 400);
}

void EditDirectivesDialog::OnValidate() {
    // Built anew for each click, so edits from an earlier validation do not add up with these.
    DirectiveEdits edits;
    std::string error;
    if (!ParseDirectiveEditText(window_.Tcl(), edits_->toPlainText().toStdString(), edits, error)) {
        result_->setPlainText(QString::fromStdString("Not sent to the page: " + error));
        return;
    }
    // Text with only blank lines and "#" lines parses to empty edits, which are still passed on.
    result_->setPlainText(QString::fromStdString(window_.ValidateEdits(edits)));
}
