#pragma once

// What assistive technology reads of the host's windows beyond what each widget tells.
// Installs, once, the interfaces that make the setup window read as the application's frame and
// keep a text pane's inner viewport from reading as focused beside the pane.
void InstallHostAccessibility();
