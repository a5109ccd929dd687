/*
 * Checks that the texts of the template dialogs fit their controls in the interface font a run is
 * given, and that controls which grew to make room keep the template's arrangement. Each test runs
 * once per entry of kTemplates, building the dialog under a host widget. It then measures the live
 * controls or compares their geometry with the template's rectangles, mapped to pixels by the same
 * dialog. SetUp first confirms that the named font is the one really in use, since measuring a
 * substitute would prove nothing about it.
 */
#include "page/template_dialog.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

// Run with each of several interface fonts and scales (see dialogs.cmake): the texts must fit in
// the dialog font whichever it is.
namespace {

using namespace ResourceId;

struct TemplateCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int id;
};

const TemplateCase kTemplates[] = {
    {"page", PptPage},
    {"exclude", ExcludeDialog},
    {"add", AddPptDialog},
};

// Collects the direct children tagged with a controlId, which leaves out the inner widgets that
// controls such as lists create for themselves.
std::vector<QWidget*> Controls(const TemplateDialog& dialog) {
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").isValid())
            controls.push_back(w);
    return controls;
}

// Where the style draws the text of a check box or push button.
QRect ButtonTextRoom(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    option.text = button.text();
    auto element = QStyle::SE_CheckBoxContents;
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        element = QStyle::SE_PushButtonContents;
        // A style may reserve a margin for the default frame around such buttons, which leaves
        // less room for the text; without these flags the room could come out too large.
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return button.style()->subElementRect(element, &option, &button);
}

// Empty when the control shows all of its text, else what is cut.
std::string Clipped(const QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        // The "&" that marks a mnemonic is not drawn, so "&Add" is measured as "Add".
        const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
        const QRect room = ButtonTextRoom(*button);
        if (text.width() > room.width() || text.height() > room.height())
            return "text " + std::to_string(text.width()) + "x" + std::to_string(text.height()) +
                   " in " + std::to_string(room.width()) + "x" + std::to_string(room.height());
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        const QRect room = label->contentsRect();
        // Only the width limits the wrapping, as the height is practically unbounded. A single
        // word too long for the room cannot wrap and shows up as a text wider than the room.
        const QRect text =
            metrics.boundingRect(QRect(0, 0, room.width(), std::numeric_limits<int>::max() / 2),
                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
        if (text.width() > room.width() || text.height() > room.height())
            return "wrapped text " + std::to_string(text.width()) + "x" +
                   std::to_string(text.height()) + " in " + std::to_string(room.width()) + "x" +
                   std::to_string(room.height());
    }
    // Controls that are neither buttons nor labels, such as lists, have no fixed text to cut and
    // end up here too.
    return {};
}

class TemplateFitTest : public ::testing::TestWithParam<TemplateCase> {
protected:
    // The registration names the font the dialogs must be drawn with; a machine without it
    // cannot run this registration.
    void SetUp() override {
        const char* family = std::getenv("PPTSETUP_TEST_FONT");
        // An unset variable is an error in how the test was registered and fails, while a font
        // that is not installed only skips the test.
        ASSERT_NE(family, nullptr) << "PPTSETUP_TEST_FONT names the interface font";
        if (!QFontDatabase::hasFamily(QString::fromUtf8(family)))
            GTEST_SKIP() << family << " is not installed";
        TemplateDialog dialog(ResourceId::PptPage);
        ASSERT_TRUE(dialog.Create(&host));
        // QFontInfo tells the family that font matching really chose; QFont::family() would only
        // repeat the one asked for.
        ASSERT_EQ(QFontInfo(dialog.font()).family().toStdString(), family);
    }

    ScopedModuleResources resources;
    QWidget host;
};

TEST_P(TemplateFitTest, every_text_fits_its_control) {
    TemplateDialog dialog(GetParam().id);
    ASSERT_TRUE(dialog.Create(&host));
    for (QWidget* control : Controls(dialog)) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(Clipped(*control), "");
    }
}

