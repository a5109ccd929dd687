#pragma once

#include <QFileDialog>
#include <string>

// The host's directory chooser: a modal dialog answering IDOK (1) when the user chose a
// directory, and the chosen directory's path.
class CDirOpenDlg : public QFileDialog {
    Q_OBJECT
public:
    explicit CDirOpenDlg(QWidget* parent = nullptr);
    ~CDirOpenDlg() override;

    // 1 (IDOK) when a directory was chosen, 2 (IDCANCEL) otherwise.
    int DoModal();
    std::string GetDirPathName() const;
};
