/*
 * Tests the dialogs built from templates: their controls and geometry, tab order, dialog units,
 * modal results and two-way data exchange. Page tests create a TemplateDialog as a child of the
 * fixture's host widget and reach its controls by id. The popup test runs DoModal, which blocks,
 * and so arms a callback beforehand to act on the dialog. The fixture holds the module resources
 * while a test runs; the last test does without the fixture to show that creation then fails.
 */
#include "modal_answer.h"
#include "page/template_dialog.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace ResourceId;

class TemplateDialogTest : public ::testing::Test {
protected:
    // Declared before `host`, so it is constructed first and destroyed last.
    ScopedModuleResources resources;
    QWidget host;
};

// What one control must look like. Its rectangle stays in dialog units and is mapped to pixels
// only when compared, so the table does not depend on the size of the font.
struct ExpectedControl {
    int id;
    const char* className;
    const char* text;
    QRect dialogUnits;
    bool visible;
    bool enabled;
};

// The order of the rows matters: template_order_is_tab_order expects the focus chain to give the
// ids in just this order.
const ExpectedControl kPageControls[] = {
    {UseLibraryPptBox,
     "QCheckBox",
     "Use Cell Level Physical Part Table Files",
     {7, 191, 140, 10},
     true,
     true},
    {MergePptBox, "QCheckBox", "Merge Physical Part Table Files", {7, 203, 113, 9}, true, true},
    {MatchCaseBox, "QCheckBox", "Perform Case Sensitive Row Match", {7, 215, 127, 10}, true, true},
    {PptList, "QListWidget", "", {7, 20, 260, 46}, true, true},
    {ExcludeList, "QListWidget", "", {7, 87, 260, 39}, true, true},
    {IncludeList, "QListWidget", "", {7, 146, 260, 39}, true, true},
    {IdOk, "QPushButton", "OK", {164, 215, 50, 14}, false, false},
    {IdCancel, "QPushButton", "Cancel", {217, 215, 50, 14}, false, false},
    {LabelPpt, "QLabel", "Physical Part Table Files", {7, 12, 78, 8}, true, true},
    {LabelExclude, "QLabel", "Exclude Part Tables", {7, 78, 68, 8}, true, true},
    {LabelInclude, "QLabel", "Include Part Tables", {7, 136, 84, 10}, true, true},
};

// Check boxes and push buttons are both read as QAbstractButton. Other kinds, such as the lists,
// give a null QString, which compares equal to the "" in the table.
QString TextOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

