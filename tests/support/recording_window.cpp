/*
 * Window message events are copied into records that tests can query afterwards, while other
 * events go on to QWidget.
 */
#include "tests/support/recording_window.h"

#include "platform/qvcommon/set_options_message.h"
#include "platform/qvcommon/tcl_args_list.h"
#include "platform/winmsg/window_message.h"
#include "plugin/ppt_module.h"

std::vector<RecordingWindow::Message> RecordingWindow::Received(uint32_t message) const {
    std::vector<Message> found;
    for (const Message& m : messages)
        if (m.message == message)
            found.push_back(m);
    return found;
}

bool RecordingWindow::event(QEvent* e) {
    // This type check is what makes the static_cast below valid.
    if (e->type() != WindowMessageEvent::EventType())
        return QWidget::event(e);
    auto* m = static_cast<WindowMessageEvent*>(e);
    Message record{m->Message(), m->WParam(), m->LParam(), {}};
    // wParam carries the list by address, as the host's own window reads it.
    if (m->Message() == kSetOptionsMessage && m->WParam() != 0)
        record.words = reinterpret_cast<const CTclArgsList*>(m->WParam())->Words();
    messages.push_back(record);
    // The callback gets the local record, not the stored element, so it may grow or clear messages
    // without invalidating its argument.
    if (onMessage)
        onMessage(record);
    return true;
}
