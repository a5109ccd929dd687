#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Ends every open modal dialog, innermost first (a failed answer may have opened nested ones).
inline void EndAllModalDialogs() {
    for (int i = 0; i < 16; ++i) {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        modal->done(QDialog::Rejected);
    }
}

// Answers a real modal dialog from the test: polls the running event loop until a modal widget
// of type W (other than `notThis`) is open, then runs `answer` on it. A dialog that the answer
// leaves open is ended after a few seconds with a failure, so a broken answer cannot hang the
// test. Schedule the answer before the call that runs the modal loop.
template <class W>
void AnswerNextModal(std::function<void(W*)> answer, QWidget* notThis = nullptr) {
    auto* poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer, notThis] {
        QWidget* modal = QApplication::activeModalWidget();
        W* dialog = qobject_cast<W*>(modal);
        if (dialog && dialog != notThis && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            // Armed before the answer runs: an answer that opens a nested dialog by mistake
            // does not return until that dialog ends.
            QPointer<QDialog> watched = qobject_cast<QDialog*>(modal);
            QTimer::singleShot(3000, [watched] {
                if (watched && watched->isVisible()) {
                    ADD_FAILURE() << "the answered dialog is still open";
                    EndAllModalDialogs();
                }
            });
            answer(dialog);
            return;
        }
        if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog of the expected kind appeared";
            EndAllModalDialogs();
        }
    });
    poll->start();
}
