/*
 * Exercises the registry of named window messages, the Qt event that carries a message, the
 * synchronous send and the main window pointer. RecordingWidget is the receiving end: a sent
 * message reaches its event() as a WindowMessageEvent, is recorded, and its result travels back as
 * the return value of the send. Registered names are kept for the whole process and nothing here
 * removes them, so the test that uses up the identifiers does so in a child process.
 */
#include "platform/winmsg/window_message.h"

#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A window that records every window message and answers with a result of its choosing.
class RecordingWidget : public QWidget {
public:
    std::vector<Received> received;
    intptr_t answer = 0;
    // When false, the widget still records the message but reports it as unhandled and sets no
    // result.
    bool handle = true;

protected:
    bool event(QEvent* event) override {
        // Other event types go on to QWidget, which needs them for its ordinary work.
        if (event->type() != WindowMessageEvent::EventType())
            return QWidget::event(event);
        auto* message = static_cast<WindowMessageEvent*>(event);
        received.push_back({message->Message(), message->WParam(), message->LParam()});
        if (!handle)
            return false;
        message->SetResult(answer);
        return true;
    }
};

TEST(RegisterWindowMessageTest, SameNameGivesSameIdentifierWhateverTheCase) {
    const uint32_t id = RegisterWindowMessage("MSG_SET_MODIFIED");
    // Registered messages lie in the range 0xC000 to 0xFFFF, so 0 is free to mean failure.
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    for (const char* spelling : {"MSG_SET_MODIFIED", "msg_set_modified", "Msg_Set_Modified"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(RegisterWindowMessage(spelling), id);
    }
}

TEST(RegisterWindowMessageTest, DifferentNamesGiveDifferentIdentifiers) {
    const uint32_t a = RegisterWindowMessage("WINMSG_TEST_A");
    const uint32_t b = RegisterWindowMessage("WINMSG_TEST_B");
    // The trailing blank counts as part of the name: case is ignored, white space is not.
    const uint32_t blank = RegisterWindowMessage("WINMSG_TEST_A ");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(blank, a);
    EXPECT_EQ(RegisterWindowMessage("winmsg_test_b"), b);
}

TEST(RegisterWindowMessageTest, EmptyNameIsNotRegistered) {
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

// Run in a child process: it takes every identifier there is.
TEST(RegisterWindowMessageDeathTest, RunsOutAtFFFFAndKeepsEarlierNames) {
    // The child answers through its exit status: 1 for a gap in the sequence, 2 for a wrong final
    // state and 0 for success. With 0xFFFF as the last identifier, one more new name must give 0,
    // while a known name in another case must still give its old identifier.
    EXPECT_EXIT(
        {
            const uint32_t first = RegisterWindowMessage("WINMSG_FIRST");
            uint32_t last = first;
            for (int i = 0;; ++i) {
                const uint32_t id = RegisterWindowMessage("WINMSG_FILL_" + std::to_string(i));
                if (id == 0)
                    break;
                if (id != last + 1)
                    std::exit(1);
                last = id;
            }
            const bool ok = last == 0xFFFF && RegisterWindowMessage("winmsg_first") == first &&
                            RegisterWindowMessage("WINMSG_ONE_MORE") == 0;
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowMessageEventTest, OneRegisteredEventType) {
    EXPECT_EQ(WindowMessageEvent::EventType(), WindowMessageEvent::EventType());
    EXPECT_GE(WindowMessageEvent::EventType(), QEvent::User);
    EXPECT_LE(WindowMessageEvent::EventType(), QEvent::MaxUser);
}

TEST(SendWindowMessageTest, DeliversSynchronouslyAndGivesTheResult) {
    RecordingWidget window;
    window.answer = -42;
    const uint32_t id = RegisterWindowMessage("WINMSG_TEST_SEND");
    // The extreme values show that neither parameter is narrowed or changes sign on the way.
    const uintptr_t wParam = UINTPTR_MAX;
    const intptr_t lParam = INTPTR_MIN;

    const intptr_t result = SendWindowMessage(&window, id, wParam, lParam);

    // Handled before the send returned: no event loop ran in between.
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, id);
    EXPECT_EQ(window.received[0].wParam, wParam);
    EXPECT_EQ(window.received[0].lParam, lParam);
    EXPECT_EQ(result, -42);

    // Below 0xC000, so this identifier was not registered by name; it is delivered in the same
    // way.
    EXPECT_EQ(SendWindowMessage(&window, 0x840E, 7, 0), -42);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[1].message, 0x840Eu);
    EXPECT_EQ(window.received[1].wParam, 7u);
}

TEST(SendWindowMessageTest, UnhandledMessageGivesZero) {
    RecordingWidget window;
    window.handle = false;
    EXPECT_EQ(SendWindowMessage(&window, 0x840E, 1, 2), 0);
    EXPECT_EQ(window.received.size(), 1u);

    // A plain QWidget does not know the event type, so nothing sets a result and the send gives 0.
    QWidget plain;
    EXPECT_EQ(SendWindowMessage(&plain, 0x840E, 1, 2), 0);
}

TEST(SendWindowMessageTest, NullTargetDeliversNothing) {
    EXPECT_EQ(SendWindowMessage(nullptr, 0x840E, 1, 2), 0);
}

TEST(MainWindowTest, SetReadAndGoneWithTheWindow) {
    EXPECT_EQ(MainWindow(), nullptr);
    auto* window = new QWidget;
    SetMainWindow(window);
    EXPECT_EQ(MainWindow(), window);
    // No call to SetMainWindow follows the deletion: the stored pointer has to clear itself.
    delete window;
    EXPECT_EQ(MainWindow(), nullptr);

    QWidget other;
    SetMainWindow(&other);
    EXPECT_EQ(MainWindow(), &other);
    // Cleared by hand before the local window goes out of scope, which also leaves no main window
    // for later tests.
    SetMainWindow(nullptr);
    EXPECT_EQ(MainWindow(), nullptr);
}

} // namespace