TEST_P(TemplateFitTest, every_control_lies_inside_its_dialog) {
    TemplateDialog dialog(GetParam().id);
    ASSERT_TRUE(dialog.Create(&host));
    for (QWidget* control : Controls(dialog)) {
        SCOPED_TRACE(control->objectName().toStdString());
        // The controls are direct children, so their geometry is already in the coordinates of
        // dialog.rect().
        EXPECT_TRUE(dialog.rect().contains(control->geometry()))
            << "control at " << control->x() << "," << control->y() << " size " << control->width()
            << "x" << control->height() << " in " << dialog.width() << "x" << dialog.height();
    }
}

// Growing keeps the template's rows and left-to-right order; nothing shrinks. A control grows
// taller only for a text that needs it, and still covers its template rows.
TEST_P(TemplateFitTest, growing_keeps_order_and_rows) {
    TemplateDialog dialog(GetParam().id);
    ASSERT_TRUE(dialog.Create(&host));
    const auto t = FindDialogTemplate(GetParam().id);
    ASSERT_TRUE(t);
    // The dialog may grow wider than its template but must keep the template's height.
    EXPECT_GE(dialog.width(), dialog.MapDialogRect(0, 0, t->cx, t->cy).width());
    EXPECT_EQ(dialog.height(), dialog.MapDialogRect(0, 0, t->cx, t->cy).height());
    for (const DialogControl& a : t->controls) {
        SCOPED_TRACE(a.id);
        const QRect templ = dialog.MapDialogRect(a.x, a.y, a.cx, a.cy);
        QWidget* control = dialog.GetDlgItem(a.id);
        const QRect now = control->geometry();
        EXPECT_LE(now.top(), templ.top());
        EXPECT_GE(now.bottom(), templ.bottom());
        if (now.height() != templ.height()) {
            const auto* label = qobject_cast<const QLabel*>(control);
            ASSERT_NE(label, nullptr) << "only a static text grows taller";
            // The right side is the height the template left for text once the label's own margins
            // are taken off. With a template height of 16 and no margins, a text 26 high justifies
            // growing and one 13 high does not.
            EXPECT_GT(label->fontMetrics()
                          .boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                        Qt::TextWordWrap, label->text())
                          .height(),
                      templ.height() - (label->height() - label->contentsRect().height()))
                << "grew taller than its text needs";
        }
        EXPECT_GE(now.left(), templ.left());
        EXPECT_GE(now.width(), templ.width());
        for (const DialogControl& b : t->controls) {
            // Two controls share a row when their vertical spans overlap. Spans 215 to 225 and 215
            // to 229 do; 191 to 201 and 203 to 212 do not.
            const bool sameRow = a.y < b.y + b.cy && b.y < a.y + a.cy;
            // Only pairs where `a` ends at or before the start of `b` are compared. The loops also
            // visit each pair the other way round, so no order is missed.
            if (!sameRow || a.x + a.cx > b.x)
                continue;
            EXPECT_LE(now.right(), dialog.GetDlgItem(b.id)->geometry().left())
                << a.id << " left of " << b.id;
        }
    }
}

// Two shown controls that the template keeps apart stay apart, however they grew.
TEST_P(TemplateFitTest, controls_apart_in_the_template_stay_apart) {
    TemplateDialog dialog(GetParam().id);
    ASSERT_TRUE(dialog.Create(&host));
    const auto t = FindDialogTemplate(GetParam().id);
    ASSERT_TRUE(t);
    for (const DialogControl& a : t->controls) {
        for (const DialogControl& b : t->controls) {
            const QWidget* wa = dialog.GetDlgItem(a.id);
            const QWidget* wb = dialog.GetDlgItem(b.id);
            // Comparing ids takes each pair once and never a control with itself. isHidden() is
            // true only for controls hidden explicitly; isVisible() would be false for all of them
            // here, because the host is never shown. Pairs that already overlap in the template
            // are left out.
            if (a.id >= b.id || wa->isHidden() || wb->isHidden() ||
                dialog.MapDialogRect(a.x, a.y, a.cx, a.cy)
                    .intersects(dialog.MapDialogRect(b.x, b.y, b.cx, b.cy)))
                continue;
            EXPECT_FALSE(wa->geometry().intersects(wb->geometry())) << a.id << " overlaps " << b.id;
        }
    }
}

// Names each run after its template, so the "add" entry gives names ending in "/add" instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(templates, TemplateFitTest, ::testing::ValuesIn(kTemplates),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
