#include "platform/twizard/dir_open_dlg.h"

#include <QDir>

// Qt's own dialog rather than the desktop's, so it behaves the same on every platform and can
// be driven by tests.
CDirOpenDlg::CDirOpenDlg(QWidget* parent) : QFileDialog(parent) {
    setWindowTitle(QStringLiteral("Choose Directory"));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(QDir::currentPath());
}

CDirOpenDlg::~CDirOpenDlg() = default;

int CDirOpenDlg::DoModal() {
    return exec() == QDialog::Accepted ? 1 : 2;
}

std::string CDirOpenDlg::GetDirPathName() const {
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? std::string()
                            : QDir::toNativeSeparators(chosen.first()).toStdString();
}
