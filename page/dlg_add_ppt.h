#pragma once

#include "page/template_dialog.h"

#include <string>

class QPushButton;

// The add dialog of the part table file list (template 24138): one line of typed or browsed
// files and directories. Cancel is its default button, so Enter cancels. After DoModal() == 1,
// `entryText` holds the line as it stood in the edit.
class CQVDlgAddPpt final : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQVDlgAddPpt(QWidget* parent = nullptr);
    ~CQVDlgAddPpt() override;

    QPushButton* fileButton = nullptr;      // "&File...", 24024
    QPushButton* directoryButton = nullptr; // "&Directory...", 24023
    std::string entryText;                  // edit 24025

protected:
    void DoDataExchange(DataExchange& dx) override;
    int OnInitDialog() override;
    void ConnectCommands() override;

private:
    // Each appends the chosen paths to the typed text, each in double quotes and followed by a
    // blank; neither changes the current directory.
    void OnDirectory();
    void OnFile();
};
