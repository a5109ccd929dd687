/*
 * Asks for one part table name, with one template serving both lists: the flag given at
 * construction picks the wording when the dialog opens.
 */
#include "page/dlg_exc.h"

#include "resources/resource_ids.h"

#include <QString>

CQVDlgExc::CQVDlgExc(int32_t exclude, QWidget* parent)
    : TemplateDialog(ResourceId::ExcludeDialog, parent), isExclude(exclude) {}

CQVDlgExc::~CQVDlgExc() = default;

void CQVDlgExc::DoDataExchange(DataExchange& dx) {
    TemplateDialog::DoDataExchange(dx);
    dx.Text(ResourceId::ExcPrompt, promptText);
    dx.Text(ResourceId::ExcEdit, entryText);
}

int CQVDlgExc::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    if (isExclude != 0) {
        setWindowTitle(QStringLiteral("Exclude Physical Part Table"));
        promptText = "Enter name of part table to exclude:";
    } else {
        setWindowTitle(QStringLiteral("Include Physical Part Table"));
        promptText = "Enter name of part table to include:";
    }
    // Shows the prompt just chosen; the exchange covers both fields, so the edit is filled from
    // entryText as well.
    UpdateData(false);
    return 1;
}
