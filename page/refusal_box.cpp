#include "page/refusal_box.h"

#include "host/winmsg/window_message.h"

#include <QMessageBox>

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
    message.exec();
}

RefusalPresenter InstallRefusalBox() {
    return SetRefusalPresenter(&ShowRefusalMessageBox);
}
