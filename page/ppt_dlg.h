#pragma once

// CONTRACT SKETCH: the page helper owns this file and may complete it; the members and
// operations named here keep these names and signatures.

#include "page/template_dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class DirectiveEdits;
class ListBox; // page/list_box.h: the small wrapper over QListWidget
class QToolBar;

// The part table settings page.
class CQVPptDlg final : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQVPptDlg(QWidget* parent = nullptr);
    ~CQVPptDlg() override;

    // Loads options and lists from program "GLOBAL" of the store in `contextSlot`.
    void LoadPage();
    // 1 when the commit did its work, 0 when nothing was modified or there is no store.
    int CommitPage(std::string& changedNames, int32_t sendCommand);
    // 1 accepted and committed, 0 rejected.
    int ValidateEdits(const DirectiveEdits& edits, std::string& changedNames);

    // PageState, in declaration order (see page/ppt_dlg.h of the page owner for the rest).
    uint32_t modified = 0;
};
