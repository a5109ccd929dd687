#pragma once

#include <cstdint>

class QWidget;

// The identifier of the registered message "MSG_SET_MODIFIED", registered once when the module
// is loaded (static initialisation).
extern uint32_t modifiedMessage;

// The change notice of a page command: sets bit 0 of `modified`, then sends `modifiedMessage`
// synchronously to `parent` with wParam = the whole `modified` word and lParam = 0 (nothing is
// sent to a null parent).
void SendChangeNotice(QWidget* parent, uint32_t& modified);
