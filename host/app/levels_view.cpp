/*
 * Builds a read-only dialog that sets each part table directive against the level files, with a
 * second table of the variables their values use. The constructor does nearly all the work: it
 * reads the files once, fills one row per directive from those documents and the store, measures
 * the columns, and then builds the variables table from the same documents. The measured widths
 * are kept, and an event filter on the table's viewport shares the room out again from them at
 * each resize. The filter therefore has to be installed after the measuring.
 */
#include "host/app/levels_view.h"

#include "host/app/accessibility.h"
#include "host/app/directive_levels.h"
#include "page/current_while_focused.h"
#include "store/expand.h"
#include "store/program.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The page's six directives, in the page's order.
constexpr const char* PartTableDirectives[] = {
    "ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "merge_ppt", "match_case_sensitive_ptf",
};

// An unknown level gives an empty string rather than null, because callers append the result to a
// std::string, which must not be given a null pointer.
const char* LevelWord(int32_t level) {
    switch (level) {
    case LevelInstall:
        return "installation";
    case LevelSite:
        return "site";
    case LevelProject:
        return "project";
    case LevelUser:
        return "user";
    default:
        return "";
    }
}

// Why the lock rules leave a level's values out of force.
std::string IgnoredReason(const CSpiProject& project, const LevelCell& cell) {
    // A negative lockLevel means that no level's lock is the cause, which leaves the rule about
    // user values as the reason. This is called only for cells marked as ignored.
    return cell.lockLevel >= 0 ? "ignored: " + project.LevelFileName(cell.lockLevel) + " locks it"
                               : "ignored: user.cpm values count only where zel.cpm or site.cpm "
                                 "gives allow_user_cpm";
}

// The lines come in a fixed order: values, control words, unsaved mark, reason for being ignored.
// The caller counts these lines to decide whether the cell must scroll, so the added lines count
// like values. A level that adds none of them yields an empty text.
QString CellText(const CSpiProject& project, const DirectiveLevels& levels,
                 const CSpiDirective* directive, int32_t level) {
    const LevelCell& cell = levels.levels[static_cast<std::size_t>(level)];
    QStringList lines;
    // An empty list that was given differs from a directive that was not given: the first gets
    // this text, the second adds no line here.
    if (cell.given && cell.values.empty())
        lines << QStringLiteral("(no values)");
    for (const std::string& value : cell.values)
        lines << QString::fromStdString(value);
    // Only these two levels' control words bear on a write at the project level.
    if ((level == LevelInstall || level == LevelSite) && !cell.controls.empty()) {
        QStringList words;
        for (const std::string& word : cell.controls)
            words << QString::fromStdString(word);
        lines << QStringLiteral("control: ") + words.join(QStringLiteral(", "));
    }
    // `directive` is null when the store does not hold it, and then nothing can be unsaved. The
    // store has change flags for the project and user levels only, so other levels never get the
    // mark.
    const bool unsaved = directive && ((level == LevelProject && directive->changedProject) ||
                                       (level == LevelUser && directive->changedUser));
    if (unsaved)
        lines << QStringLiteral("(not saved)");
    if (cell.ignored)
        lines << QLatin1Char('(') + QString::fromStdString(IgnoredReason(project, cell)) +
                     QLatin1Char(')');
    return lines.join(QLatin1Char('\n'));
}

// The lines a cell shows before it scrolls: a row is never taller, so a list of hundreds of
// values leaves the directive's name and its source in view.
constexpr int kShownLines = 8;

