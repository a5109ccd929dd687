// Tool tips show their text exactly and wrap to fit the screen, a long path without spaces
// included.

#include "page/tool_tip.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>
#include <string>

namespace {

// What the user reads of a tool tip: the text of its markup, without the invisible breaks.
QString Shown(const QString& markup) {
    QTextDocument document;
    document.setHtml(markup);
    return document.toPlainText().remove(QChar(0x200B));
}

struct TipCase {
    const char* name;
    QString plain;
};

const QString kLongPath = QStringLiteral("/") + QString(40, QLatin1Char('d')) +
                          QStringLiteral("/deeper/") + QString(300, QLatin1Char('p')) +
                          QStringLiteral(".ptf");

const TipCase kTips[] = {
    {"short", QStringLiteral("Add a part table to include")},
    {"markup", QStringLiteral("./<b>bold</b>&amp;.ptf")},
    {"spaces_kept", QStringLiteral("two  spaces,\nthen a second line")},
    {"long_path", QStringLiteral("Not found: ") + kLongPath},
    {"long_name", QString(500, QLatin1Char('N'))},
    {"long_words",
     QString(60, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word "))},
};

class ToolTipText : public ::testing::TestWithParam<TipCase> {};

TEST_P(ToolTipText, shows_exactly_its_text) {
    EXPECT_EQ(Shown(ToolTipMarkup(GetParam().plain)).toStdString(), GetParam().plain.toStdString());
}

// The toolkit's tip window, as it is shown for the tip.
TEST_P(ToolTipText, is_no_wider_than_the_screen) {
    QWidget anchor;
    anchor.resize(40, 20);
    anchor.show();
    const QRect screen = anchor.screen()->geometry();
    QToolTip::showText(anchor.mapToGlobal(QPoint(5, 5)), ToolTipMarkup(GetParam().plain), &anchor);
    QLabel* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            tip = qobject_cast<QLabel*>(window);
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), screen.width());
    // Wrapped where it must, not everywhere: a short tip stays on one line.
    if (GetParam().plain.size() < 40) {
        EXPECT_LT(tip->height(), 3 * tip->fontMetrics().lineSpacing());
    }
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(tips, ToolTipText, ::testing::ValuesIn(kTips),
                         [](const auto& row) { return std::string(row.param.name); });

// A narrow screen cannot be asked for offscreen: the widest tip stays well inside this one.
TEST(ToolTipWidth, a_long_path_wraps_to_a_few_hundred_pixels) {
    QLabel label;
    label.setWordWrap(true);
    label.setText(ToolTipMarkup(QStringLiteral("Not found: ") + kLongPath));
    EXPECT_LT(label.sizeHint().width(), 100 * label.fontMetrics().averageCharWidth());
}

} // namespace
