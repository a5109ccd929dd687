#include "plugin/ppt_module.h"

#include "page/context_slot.h"
#include "page/path_text.h"
#include "page/ppt_dlg.h"
#include "page/refusal_box.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qverrorhandler/error_handler.h"
#include "resources/module_resources.h"
#include "store/text.h"

#include <QPointer>
#include <QWidget>
#include <memory>

// The host holds this, not the page itself: the page's window is a child of the host's window
// and goes when the host destroys that window, which may happen before DeletePageObject.
struct PptPageHandle {
    QPointer<CQVPptDlg> page;
};

namespace {

CQVPptDlg* PageOf(PptPageHandle* handle) {
    return handle ? handle->page.data() : nullptr;
}

// Module start: the page's refusal boxes. Registering "MSG_SET_MODIFIED" is the page's own
// static initialisation.
__attribute__((constructor)) void LoadModule() {
    InstallRefusalBox();
}

// Module end: every resource registration made by page creations goes and the path text's
// token buffer is released. Static objects are destroyed in the reverse order of their making,
// at dlclose and at exit alike; this one is made on the first page creation, after the token
// buffer and Qt's resource list exist, so it goes before them.
struct ModuleEnd {
    ~ModuleEnd() {
        UnregisterModuleResources();
        ReleaseTokenBuffer();
    }
};

void ArrangeModuleEnd() {
    static ModuleEnd end;
}

} // namespace

extern "C" {

PptPageHandle* DesignSpecificOptions(uintptr_t parentWindow, std::string* pageName,
                                     std::string* pageTitle, SetupContext** context) {
    RegisterModuleResources();
    ArrangeModuleEnd();
    CQVErrorHandler::LoadMessageFile("tdd/setuperrors.txt");

    QWidget* parent = parentWindow ? QWidget::find(static_cast<WId>(parentWindow)) : nullptr;
    if (!parent) {
        CQVErrorHandler::MessageBoxOk("SETUP-101", "Part Table");
        return nullptr;
    }
    contextSlot = context ? *context : nullptr;
    if (pageName)
        *pageName = "Physical Part Table";
    if (pageTitle)
        *pageTitle = "Part Table Settings";

    auto handle = std::make_unique<PptPageHandle>();
    auto page = std::make_unique<CQVPptDlg>(nullptr);
    // Without its template the page would be an empty, parentless window: no page at all is
    // the clearer answer for the host.
    if (!page->Create(parent))
        return nullptr;
    handle->page = page.release(); // owned by the parent window from here on
    return handle.release();
}

int32_t IsModified(PptPageHandle* handle) {
    CQVPptDlg* page = PageOf(handle);
    return page ? static_cast<int32_t>(page->modified) : 0;
}

int32_t WriteToCPM(PptPageHandle* handle, std::string* changedNames) {
    CQVPptDlg* page = PageOf(handle);
    if (!page)
        return 0;
    std::string scratch;
    std::string& names = changedNames ? *changedNames : scratch;
    if (!page->UpdateData(true)) {
        names = "Error";
        return 0;
    }
    return page->CommitPage(names, 1);
}

void DeletePageObject(PptPageHandle* handle) {
    if (!handle)
        return;
    delete handle->page.data();
    delete handle;
}

int32_t ValidateDirectiveAndUpdateCPM(PptPageHandle* handle, std::string programName,
                                      DirectiveEdits* edits, std::string* changedNames) {
    if (!EqualsNoCase(programName, "ppt"))
        return 0;
    CQVPptDlg* page = PageOf(handle);
    if (!page)
        return 1;
    if (!edits)
        return 0;
    std::string scratch;
    return page->ValidateEdits(*edits, changedNames ? *changedNames : scratch);
}

} // extern "C"
