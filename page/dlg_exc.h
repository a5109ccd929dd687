#pragma once

#include "page/template_dialog.h"

#include <cstdint>
#include <string>

// The entry dialog of the exclude list (isExclude non-zero) or the include list (0), template
// 24137: caption and prompt follow the flag, the edit starts empty, OK is the default button.
class CQVDlgExc final : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQVDlgExc(int32_t exclude, QWidget* parent = nullptr);
    ~CQVDlgExc() override;

    // The text of the edit as it stood when OK was pressed (untrimmed).
    std::string GetEntryText() const { return entryText; }

    std::string promptText; // static text 24021
    std::string entryText;  // edit 24020
    int32_t isExclude;

protected:
    void DoDataExchange(DataExchange& dx) override;
    int OnInitDialog() override;
};
