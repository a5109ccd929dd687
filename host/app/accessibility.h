#pragma once

class QAbstractItemView;

// What assistive technology reads of the host's windows beyond what each widget tells.
// Installs, once, the interfaces that make the setup window read as the application's frame and
// keep a text pane's inner viewport from reading as focused beside the pane.
void InstallHostAccessibility();

// Keeps `view`'s current entry only while the view has the focus, and makes none when the focus
// alone would (a list with the focus and no entry of the user's choosing reads as the list).
// Assistive technology reads the current entry of every view as focused, with the focus or
// without it; a view without the focus keeps its current entry aside (the selection stays) and
// takes it back with the focus.
void KeepCurrentWhileFocused(QAbstractItemView* view);
