#pragma once

// The five functions the part table page module exports, with C linkage and undecorated names.
// The host includes this header for the function types only; it loads the module at run time
// and never links it.
//
// The life of a page handle: DesignSpecificOptions, then any number of IsModified, WriteToCPM
// and ValidateDirectiveAndUpdateCPM, DeletePageObject last, all on the GUI thread. A null handle
// is harmless everywhere. The host may destroy the parent window (and with it the page's window)
// before DeletePageObject; the handle then answers as a null handle does.

#include <cstdint>
#include <string>

struct SetupContext;
class DirectiveEdits;

// The page as the host holds it: opaque.
struct PptPageHandle;

#if defined(__GNUC__)
#define PPT_MODULE_EXPORT __attribute__((visibility("default")))
#else
#define PPT_MODULE_EXPORT
#endif

extern "C" {
// Creates the page as a visible child of the widget whose native window id is `parentWindow`
// and records *context as the module's setup context. Fills the page's name and title. Null,
// after the message "SETUP-101", when no widget has that id (names and context are then kept),
// and null when the page's window cannot be made.
PPT_MODULE_EXPORT PptPageHandle* DesignSpecificOptions(uintptr_t parentWindow,
                                                       std::string* pageName,
                                                       std::string* pageTitle,
                                                       SetupContext** context);

// The page's `modified` word: 1 when it changed since it was loaded or committed; 0 for none.
PPT_MODULE_EXPORT int32_t IsModified(PptPageHandle* page);

// Commits the page into the store and sends the setOptions command to the main window.
// 1 committed; 0 nothing to commit or no store (`changedNames` untouched), or reading the
// window failed (`changedNames` becomes "Error").
PPT_MODULE_EXPORT int32_t WriteToCPM(PptPageHandle* page, std::string* changedNames);

// Destroys the page and its window, if the host has not destroyed the window already.
PPT_MODULE_EXPORT void DeletePageObject(PptPageHandle* page);

// Checks edits of the part table directives and commits them without the command.
// 0 when `programName` is not "ppt" (case ignored) or the edits were rejected; 1 for a null
// handle or when the edits were accepted and committed.
PPT_MODULE_EXPORT int32_t ValidateDirectiveAndUpdateCPM(PptPageHandle* page,
                                                        std::string programName,
                                                        DirectiveEdits* edits,
                                                        std::string* changedNames);
}

using DesignSpecificOptionsFn = decltype(&DesignSpecificOptions);
using IsModifiedFn = decltype(&IsModified);
using WriteToCPMFn = decltype(&WriteToCPM);
using DeletePageObjectFn = decltype(&DeletePageObject);
using ValidateDirectiveAndUpdateCPMFn = decltype(&ValidateDirectiveAndUpdateCPM);