// A cell too long for its row: the same text in a read-only box that scrolls within the row.
QPlainTextEdit* ScrollingCell(const QTableWidgetItem& item) {
    // Made without a parent: setCellWidget hands it to the table, which then owns it. Font and
    // tooltip are copied from the item, so the item must have its final ones before this is
    // called.
    auto* cell = new QPlainTextEdit(item.text());
    cell->setObjectName(QStringLiteral("levelsCell"));
    cell->setReadOnly(true);
    cell->setFrameShape(QFrame::NoFrame);
    cell->setFont(item.font());
    cell->setToolTip(item.toolTip());
    cell->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    cell->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Only the first line serves as the name, so that a screen reader does not read out hundreds
    // of values on reaching the cell.
    cell->setAccessibleName(item.text().section(QLatin1Char('\n'), 0, 0));
    return cell;
}

// Finds the store's own entry by program and directive name, for its change flags. The result
// points into the project's lists and is not the caller's to delete; null means there is no such
// entry.
const CSpiDirective* FindDirective(const CSpiProject& project, const DirectiveLevels& levels) {
    if (!levels.inStore)
        return nullptr;
    for (const auto& program : *project.programList)
        if (program->name == levels.program)
            for (const auto& directive : *program->directiveList)
                if (directive->name == levels.directive)
                    return directive.get();
    return nullptr;
}

} // namespace

