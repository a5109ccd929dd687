#pragma once

#include <QEvent>
#include <QPointer>
#include <cstdint>
#include <string>

#if defined(__GNUC__)
#define WINMSG_EXPORT __attribute__((visibility("default")))
#else
#define WINMSG_EXPORT
#endif

class QWidget;

// The window-message layer that host and module share: registered message names, synchronous
// sends to a window, and the application's main window. It is one shared library so that a name
// gives the same identifier in the host and in every module of the process.

// The identifier of a registered message name: the same name (ASCII letter case ignored) gives
// the same identifier for the life of the process; identifiers count up from 0xC000 to 0xFFFF.
// 0 for an empty name and once all identifiers are taken. Safe to call from any thread.
WINMSG_EXPORT uint32_t RegisterWindowMessage(const std::string& name);

// The event a send delivers; a receiver reads the message and its two words and may set a result.
class WINMSG_EXPORT WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam);
    ~WindowMessageEvent() override;
    // One event type for the whole process, registered on first use.
    static QEvent::Type EventType();

    uint32_t Message() const { return message_; }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }
    void SetResult(intptr_t result) { result_ = result; }
    intptr_t Result() const { return result_; }

private:
    uint32_t message_;
    uintptr_t wParam_;
    intptr_t lParam_;
    intptr_t result_ = 0;
};

// Delivers the message to `target` synchronously (the receiver has handled it when this
// returns) and gives the receiver's result; 0 and no delivery for a null target, without an
// application object, or when called from a thread other than the target's.
WINMSG_EXPORT intptr_t SendWindowMessage(QWidget* target, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam);

// The application's main window, set by the host (user-interface thread only); null when there
// is none, also once the window set has been destroyed.
WINMSG_EXPORT void SetMainWindow(QWidget* window);
WINMSG_EXPORT QWidget* MainWindow();
