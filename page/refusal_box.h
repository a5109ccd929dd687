#pragma once

#include "store/refusal.h"

// Shows the store's refusal boxes as modal Qt message boxes owned by the application's main
// window (MainWindow() of the window-message layer): the stop icon as a critical icon, topmost
// boxes on top of all windows, one OK button; the box's objectName is "RefusalBox" (a host
// watches for it to learn of refusals). The box is wide enough that its text breaks only where
// the text has a line break (up to three quarters of the screen's width). Returns the presenter
// it replaced.
RefusalPresenter InstallRefusalBox();

// The presenter InstallRefusalBox installs.
void ShowRefusalMessageBox(const RefusalBox& box);
