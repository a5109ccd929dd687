#pragma once

#include <QObject>
#include <QString>

// For test drivers: each time a window is shown, appends one JSON line to a file with the
// window's title, native id and size, and every visible widget in it with its class, object
// name, text, state and rectangle relative to the window. A driver that sends real input events
// then clicks widgets by what they are, not by guessed coordinates. SIGUSR1 appends the lines of
// every window shown again, for a driver that needs the state after an action.
class WidgetMapWriter : public QObject {
    Q_OBJECT
public:
    explicit WidgetMapWriter(QString path, QObject* parent = nullptr);

    // Appends the line for `window` now.
    void Write(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString path_;
};
