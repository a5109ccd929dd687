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
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <limits>
#include <vector>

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

// Room left on each side of a text inside its control, in pixels, so that rounding of the
// text's advance never wraps or clips its last letter.
constexpr int kTextPadding = 2;

QStyleOptionButton ButtonOption(const QAbstractButton& button, const QSize& size) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = QRect(QPoint(0, 0), size);
    option.text = button.text();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// The width where the style draws a button's text, at `size`.
int ButtonTextWidth(const QAbstractButton& button, const QSize& size) {
    const QStyleOptionButton option = ButtonOption(button, size);
    const auto element = qobject_cast<const QCheckBox*>(&button) ? QStyle::SE_CheckBoxContents
                                                                 : QStyle::SE_PushButtonContents;
    return button.style()->subElementRect(element, &option, &button).width();
}

// The least width at which a word-wrapped text needs at most `height` pixels.
int WrappedWidth(const QFontMetrics& metrics, const QString& text, int from, int height) {
    auto fits = [&](int width) {
        return metrics
                   .boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2),
                                 Qt::TextWordWrap, text)
                   .height() <= height;
    };
    int low = from;
    int high = std::max(from, metrics.horizontalAdvance(text) + kTextPadding);
    if (fits(low))
        return low;
    while (low + 1 < high) {
        const int middle = low + (high - low) / 2;
        (fits(middle) ? high : low) = middle;
    }
    return high;
}

// The width a control needs to show its whole text at its height: its own width when the text
// fits, more when it does not. A static text with room for more than one line wraps first.
int NeededWidth(const QWidget& control) {
    const QSize size = control.size();
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        const int text = metrics.size(Qt::TextShowMnemonic, button->text()).width();
        const int room = ButtonTextWidth(*button, size);
        return size.width() + std::max(0, text + 2 * kTextPadding - room);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        const QRect contents = label->contentsRect();
        const int frame = size.width() - contents.width();
        if (label->text().isEmpty())
            return size.width();
        if (contents.height() < 2 * metrics.height())
            return std::max(size.width(),
                            metrics.horizontalAdvance(label->text()) + kTextPadding + frame);
        return std::max(size.width(),
                        WrappedWidth(metrics, label->text(), contents.width() - kTextPadding,
                                     contents.height()) +
                            kTextPadding + frame);
    }
    return size.width();
}

// The height a control needs to show its whole text at its width: a one-line static text whose
// line (with the font's leading, as it is drawn) is taller than the template gives it needs more.
int NeededHeight(const QWidget& control, int width) {
    const auto* label = qobject_cast<const QLabel*>(&control);
    if (label == nullptr || label->text().isEmpty())
        return control.height();
    const int frame = control.height() - label->contentsRect().height();
    const int frameWidth = control.width() - label->contentsRect().width();
    const QRect text = control.fontMetrics().boundingRect(
        QRect(0, 0, width - frameWidth, std::numeric_limits<int>::max() / 2),
        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
    return std::max(control.height(), text.height() + frame);
}

bool Stretches(const QWidget& control) {
    return qobject_cast<const QLineEdit*>(&control) || qobject_cast<const QListWidget*>(&control);
}

bool SameBand(const QRect& a, const QRect& b) {
    return a.top() < b.top() + b.height() && b.top() < a.top() + a.height();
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

    LinkPrompts();
    const QSize size = FitTexts(MapDialogRect(0, 0, t->cx, t->cy).size());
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

void TemplateDialog::LinkPrompts() {
    // An edit's prompt is the nearest static text above it that spans part of its width; as
    // the edit's buddy it names the edit (a screen reader reads it when the edit has focus).
    for (const auto& [id, control] : controls_) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (edit == nullptr)
            continue;
        const QRect at = edit->geometry();
        QLabel* prompt = nullptr;
        for (const auto& [otherId, other] : controls_) {
            auto* label = qobject_cast<QLabel*>(other);
            if (label == nullptr || label->buddy() != nullptr)
                continue;
            const QRect r = label->geometry();
            if (r.bottom() > at.top() || r.right() < at.left() || r.left() > at.right())
                continue;
            if (prompt == nullptr || r.bottom() > prompt->geometry().bottom())
                prompt = label;
        }
        if (prompt != nullptr)
            prompt->setBuddy(edit);
    }
}

QSize TemplateDialog::FitTexts(QSize size) {
    struct Placed {
        QWidget* control;
        QRect original;
        int left;
        int width;
        int Right() const { return left + width; }
        int OriginalRight() const { return original.left() + original.width(); }
    };
    std::vector<Placed> placed;
    for (const auto& [id, control] : controls_)
        placed.push_back({control, control->geometry(), control->x(), NeededWidth(*control)});
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.original.left() < b.original.left();
    });
    // A control that grows pushes the controls to its right in the same band along, keeping
    // the template's gaps between them, so their order and spacing stay.
    auto push = [&placed] {
        for (std::size_t i = 0; i < placed.size(); ++i) {
            Placed& p = placed[i];
            for (std::size_t j = 0; j < i; ++j) {
                const Placed& q = placed[j];
                if (q.OriginalRight() > p.original.left() || !SameBand(q.original, p.original))
                    continue;
                p.left = std::max(p.left, q.Right() + (p.original.left() - q.OriginalRight()));
            }
        }
    };
    auto rightmost = [&placed](bool original) {
        int right = 0;
        for (const Placed& p : placed)
            right = std::max(right, original ? p.OriginalRight() : p.Right());
        return right;
    };
    const int contentRight = rightmost(true);
    push();
    const int grow = rightmost(false) - contentRight;
    if (grow > 0) {
        // The grown dialog keeps its right margin: controls in its right half keep their
        // distance to the right edge, edits and lists that reach that edge widen with it.
        const int centre = size.width() / 2;
        for (Placed& p : placed) {
            if (p.original.left() >= centre)
                p.left = std::max(p.left, p.OriginalRight() + grow - p.width);
            else if (Stretches(*p.control) && p.OriginalRight() == contentRight)
                p.width += grow;
        }
        push();
    }
    const QSize fitted(size.width() + std::max(0, rightmost(false) - contentRight), size.height());
    // A text taller than its control (a font with more leading than the template's) takes the
    // pixels it lacks from the free space above it, else below it; the rows stay as they are.
    std::vector<QRect> rects;
    for (const Placed& p : placed)
        rects.emplace_back(p.left, p.original.top(), p.width, p.original.height());
    auto free = [&](const QRect& strip, std::size_t self) {
        if (strip.top() < 0 || strip.bottom() >= fitted.height())
            return false;
        for (std::size_t j = 0; j < placed.size(); ++j)
            if (j != self && !placed[j].control->isHidden() && rects[j].intersects(strip))
                return false;
        return true;
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        QRect& r = rects[i];
        const int lack = NeededHeight(*placed[i].control, r.width()) - r.height();
        if (lack <= 0)
            continue;
        if (free(QRect(r.left(), r.top() - lack, r.width(), lack), i))
            r.setTop(r.top() - lack);
        else if (free(QRect(r.left(), r.bottom() + 1, r.width(), lack), i))
            r.setBottom(r.bottom() + lack);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        placed[i].control->setGeometry(rects[i]);
    return fitted;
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