LevelsDialog::LevelsDialog(const CSpiProject& project, const levelfiles::LevelPaths& paths,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("levelsDialog"));
    setWindowTitle(QStringLiteral("Levels"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "The part table directives at each level, as the store holds them now. Bold: the values "
        "in force."));
    note->setWordWrap(true);
    layout->addWidget(note);

    const LevelDocuments documents = ReadLevelDocuments(paths);
    // A file that cannot be read does not stop the dialog: its error is shown above the table and
    // the rows are still filled.
    if (!documents.errors.empty()) {
        QStringList errors;
        for (const levelfiles::LevelFileError& error : documents.errors)
            errors << QString::fromStdString(error.Message());
        auto* problems = new QLabel(QStringLiteral("Cannot read: ") + errors.join('\n'));
        problems->setObjectName(QStringLiteral("levelsErrors"));
        problems->setWordWrap(true);
        layout->addWidget(problems);
    }

    constexpr int rows = static_cast<int>(std::size(PartTableDirectives));
    // One column per level, with the level number as its index, and one more for the source of the
    // values in force. InForceColumn has to stay equal to LevelCount for this to hold.
    table_ = new QTableWidget(rows, LevelCount + 1);
    table_->setObjectName(QStringLiteral("levels"));
    table_->setAccessibleName(QStringLiteral("Levels"));
    table_->setAccessibleDescription(note->text());
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    // A row's label and cells start at its top, where the name and the first values are.
    table_->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    QStringList columns;
    for (int32_t level = 0; level < LevelCount; ++level)
        columns << QString::fromStdString(project.LevelFileName(level) + "\n(" + LevelWord(level) +
                                          ")");
    columns << QStringLiteral("In force");
    table_->setHorizontalHeaderLabels(columns);

    for (int row = 0; row < rows; ++row) {
        const char* name = PartTableDirectives[row];
        table_->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromLatin1(name)));
        const DirectiveLevels levels = DescribeDirective(project, kGlobalProgram, name, documents);
        const CSpiDirective* directive = FindDirective(project, levels);
        // winningLevel is used below only when this is true, both for the bold cell and for the
        // file name in the last column.
        const bool set = levels.IsSet();
        for (int32_t level = 0; level < LevelCount; ++level) {
            const LevelCell& cell = levels.levels[static_cast<std::size_t>(level)];
            auto* item = new QTableWidgetItem(CellText(project, levels, directive, level));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The reason is given three ways: as a line of the cell's text, as a tooltip and as an
            // accessible description, since a struck-out font is not read out.
            if (cell.ignored) {
                QFont struck = item->font();
                struck.setStrikeOut(true);
                item->setFont(struck);
                const QString reason = QString::fromStdString(IgnoredReason(project, cell));
                item->setToolTip(QStringLiteral("Not in force, ") + reason);
                item->setData(Qt::AccessibleDescriptionRole, reason);
            }
            if (set && level == levels.winningLevel) {
                // Starts from the item's present font, so bold is added to whatever was set on it
                // before.
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setToolTip(QStringLiteral("The values in force"));
                // Bold is not read out: a screen reader is told in words.
                item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("The values in force"));
            }
            table_->setItem(row, level, item);
        }
        const QString inForce =
            set ? QString::fromStdString(project.LevelFileName(levels.winningLevel) + " (" +
                                         LevelWord(levels.winningLevel) + " level)")
                : QStringLiteral("not set at any level");
        auto* item = new QTableWidgetItem(inForce);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        table_->setItem(row, InForceColumn, item);
    }
    const QFontMetrics metrics = table_->fontMetrics();
    // Eight lines of text and a small margin of two descents. The same height later limits the
    // rows, so both uses follow kShownLines.
    const int rowCap = kShownLines * metrics.lineSpacing() + 2 * metrics.descent();
    for (int row = 0; row < rows; ++row)
        for (int level = 0; level < LevelCount; ++level) {
            const QTableWidgetItem* item = table_->item(row, level);
            // Eight line breaks make nine lines, the first count that does not fit. Only real line
            // breaks are counted here, not those made by wrapping. The item stays in the table
            // beneath the box, so its text and descriptions remain there.
            if (item->text().count(QLatin1Char('\n')) >= kShownLines)
                table_->setCellWidget(row, level, ScrollingCell(*item));
        }
    // Columns as wide as their texts, as far as the screen has room; FitColumns shares out what
    // the window has.
    table_->resizeColumnsToContents();
    QHeaderView* header = table_->horizontalHeader();
    for (int column = 0; column < table_->columnCount(); ++column) {
        // These are the widths just fitted to the contents. They must be read before FitColumns
        // first runs, since it overwrites the section sizes and the wish could no longer be told
        // from the result.
        wanted_.push_back(header->sectionSize(column));
        // Capped at the wanted width, so that wanted minus least is never negative when FitColumns
        // works out what a column still lacks.
        least_.push_back(std::min(wanted_.back(), header->sectionSizeHint(column)));
    }
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the screen: 1280 pixels give 1152. A screen of 1920 gives 1728, but the
    // widths below are also held to 1400, which is the value taken when there is no screen to ask.
    const int room = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1400;
    // All the dialog's width that is not columns: row labels, frame, layout margins, room for a
    // vertical scroll bar and a few pixels to spare. Adding it to a column total gives a dialog
    // width.
    const int chrome = table_->verticalHeader()->sizeHint().width() + 2 * table_->frameWidth() +
                       layout->contentsMargins().left() + layout->contentsMargins().right() +
                       table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    const int width = std::min(chrome + header->length(), std::min(room, 1400));
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // From here on a resize of the viewport calls FitColumns, which indexes wanted_ and least_ by
    // column. Both have to be filled by now; with empty vectors it would read out of range.
    table_->viewport()->installEventFilter(this);
    // Rows fit their cells up to kShownLines lines; a longer cell scrolls in its row.
    table_->verticalHeader()->setMaximumSectionSize(rowCap);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setCurrentItem(nullptr);
    KeepCurrentWhileFocused(table_);
    layout->addWidget(table_, 1);

    // Takes the documents read above, so both tables show the same state of the files.
    QTableWidget* variables = MakeVariables(project, documents);
    auto* variablesLabel = new QLabel(variables->rowCount() > 0
                                          ? QStringLiteral("&Variables the values refer to:")
                                          : QStringLiteral("&Variables: no value refers to one."));
    variablesLabel->setObjectName(QStringLiteral("variablesLabel"));
    variablesLabel->setBuddy(variables);
    layout->addWidget(variablesLabel);
    layout->addWidget(variables);
    // Hidden explicitly when it has no rows. The label stays, as its text then says that no value
    // refers to a variable.
    variables->setVisible(variables->rowCount() > 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough for the whole table, as far as the screen allows; never narrower than the
    // headers where the screen has room for them.
    int least = chrome;
    for (int column : least_)
        least += column;
    // The least widths are limited by the screen too, so a small screen gets a dialog narrower
    // than its headers; FitColumns then shrinks the columns.
    setMinimumWidth(std::min(least, std::min(room, 1400)));
    // isHidden is asked, not isVisible: the dialog is not shown yet, so isVisible would be false
    // for every child. The variables table adds its greatest height only when it has rows.
    resize(std::max(width, minimumWidth()),
           420 + (variables->isHidden() ? 0 : variables->maximumHeight()));
}

