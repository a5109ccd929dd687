/*
 * Tests the box that reports a refused change to a project's values. Each test arms ReadAndClose
 * before the refused call, because that call returns only once the modal box is closed. A timer
 * fires inside the box's event loop, copies what it finds into a ShownBox and clicks OK. The
 * fixture installs the presenter and main window first and undoes both at the end.
 */
#include "page/refusal_box.h"
#include "platform/winmsg/window_message.h"
#include "store/project.h"
#include "store/store_builder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A copy of what the box showed, readable after the call has returned. `shown` stays false when no
// box was read, so the tests assert it before relying on the rest.
struct ShownBox {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool topmost = false;
    QWidget* owner = nullptr;
    std::string title;
    std::string text;
    int shownLines = 0; // the lines the box's text takes as laid out
};

// Reads the refusal box once it is shown and closes it with its OK button.
void ReadAndClose(ShownBox& seen) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the box is up do nothing; the next one, 10 ms later, looks again.
        if (box == nullptr || !box->isVisible())
            return;
        timer->stop();
        // The timer is still emitting its timeout here, so its deletion has to wait for the event
        // loop.
        timer->deleteLater();
        seen = {true,
                box->icon(),
                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                box->parentWidget(),
                box->windowTitle().toStdString(),
                box->text().toStdString()};
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
            const QRect room = label->contentsRect();
            // The height is far beyond any text's, so only the label's width decides where lines
            // wrap.
            const QRect laid = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                                 Qt::TextWordWrap, label->text());
            seen.shownLines = laid.height() / label->fontMetrics().lineSpacing();
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    timer->start(10);
}

class RefusalBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = InstallRefusalBox();
        SetMainWindow(&mainWindow);
        mainWindow.show();
        StoreBuilder(context.project)
            .Program("GLOBAL")
            .Directive("ppt", LevelInstall)
            .Values(LevelInstall, {"a.ptf"})
            .Controls(LevelInstall, {"lock"});
        context.project.logFilePath = "/nonexistent-dir/cpm.log"; // no log wanted here
        context.project.SelectProgram("GLOBAL");
        context.project.FindDirective("ppt");
    }
    void TearDown() override {
        // Clears the pointer before the fixture destroys `mainWindow`.
        SetMainWindow(nullptr);
        SetRefusalPresenter(previous);
    }

    SetupContext context;
    QWidget mainWindow;
    RefusalPresenter previous;
};

TEST_F(RefusalBoxTest, AppendRefusalIsATopmostStopBoxOwnedByTheMainWindow) {
    ShownBox seen;
    ReadAndClose(seen);
    EXPECT_EQ(context.project.AppendValue("<b>.ptf"), -1);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(seen.owner, &mainWindow);
    EXPECT_EQ(seen.title, RefusalCaption);
    // An escaped value would read "&lt;b&gt;.ptf" and not be found.
    EXPECT_NE(seen.text.find("<b>.ptf"), std::string::npos);
    EXPECT_NE(seen.text.find("zel.cpm"), std::string::npos);
}

TEST_F(RefusalBoxTest, ClearRefusalIsAStopBoxNotOnTop) {
    ShownBox seen;
    ReadAndClose(seen);
    EXPECT_EQ(context.project.ClearValues(), -1);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_FALSE(seen.topmost);
}

// The text has one line break of its own; laid out in the box it takes two lines, no lone word
// on a third.
TEST_F(RefusalBoxTest, TextBreaksOnlyWhereItsLineBreakIs) {
    // A short and a longer value, as the longer one is likelier to wrap.
    for (const char* value : {"a.ptf", "./parts/connectors.ptf"}) {
        SCOPED_TRACE(value);
        ShownBox seen;
        ReadAndClose(seen);
        EXPECT_EQ(context.project.AppendValue(value), -1);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(std::count(seen.text.begin(), seen.text.end(), '\n'), 1);
        EXPECT_EQ(seen.shownLines, 2) << seen.text;
    }
}

} // namespace
