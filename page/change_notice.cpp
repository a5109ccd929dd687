/*
 * Sets the caller's bit before sending, so the parent receives the updated word.
 */
#include "page/change_notice.h"

#include "platform/winmsg/window_message.h"

uint32_t modifiedMessage = RegisterWindowMessage("MSG_SET_MODIFIED");

void SendChangeNotice(QWidget* parent, uint32_t& modified) {
    modified |= 1;
    SendWindowMessage(parent, modifiedMessage, modified, 0);
}