// Gathers the uses first and then makes one row per variable. The table is returned without a
// parent; the caller's layout gives it one and with it an owner.
QTableWidget* LevelsDialog::MakeVariables(const CSpiProject& project,
                                          const LevelDocuments& documents) {
    // By variable, in the order first met from the installation level up: where it is used, as
    // "file: directive", each once.
    std::vector<std::string> names;
    // The map finds a variable's uses by name but sorts by name, so `names` keeps the order of
    // first meeting, which is the order of the rows.
    std::map<std::string, std::vector<std::string>> uses;
    auto note = [&](const std::string& value, const std::string& use) {
        // A name is new exactly when its list of uses is still empty, because every name gets a
        // use in the same pass. A directive that names a variable in two values is listed once.
        for (std::string& name : ReferencedVariables(value)) {
            std::vector<std::string>& where = uses[name];
            if (where.empty())
                names.push_back(name);
            if (std::find(where.begin(), where.end(), use) == where.end())
                where.push_back(use);
        }
    };
    for (int32_t level = 0; level < LevelCount; ++level) {
        const std::string file = project.LevelFileName(level);
        for (const levelfiles::LevelSection& section :
             documents.documents[static_cast<std::size_t>(level)].sections)
            for (const levelfiles::LevelEntry& entry : section.entries)
                for (const std::string& value : entry.values)
                    note(value, file + ": " + entry.name);
        // Values committed but not saved yet are in no file so far.
        if (level != LevelProject && level != LevelUser)
            continue;
        // Goes through all programs of the store, as the loop over the file's sections does, and
        // not just the one the upper table shows. The change flag keeps out values the file
        // already holds, which would otherwise be listed twice.
        for (const auto& program : *project.programList)
            for (const auto& directive : *program->directiveList)
                if (level == LevelProject ? directive->changedProject : directive->changedUser)
                    for (const std::string& value : directive->Values(level).Values())
                        note(value, file + ": " + directive->name + " (not saved)");
    }

    auto* table = new QTableWidget(static_cast<int>(names.size()), 3);
    table->setObjectName(QStringLiteral("variables"));
    table->setAccessibleName(QStringLiteral("Variables"));
    table->setAccessibleDescription(
        QStringLiteral("The variables the level files' values refer to and their values. A "
                       "value that refers to one that is not set cannot be expanded."));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Variable"), QStringLiteral("Value"), QStringLiteral("Used in")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        const std::string& name = names[static_cast<std::size_t>(row)];
        // No value and an empty value are told apart: an unset variable reads \"not set\" in
        // italics, while one set to nothing shows an empty cell.
        const std::optional<std::string> value = VariableValue(name);
        QStringList where;
        for (const std::string& use : uses[name])
            where << QString::fromStdString(use);
        auto* nameItem = new QTableWidgetItem(QString::fromStdString("$" + name));
        auto* valueItem = new QTableWidgetItem(value ? QString::fromStdString(*value)
                                                     : QStringLiteral("not set"));
        auto* useItem = new QTableWidgetItem(where.join(QStringLiteral("; ")));
        useItem->setToolTip(where.join(QLatin1Char('\n')));
        if (!value) {
            QFont italic = valueItem->font();
            italic.setItalic(true);
            valueItem->setFont(italic);
            valueItem->setToolTip(QStringLiteral(
                "Not set: the values that use it cannot be expanded, so the files they name "
                "are not found."));
        } else {
            valueItem->setToolTip(valueItem->text());
        }
        for (QTableWidgetItem* item : {nameItem, valueItem, useItem})
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, VariableNameColumn, nameItem);
        table->setItem(row, VariableValueColumn, valueItem);
        table->setItem(row, VariableUseColumn, useItem);
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeRowsToContents();
    // A few rows in view; more scroll.
    constexpr int kShownRows = 5;
    // Header, frame and a horizontal scroll bar, then the real heights of up to five rows. Rows
    // must have been resized before this, or the sum would use their default heights. With fewer
    // rows the table is lower.
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() +
                 table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int row = 0; row < std::min(kShownRows, table->rowCount()); ++row)
        height += table->rowHeight(row);
    table->setMaximumHeight(height);
    table->setCurrentItem(nullptr);
    KeepCurrentWhileFocused(table);
    return table;
}