TEST_F(TemplateDialogTest, page_template_controls) {
    TemplateDialog page(PptPage);
    ASSERT_TRUE(page.Create(&host));
    // A child widget counts as visible only when its ancestors are shown, so without this the
    // visibility checks below would fail.
    host.show();

    EXPECT_FALSE(page.isWindow()) << "a borderless child of the host window";
    EXPECT_EQ(page.parentWidget(), &host);
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(page.windowTitle(), "");

    for (const ExpectedControl& e : kPageControls) {
        SCOPED_TRACE(e.id);
        QWidget* w = page.GetDlgItem(e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), e.className);
        EXPECT_EQ(w->objectName(), QStringLiteral("ctl%1").arg(e.id));
        EXPECT_EQ(w->property("controlId").toInt(), e.id);
        EXPECT_EQ(TextOf(w), e.text);
        EXPECT_EQ(w->isVisible(), e.visible);
        EXPECT_EQ(w->isEnabled(), e.enabled);
        const QRect& u = e.dialogUnits;
        EXPECT_EQ(w->geometry(), page.MapDialogRect(u.x(), u.y(), u.width(), u.height()));
    }
    // An id that the page has no control for gives null.
    EXPECT_EQ(page.GetDlgItem(24003), nullptr);

    auto* ppt = qobject_cast<QListWidget*>(page.GetDlgItem(PptList));
    auto* exclude = qobject_cast<QListWidget*>(page.GetDlgItem(ExcludeList));
    ASSERT_TRUE(ppt && exclude);
    EXPECT_EQ(ppt->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(ppt->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(exclude->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(exclude->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // OK stays the default button even though the page keeps it hidden and disabled.
    EXPECT_TRUE(qobject_cast<QPushButton*>(page.GetDlgItem(IdOk))->isDefault());
}

// Template order is the tab order: following the focus chain meets the controls in that order.
TEST_F(TemplateDialogTest, template_order_is_tab_order) {
    TemplateDialog page(PptPage);
    ASSERT_TRUE(page.Create(&host));
    std::vector<int> order;
    QWidget* w = page.GetDlgItem(UseLibraryPptBox);
    // The focus chain is a ring. The walk normally ends on meeting the first id again; the limit
    // of 40 steps keeps a broken chain from looping forever.
    for (int steps = 0; steps < 40 && w; ++steps, w = w->nextInFocusChain()) {
        // The chain also runs through widgets that are not template controls, such as the lists'
        // viewports, and these are passed over.
        if (w->parentWidget() != &page || !w->property("controlId").isValid())
            continue;
        const int id = w->property("controlId").toInt();
        if (!order.empty() && id == order.front())
            break;
        order.push_back(id);
    }
    std::vector<int> expected;
    for (const ExpectedControl& e : kPageControls)
        expected.push_back(e.id);
    EXPECT_EQ(order, expected);
}

TEST_F(TemplateDialogTest, dialog_units_follow_template_font) {
    TemplateDialog page(PptPage);
    ASSERT_TRUE(page.Create(&host));

    const QFont font = page.font();
    EXPECT_EQ(font.pointSize(), 8);
    if (QFontDatabase::hasFamily("MS Sans Serif"))
        EXPECT_EQ(font.family(), "MS Sans Serif");
    else
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());

    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The alphabet string has 52 letters, so width / 26 is twice the average letter width; adding
    // 1 before halving rounds to nearest. A width of 338 gives 13, then 14 / 2 = 7 for an average
    // of 6.5.
    const int unitX = (width / 26 + 1) / 2;
    const int unitY = metrics.height();
    ASSERT_GT(unitX, 0);
    // Four horizontal units make one unitX and eight vertical units make one unitY, so 40 by 80
    // gives ten of each.
    EXPECT_EQ(page.MapDialogRect(4, 8, 40, 80), QRect(unitX, unitY, 10 * unitX, 10 * unitY));
    // Quarter and eighth units round to the nearest pixel.
    EXPECT_EQ(page.MapDialogRect(7, 0, 0, 0).x(), (7 * unitX + 2) / 4);
    // With a unitY of 13, 12 units are 19.5 pixels, and (156 + 4) / 8 gives 20.
    EXPECT_EQ(page.MapDialogRect(0, 12, 0, 0).y(), (12 * unitY + 4) / 8);
    EXPECT_EQ(page.size(), page.MapDialogRect(0, 0, 274, 236).size());
}

// Escape must not end the page: its Cancel button is never enabled.
TEST_F(TemplateDialogTest, escape_does_not_close_page) {
    TemplateDialog page(PptPage);
    ASSERT_TRUE(page.Create(&host));
    host.show();
    QTest::keyClick(page.GetDlgItem(PptList), Qt::Key_Escape);
    EXPECT_TRUE(page.isVisible());
}

TEST_F(TemplateDialogTest, popup_template_runs_modal) {
    // One way to end the popup: `act` runs while DoModal waits, and `result` is what DoModal must
    // then return.
    struct Case {
        const char* name;
        std::function<void(TemplateDialog*)> act;
        int result;
    };
    const Case cases[] = {
        {"enter presses the default OK",
         [](TemplateDialog* d) { QTest::keyClick(d->GetDlgItem(ExcEdit), Qt::Key_Return); }, IdOk},
        {"escape cancels",
         [](TemplateDialog* d) { QTest::keyClick(d->GetDlgItem(ExcEdit), Qt::Key_Escape); },
         IdCancel},
        {"cancel button",
         [](TemplateDialog* d) { qobject_cast<QPushButton*>(d->GetDlgItem(IdCancel))->click(); },
         IdCancel},
        {"close box cancels", [](TemplateDialog* d) { d->close(); }, IdCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateDialog dialog(ExcludeDialog);
        bool seen = false;
        // Has to be armed before DoModal, which does not return until the dialog is ended. `seen`
        // proves that the callback ran, since its checks would otherwise be skipped unnoticed.
        AnswerNextModal<TemplateDialog>([&](TemplateDialog* d) {
            seen = true;
            EXPECT_TRUE(d->isWindow());
            EXPECT_TRUE(d->isModal());
            EXPECT_EQ(d->windowTitle(), "Exclude Physical Part Table");
            EXPECT_EQ(d->size(), d->MapDialogRect(0, 0, 186, 58).size());
            c.act(d);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_TRUE(seen);
    }
}

// A dialog with one check box and one text bound both ways.
class BoundDialog : public TemplateDialog {
public:
    BoundDialog() : TemplateDialog(PptPage) {}
    int32_t flag = 0;
    std::string label;
    bool bindWrongKind = false;

protected:
    // One list of bindings serves both directions: UpdateData(false) shows the members in the
    // controls, and UpdateData(true) reads the controls back into the members.
    void DoDataExchange(DataExchange& dx) override {
        dx.Check(UseLibraryPptBox, flag);
        dx.Text(LabelPpt, label);
        // Binds a list as if it were a check box, which must make UpdateData return false.
        if (bindWrongKind)
            dx.Check(PptList, flag);
    }
};

TEST_F(TemplateDialogTest, data_exchange_both_ways) {
    BoundDialog page;
    page.label = "Physical Part Table Files";
    ASSERT_TRUE(page.Create(&host));
    EXPECT_EQ(page.InitResult(), 1);
    auto* box = qobject_cast<QCheckBox*>(page.GetDlgItem(UseLibraryPptBox));
    ASSERT_NE(box, nullptr);
    // Qt emits clicked for a user's click or click(), but not for setChecked, so the count stays 0
    // if the exchange merely sets the state.
    QSignalSpy clicks(box, &QCheckBox::clicked);

    page.flag = 1;
    page.label = "a & <b>";
    ASSERT_TRUE(page.UpdateData(false));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(qobject_cast<QLabel*>(page.GetDlgItem(LabelPpt))->text(), "a & <b>");
    EXPECT_EQ(clicks.count(), 0) << "showing a state is no click";

    box->setChecked(false);
    // A value that neither state of the box yields, so the 0 expected below can only come from
    // reading the control.
    page.flag = 7;
    ASSERT_TRUE(page.UpdateData(true));
    EXPECT_EQ(page.flag, 0);
    EXPECT_EQ(page.label, "a & <b>");

    page.bindWrongKind = true;
    EXPECT_FALSE(page.UpdateData(true));
}

TEST(template_dialog_unregistered, missing_template_fails) {
    // The test means something only if the earlier tests in this process have released their
    // registrations.
    ASSERT_EQ(ModuleResourceRegistrations(), 0);
    QWidget host;
    TemplateDialog page(PptPage);
    EXPECT_FALSE(page.Create(&host));
    EXPECT_EQ(page.GetDlgItem(PptList), nullptr);
    TemplateDialog popup(ExcludeDialog);
    // A popup that cannot be built returns -1 at once, a value apart from the IdOk and IdCancel
    // results, and does not wait for an answer.
    EXPECT_EQ(popup.DoModal(), -1);
}

} // namespace
