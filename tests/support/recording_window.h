#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A window for tests that records the window messages sent to it. For the setOptions message it
// also keeps the words of the argument list, which lives only for the send. Every message is
// taken (the send returns 0).
class RecordingWindow : public QWidget {
public:
    struct Message {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        std::vector<std::string> words;
    };
    std::vector<Message> messages;
    // Called with each message once it is recorded.
    std::function<void(const Message&)> onMessage;

    // The recorded messages with identifier `message`, in the order they came.
    std::vector<Message> Received(uint32_t message) const;

protected:
    bool event(QEvent* e) override;
};
