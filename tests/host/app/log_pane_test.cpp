// The log pane follows the lines that come while its view is at the end, and stays where the
// user scrolled to read otherwise.

#include "host/app/setup_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <string>

namespace {

// Whether the end of the pane's text is inside its viewport.
bool EndInView(const LogPane& pane) {
    QTextCursor end(pane.document());
    end.movePosition(QTextCursor::End);
    const QRect at = pane.cursorRect(end);
    return at.top() >= 0 && at.bottom() < pane.viewport()->height();
}

struct LineCase {
    const char* name;
    std::size_t characters; // of each line; the wider ones wrap over several lines
};

const LineCase kLines[] = {
    {"short", 20},
    {"wrapped", 180},
    {"summarised", 900},
};

class LogPaneFollows : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override {
        pane.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pane.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        pane.resize(320, pane.sizeHint().height());
        pane.show();
        QApplication::processEvents();
    }
    // `count` lines at once, as a commit logs its lines, then the events they cause.
    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            std::string line = "line " + std::to_string(lines++) + " ";
            line.resize(GetParam().characters, 'x');
            pane.AppendSummarised(QString::fromStdString(line), 3);
        }
        QApplication::processEvents();
    }
    LogPane pane;
    int lines = 0;
};

TEST_P(LogPaneFollows, the_newest_line_stays_in_view) {
    for (int round = 0; round < 5; ++round) {
        Append(4);
        EXPECT_TRUE(EndInView(pane)) << "after " << lines << " lines";
    }
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0) << "the lines never filled the pane";
}

// As when the window is fitted to a smaller screen after the first lines came.
TEST_P(LogPaneFollows, the_newest_line_stays_in_view_after_the_pane_shrinks) {
    Append(3);
    pane.resize(pane.width(), pane.minimumSizeHint().height());
    QApplication::processEvents();
    for (int round = 0; round < 3; ++round) {
        Append(2);
        EXPECT_TRUE(EndInView(pane)) << "after " << lines << " lines";
    }
}

TEST_P(LogPaneFollows, a_user_reading_above_is_left_there_until_back_at_the_end) {
    Append(12);
    QScrollBar* bar = pane.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1);
    bar->setValue(1);
    QApplication::processEvents();
    // The line at the top stays there (the bar's value may change as lines are laid out).
    const int top = pane.cursorForPosition(QPoint(0, 0)).blockNumber();
    Append(3);
    EXPECT_EQ(pane.cursorForPosition(QPoint(0, 0)).blockNumber(), top);
    EXPECT_FALSE(EndInView(pane));

    bar->setValue(bar->maximum());
    Append(3);
    EXPECT_TRUE(EndInView(pane));
}

INSTANTIATE_TEST_SUITE_P(lines, LogPaneFollows, ::testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
