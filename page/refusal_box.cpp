#include "page/refusal_box.h"

#include "platform/winmsg/window_message.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace {

// The box's own width breaks a line of the text just before its last word or two, which then
// stand alone above the text's own line break. Wide enough for the text's longest line, the box
// breaks lines only where the text does; a line wider than most of the screen still wraps.
void KeepLinesWhole(QMessageBox& message) {
    auto* label = message.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr)
        return;
    const QFontMetrics metrics = label->fontMetrics();
    int widest = 0;
    for (const QString& line : message.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen* screen = message.screen();
    const int limit = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
    // Too wide for that, the longest line wraps into lines of even length.
    const int room = widest + metrics.averageCharWidth();
    const int lines = limit > 0 ? (room + limit - 1) / limit : 1;
    label->setMinimumWidth(
        lines <= 1 ? room : std::min(limit, room / lines + 4 * metrics.averageCharWidth()));
}

} // namespace

void ShowRefusalMessageBox(const RefusalBox& box) {
    QMessageBox message(MainWindow());
    message.setObjectName(QStringLiteral("RefusalBox"));
    message.setIcon(box.StopIcon() ? QMessageBox::Critical : QMessageBox::NoIcon);
    message.setWindowTitle(QString::fromStdString(box.caption));
    message.setText(QString::fromStdString(box.text));
    // The report texts are plain; a value holding "<" must not be taken for markup.
    message.setTextFormat(Qt::PlainText);
    message.setStandardButtons(QMessageBox::Ok);
    if (box.Topmost())
        message.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    KeepLinesWhole(message);
    message.exec();
}

RefusalPresenter InstallRefusalBox() {
    return SetRefusalPresenter(&ShowRefusalMessageBox);
}
