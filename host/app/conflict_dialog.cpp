/*
 * Asks about each conflicting directive in a modal box and returns one choice per row, in the
 * order of the question's rows. The constructor gives each row its own button group, whose button
 * ids are the ConflictChoice values, and a click in a group runs UpdateAccept, which opens the
 * accept button once no group is left unanswered. ShowConflictDialog runs the box and reads
 * Choices only after it was accepted; a cancel and a missing display both come back as nullopt.
 */
#include "host/app/conflict_dialog.h"

#include "host/app/setup_window.h"
#include "host/app/tcl_command_host.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

// The flag decides, not an empty list: a directive can stand in the file with no values, and that
// goes to JsonWords like other values.
std::string ShownValues(const std::vector<std::string>& values, bool removed) {
    return removed ? std::string("(not in the file)") : JsonWords(values);
}

ConflictDialog::ConflictDialog(const ConflictQuestion& question, QWidget* parent)
    : QDialog(parent) {
    setObjectName("ConflictBox");
    setWindowTitle(QString::fromStdString(question.title));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromStdString(question.text));
    text->setObjectName("conflictText");
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    int column = 0;
    for (const char* heading : {"Directive", "On disk", "Yours", "", ""}) {
        auto* label = new QLabel(QString::fromUtf8(heading));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        grid->addWidget(label, 0, column++);
    }
    for (std::size_t i = 0; i < question.rows.size(); ++i) {
        const levelfiles::Conflict& row = question.rows[i];
        // Grid row 0 holds the headings, so conflict 0 goes to grid row 1, while its object names
        // keep the 0 (`keepMine0`).
        const int at = static_cast<int>(i) + 1;
        const QString index = QString::number(i);
        const std::string file = std::filesystem::path(row.path).filename().string();
        auto* name = new QLabel(
            QString::fromStdString(row.section + "." + row.directive + " (" + file + ")"));
        name->setObjectName("conflictName" + index);
        name->setToolTip(QString::fromStdString(row.path));
        auto* disk = new QLabel(QString::fromStdString(ShownValues(row.onDisk, row.removed)));
        disk->setObjectName("conflictDisk" + index);
        auto* mine = new QLabel(QString::fromStdString(ShownValues(row.mine, row.mineRemoved)));
        mine->setObjectName("conflictMine" + index);
        for (QLabel* label : {disk, mine}) {
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        auto* keep = new QRadioButton("Keep mine");
        keep->setObjectName("keepMine" + index);
        auto* take = new QRadioButton("Take theirs");
        take->setObjectName("takeTheirs" + index);
        // The radio buttons share one parent widget, so without a group per row a choice in one
        // row would clear the choice in another. The enum values as ids let Choices cast
        // checkedId() straight back. Neither button starts checked, which checkedId() reports as
        // -1.
        auto* group = new QButtonGroup(this);
        group->addButton(keep, static_cast<int>(ConflictChoice::KeepMine));
        group->addButton(take, static_cast<int>(ConflictChoice::TakeTheirs));
        connect(group, &QButtonGroup::idClicked, this, &ConflictDialog::UpdateAccept);
        groups_.push_back(group);
        grid->addWidget(name, at, 0);
        grid->addWidget(disk, at, 1);
        grid->addWidget(mine, at, 2);
        grid->addWidget(keep, at, 3);
        grid->addWidget(take, at, 4);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    accept_ = buttons->addButton(QString::fromStdString(question.acceptText),
                                 QDialogButtonBox::AcceptRole);
    accept_->setObjectName("conflictAccept");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("conflictCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Run once by hand, after `accept_` is set, because no click has happened yet: with rows the
    // button starts disabled, and with no rows it is enabled at once.
    UpdateAccept();
    const int line = fontMetrics().height();
    // The scroll area's hint leaves out its rows: the box is made wide enough for them (and a
    // vertical scroll bar), so that no choice is cut off at the right, as far as the screen has
    // room.
    const QMargins margins = layout->contentsMargins();
    const int rowsWidth = rows->sizeHint().width() + margins.left() + margins.right() +
                          scroll->verticalScrollBar()->sizeHint().width();
    // With a line height of 16 the box is at least 800 wide, unless the screen is narrower, and at
    // most 480 high; rows beyond that height are reached by scrolling.
    int width = std::max({sizeHint().width(), rowsWidth, 50 * line});
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    resize(width, std::min(sizeHint().height() + rows->sizeHint().height(), 30 * line));
}

// An unanswered row would give -1 cast to ConflictChoice, which is neither enumerator, so the
// result is usable only when the accept button was enabled.
std::vector<ConflictChoice> ConflictDialog::Choices() const {
    std::vector<ConflictChoice> choices;
    for (const QButtonGroup* group : groups_)
        choices.push_back(static_cast<ConflictChoice>(group->checkedId()));
    return choices;
}

void ConflictDialog::UpdateAccept() {
    bool all = true;
    for (const QButtonGroup* group : groups_)
        all = all && group->checkedId() >= 0;
    accept_->setEnabled(all);
}

ConflictAnswer ShowConflictDialog(QWidget* parent, const ConflictQuestion& question) {
    // Checked before the dialog is built, so no widget is created without a display. Callers must
    // treat nullopt as no decision, not as an empty list of choices.
    if (!DisplayAvailable())
        return std::nullopt;
    ConflictDialog dialog(question, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choices();
}
