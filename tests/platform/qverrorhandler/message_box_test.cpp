/*
 * Exercises CQVErrorHandler twice: with a real QMessageBox, and with a presenter that stands in
 * for it. The real box blocks its caller in a nested event loop, so the first test starts a
 * polling timer beforehand; its callback copies what the box shows and closes it, which lets the
 * blocked call return. The presenter is static state shared by both tests, so the first clears it
 * and the second puts the previous one back.
 */
#include "platform/qverrorhandler/error_handler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Plain copies of the box's properties, because the box itself no longer exists when the
// expectations run.
struct SeenBox {
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool modal = false;
    bool hasOk = false;
    int buttons = 0;
};

// Waits for the modal box inside the box's own event loop, notes what it shows and presses OK.
TEST(MessageBoxTest, RealBoxIsModalAndClosedWithOk) {
    CQVErrorHandler::SetPresenter({});
    const std::vector<std::string> args{"<b>Part Table</b>"};
    const std::string expected = CQVErrorHandler::FormatMessage("T-BOX-UNKNOWN", args);

    // Stays empty if the callback never meets a box, which the first assertion after the call
    // reports.
    std::optional<SeenBox> seen;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Never hang the run when no box turns up in the loop.
            if (clock.elapsed() > 10000) {
                // Closing the windows ends a nested loop that one of them holds, so the test can
                // go on to fail normally.
                for (QWidget* widget : QApplication::topLevelWidgets())
                    widget->close();
            }
            return;
        }
        // Stopped before the click, so no further tick can look at a box that is already closing.
        poll.stop();
        SeenBox s;
        s.caption = box->windowTitle();
        s.text = box->text();
        s.format = box->textFormat();
        s.modal = box->isModal() && box->isVisible();
        s.buttons = static_cast<int>(box->buttons().size());
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        s.hasOk = ok != nullptr;
        seen = s;
        if (ok != nullptr)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->done(0);
    });
    poll.start();

    const int result = CQVErrorHandler::MessageBoxOkList("T-BOX-UNKNOWN", args);
    poll.stop();

    ASSERT_TRUE(seen.has_value()) << "no modal message box was shown";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen->caption, "Project Setup");
    EXPECT_EQ(seen->text.toStdString(), expected);
    EXPECT_EQ(seen->format, Qt::PlainText) << "arguments must not be read as markup";
    EXPECT_TRUE(seen->modal);
    EXPECT_TRUE(seen->hasOk);
    EXPECT_EQ(seen->buttons, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is gone after OK";
}

// A presenter takes the box's place: nothing modal appears and the call returns at once.
TEST(MessageBoxTest, PresenterReplacesTheBox) {
    int calls = 0;
    bool modalSeen = false;
    const auto previous = CQVErrorHandler::SetPresenter(
        [&](const std::string&, const std::vector<std::string>&, const std::string&) {
            // Counted so that a presenter that is skipped, or called twice, fails the test.
            ++calls;
            modalSeen = QApplication::activeModalWidget() != nullptr;
        });
    EXPECT_EQ(CQVErrorHandler::MessageBoxOk("PPTSTP-102"), 0);
    CQVErrorHandler::SetPresenter(previous);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(modalSeen);
}

} // namespace
