#include "page/template_dialog.h"

#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "resources/window_styles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <limits>

namespace {

constexpr int kDefaultPointSize = 8;

// Rounds a * b / c to the nearest integer, as dialog unit conversion does.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : (product - c / 2) / c);
}

QFont TemplateFont(const std::string& name, int pointSize) {
    const int points = pointSize > 0 ? pointSize : kDefaultPointSize;
    const QString family = QString::fromStdString(name);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        return QFont(family, points);
    // The template font is a Windows bitmap font; elsewhere the system's sans-serif stands in.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(points);
    return font;
}

Qt::WindowFlags PopupFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

QWidget* MakeControl(const DialogControl& c, QWidget* parent) {
    const QString text = QString::fromStdString(c.text);
    switch (c.kind) {
    case ControlKind::AutoCheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);
        list->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy((c.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
        if (!(c.style & WS_BORDER))
            list->setFrameShape(QFrame::NoFrame);
        return list;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        // A focused push button takes Enter while it has the focus; the template's default
        // button takes it otherwise.
        button->setAutoDefault(true);
        button->setDefault(c.kind == ControlKind::DefPushButton);
        return button;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setText(text);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        edit->setFrame(c.style & WS_BORDER);
        // Browsing appends whole paths; a length cap would cut them off unseen.
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    }
    }
    return nullptr;
}

} // namespace

void DataExchange::Check(int controlId, int32_t& value) {
    auto* box = qobject_cast<QAbstractButton*>(dialog_.GetDlgItem(controlId));
    if (!box || !box->isCheckable()) {
        failed_ = true;
        return;
    }
    if (saving_)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DataExchange::Text(int controlId, std::string& value) {
    QWidget* control = dialog_.GetDlgItem(controlId);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (saving_)
            value = edit->text().toStdString();
        else
            edit->setText(QString::fromStdString(value));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        if (saving_)
            value = label->text().toStdString();
        else
            label->setText(QString::fromStdString(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (saving_)
            value = button->text().toStdString();
        else
            button->setText(QString::fromStdString(value));
    } else {
        failed_ = true;
    }
}

TemplateDialog::TemplateDialog(int templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {
    // Units are known before the window is made, for callers that lay out in dialog units.
    const auto t = FindDialogTemplate(templateId_);
    SetDialogFont(t ? TemplateFont(t->fontName, t->fontPointSize)
                    : TemplateFont(std::string(), kDefaultPointSize));
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::SetDialogFont(const QFont& font) {
    setFont(font);
    // The average width is taken over the 52 letters and rounded, as the window system
    // measures a dialog font.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseUnitX_ = (letters / 26 + 1) / 2;
    baseUnitY_ = metrics.height();
}

bool TemplateDialog::BuildFromTemplate() {
    if (built_)
        return true;
    const auto t = FindDialogTemplate(templateId_);
    if (!t)
        return false;
    style_ = t->style;
    caption_ = QString::fromStdString(t->caption);
    SetDialogFont(TemplateFont(t->fontName, t->fontPointSize));

    QWidget* previous = nullptr;
    for (const DialogControl& c : t->controls) {
        QWidget* control = MakeControl(c, this);
        control->setObjectName(QStringLiteral("ctl%1").arg(c.id));
        control->setProperty("controlId", c.id);
        control->setGeometry(MapDialogRect(c.x, c.y, c.cx, c.cy));
        if (c.style & WS_TABSTOP)
            control->setFocusPolicy(Qt::StrongFocus);
        else if (control->focusPolicy() != Qt::NoFocus)
            control->setFocusPolicy(Qt::ClickFocus);
        control->setEnabled(!(c.style & WS_DISABLED));
        control->setVisible(c.style & WS_VISIBLE);
        controls_.emplace(c.id, control);
        // Template order is the tab order.
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }

    const QSize size = MapDialogRect(0, 0, t->cx, t->cy).size();
    if (style_ & WS_CHILD)
        resize(size);
    else
        setFixedSize(size);

    if (auto* ok = qobject_cast<QPushButton*>(GetDlgItem(ResourceId::IdOk)))
        connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(ResourceId::IdCancel)))
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    built_ = true;
    ConnectCommands();
    return true;
}

bool TemplateDialog::Create(QWidget* parent) {
    if (!BuildFromTemplate())
        return false;
    if (style_ & WS_CHILD) {
        setParent(parent, Qt::Widget);
        move(0, 0);
    } else {
        setParent(parent, PopupFlags());
        setWindowTitle(caption_);
    }
    initResult_ = OnInitDialog();
    if (style_ & WS_VISIBLE)
        show();
    return true;
}

int TemplateDialog::DoModal() {
    if (!BuildFromTemplate())
        return -1;
    setWindowFlags(PopupFlags());
    setWindowTitle(caption_);
    initResult_ = OnInitDialog();
    // Anything but OK (a close from outside included) counts as cancelled.
    return exec() == ResourceId::IdOk ? ResourceId::IdOk : ResourceId::IdCancel;
}

QWidget* TemplateDialog::GetDlgItem(int controlId) const {
    const auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

bool TemplateDialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

QRect TemplateDialog::MapDialogRect(int x, int y, int cx, int cy) const {
    return QRect(MulDiv(x, baseUnitX_, 4), MulDiv(y, baseUnitY_, 8), MulDiv(cx, baseUnitX_, 4),
                 MulDiv(cy, baseUnitY_, 8));
}

void TemplateDialog::accept() {
    OnOK();
}

void TemplateDialog::reject() {
    const QWidget* cancel = GetDlgItem(ResourceId::IdCancel);
    if (cancel && !cancel->isEnabled())
        return;
    OnCancel();
}

void TemplateDialog::DoDataExchange(DataExchange&) {}

int TemplateDialog::OnInitDialog() {
    UpdateData(false);
    return 1;
}

void TemplateDialog::OnOK() {
    // A failed exchange keeps the dialog open, as a failed validation does.
    if (!UpdateData(true))
        return;
    done(ResourceId::IdOk);
}

void TemplateDialog::OnCancel() {
    done(ResourceId::IdCancel);
}
