#include "window_message.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <mutex>
#include <unordered_map>

namespace {
constexpr uint32_t firstRegisteredMessage = 0xC000;
constexpr uint32_t lastRegisteredMessage = 0xFFFF;

std::mutex registryMutex;
// Keyed by the name with ASCII letters folded to lower case, as the window system matches
// registered names without regard to case.
std::unordered_map<std::string, uint32_t> registry;
uint32_t nextMessage = firstRegisteredMessage;

QPointer<QWidget> mainWindow;

std::string FoldCase(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}
} // namespace

uint32_t RegisterWindowMessage(const std::string& name) {
    if (name.empty())
        return 0;
    std::string key = FoldCase(name);
    const std::lock_guard lock(registryMutex);
    if (const auto found = registry.find(key); found != registry.end())
        return found->second;
    if (nextMessage > lastRegisteredMessage)
        return 0;
    const uint32_t message = nextMessage++;
    registry.emplace(std::move(key), message);
    return message;
}

WindowMessageEvent::WindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

// Defined here so that the class's type information lives in this library only, and a receiver
// in another module recognises the event.
WindowMessageEvent::~WindowMessageEvent() = default;

QEvent::Type WindowMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

intptr_t SendWindowMessage(QWidget* target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (target == nullptr || QCoreApplication::instance() == nullptr)
        return 0;
    // Qt delivers a sent event on the calling thread; a window of another thread must not be
    // entered from here.
    if (target->thread() != QThread::currentThread())
        return 0;
    WindowMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.Result();
}

void SetMainWindow(QWidget* window) {
    mainWindow = window;
}

QWidget* MainWindow() {
    return mainWindow.data();
}
