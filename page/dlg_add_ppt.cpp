/*
 * Collects part table paths in one edit line, typed or appended by two choosers. Both handlers
 * read the edit into entryText, append quoted paths and write the line back, so typed text
 * survives browsing.
 */
#include "page/dlg_add_ppt.h"

#include "page/path_text.h"
#include "platform/twizard/dir_open_dlg.h"
#include "resources/resource_ids.h"

#include <QFileDialog>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <system_error>

namespace {

// The quotes keep a path with blanks in one piece: /my parts/a.ptf is appended as "/my
// parts/a.ptf" plus a blank, ready for the next path.
void AppendQuoted(std::string& text, const std::string& path) {
    text += '"';
    text += path;
    text += "\" ";
}

} // namespace

CQVDlgAddPpt::CQVDlgAddPpt(QWidget* parent) : TemplateDialog(ResourceId::AddPptDialog, parent) {}

CQVDlgAddPpt::~CQVDlgAddPpt() = default;

void CQVDlgAddPpt::DoDataExchange(DataExchange& dx) {
    TemplateDialog::DoDataExchange(dx);
    dx.Control(ResourceId::AddFileButton, fileButton);
    dx.Control(ResourceId::AddDirectoryButton, directoryButton);
    dx.Text(ResourceId::AddEdit, entryText);
}

int CQVDlgAddPpt::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    return 1;
}

void CQVDlgAddPpt::ConnectCommands() {
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(ResourceId::AddDirectoryButton)))
        connect(button, &QPushButton::clicked, this, &CQVDlgAddPpt::OnDirectory);
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(ResourceId::AddFileButton)))
        connect(button, &QPushButton::clicked, this, &CQVDlgAddPpt::OnFile);
}

void CQVDlgAddPpt::OnDirectory() {
    // Takes in what was typed since the last exchange; otherwise the UpdateData(false) below would
    // overwrite it with older text.
    UpdateData(true);
    CDirOpenDlg chooser(this);
    const std::string saved = ReadCurrentDirectory();
    const int result = chooser.DoModal();
    // The chooser may wander; the page's relative paths are made from the directory as it was.
    if (!saved.empty()) {
        // The error_code overload keeps a failed restore, such as a directory deleted meanwhile,
        // from throwing out of the slot.
        std::error_code ignored;
        std::filesystem::current_path(saved, ignored);
    }
    if (result == 1) {
        AppendQuoted(entryText, chooser.GetDirPathName());
        UpdateData(false);
    }
}

void CQVDlgAddPpt::OnFile() {
    UpdateData(true);
    QFileDialog files(nullptr, QStringLiteral("Choose Physical Part Table Files"),
                      QString::fromStdString(ReadCurrentDirectory()));
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    files.setFileMode(QFileDialog::ExistingFiles);
    files.setNameFilters({QStringLiteral("PPT Files (*.ptf)"), QStringLiteral("All Files (*.*)")});
    if (files.exec() != QDialog::Accepted)
        return;
    // Each selected file gets its own quotes, so two picks add two separate quoted paths.
    for (const QString& path : files.selectedFiles())
        AppendQuoted(entryText, QDir::toNativeSeparators(path).toStdString());
    UpdateData(false);
}