bool LevelsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The viewport already has its new size when this event arrives, so FitColumns can read the
    // width at once. The event then goes on to the base class, so that the viewport still handles
    // it.
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

void LevelsDialog::FitColumns() {
    // Each column gets at least its header's width, "In force" its whole text first; the level
    // columns then share the rest, none more than its text wants, so a short column gives its
    // room to the long ones. What is left widens "In force".
    const int columns = static_cast<int>(wanted_.size());
    const int room = table_->viewport()->width();
    // Starts from the least widths, and `left` is what the room holds beyond them. The stored
    // vectors are not changed, so each resize is worked out afresh and earlier ones leave no
    // trace.
    std::vector<int> widths = least_;
    int left = room;
    for (int width : widths)
        left -= width;
    QHeaderView* header = table_->horizontalHeader();
    if (left < 0) {
        // Narrower than the headers: every column gives up the same share, and texts wrap.
        int total = 0;
        for (int width : least_)
            total += width;
        for (int column = 0; column < columns; ++column) {
            const auto c = static_cast<std::size_t>(column);
            // Scales by room over total: least widths of 100, 100, 100, 100 and 200 in a room of
            // 300 become 50, 50, 50, 50 and 100. The inner max prevents a division by zero, the
            // outer one a column of no width.
            header->resizeSection(column, std::max(1, least_[c] * room / std::max(1, total)));
        }
        return;
    }
    auto give = [&](int column, int most) {
        // Never hands out more than is left nor a negative amount, so `left` cannot fall below
        // zero and the widths cannot add up to more than the room.
        const int more = std::clamp(most, 0, std::max(0, left));
        widths[static_cast<std::size_t>(column)] += more;
        left -= more;
    };
    const auto in = static_cast<std::size_t>(InForceColumn);
    give(InForceColumn, wanted_[in] - least_[in]);
    std::vector<int> order;
    for (int column = 0; column < columns; ++column)
        if (column != InForceColumn)
            order.push_back(column);
    auto lack = [&](int column) {
        const auto c = static_cast<std::size_t>(column);
        return wanted_[c] - widths[c];
    };
    // Smallest lack first, so that what a modest column does not use goes to those after it.
    // Sorting is done before anything is given to these columns, so the lacks compared stay fixed.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return lack(a) < lack(b); });
    // Each takes its lack or an equal share of what is left, whichever is less. With 300 left and
    // lacks of 20, 50, 200 and 400, the shares are 75, 93, 115 and 115, and the columns get 20,
    // 50, 115 and 115.
    for (std::size_t i = 0; i < order.size(); ++i)
        give(order[i], std::min(lack(order[i]), left / static_cast<int>(order.size() - i)));
    // Something is left here only when every level column has all it wanted. Giving it away makes
    // the widths add up to the whole viewport, with no empty strip at the right.
    give(InForceColumn, left);
    for (int column = 0; column < columns; ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
}
