#pragma once

#include "store/refusal.h"

// Shows the store's refusal boxes as modal Qt message boxes owned by the application's main
// window (MainWindow() of the window-message layer): the stop icon as a critical icon, topmost
// boxes on top of all windows, one OK button. Returns the presenter it replaced.
RefusalPresenter InstallRefusalBox();

// The presenter InstallRefusalBox installs.
void ShowRefusalMessageBox(const RefusalBox& box);
