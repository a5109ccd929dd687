#include "host/app/levels_view.h"

#include "host/app/directive_levels.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// The page's six directives, in the page's order.
constexpr const char* PartTableDirectives[] = {
    "ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "merge_ppt", "match_case_sensitive_ptf",
};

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
    return cell.lockLevel >= 0 ? "ignored: " + project.LevelFileName(cell.lockLevel) + " locks it"
                               : "ignored: user.cpm values count only where zel.cpm or site.cpm "
                                 "gives allow_user_cpm";
}

QString CellText(const CSpiProject& project, const DirectiveLevels& levels,
                 const CSpiDirective* directive, int32_t level) {
    const LevelCell& cell = levels.levels[static_cast<std::size_t>(level)];
    QStringList lines;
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
    const bool unsaved = directive && ((level == LevelProject && directive->changedProject) ||
                                       (level == LevelUser && directive->changedUser));
    if (unsaved)
        lines << QStringLiteral("(not saved)");
    if (cell.ignored)
        lines << QString::fromStdString("(" + IgnoredReason(project, cell) + ")");
    return lines.join(QLatin1Char('\n'));
}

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
    table_ = new QTableWidget(rows, LevelCount + 1);
    table_->setObjectName(QStringLiteral("levels"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    QStringList columns;
    for (int32_t level = 0; level < LevelCount; ++level)
        columns << QString::fromStdString(project.LevelFileName(level) + "\n(" + LevelWord(level) +
                                          ")");
    columns << QStringLiteral("In force");
    table_->setHorizontalHeaderLabels(columns);

    for (int row = 0; row < rows; ++row) {
        const char* name = PartTableDirectives[row];
        table_->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromLatin1(name)));
        const DirectiveLevels levels = DescribeDirective(project, "GLOBAL", name, documents);
        const CSpiDirective* directive = FindDirective(project, levels);
        const bool set = levels.IsSet();
        for (int32_t level = 0; level < LevelCount; ++level) {
            const LevelCell& cell = levels.levels[static_cast<std::size_t>(level)];
            auto* item = new QTableWidgetItem(CellText(project, levels, directive, level));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (cell.ignored) {
                QFont struck = item->font();
                struck.setStrikeOut(true);
                item->setFont(struck);
                const QString reason = QString::fromStdString(IgnoredReason(project, cell));
                item->setToolTip(QStringLiteral("Not in force, ") + reason);
                item->setData(Qt::AccessibleDescriptionRole, reason);
            }
            if (set && level == levels.winningLevel) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setToolTip(QStringLiteral("The values in force"));
            }
            table_->setItem(row, level, item);
        }
        const QString inForce =
            set ? QString::fromStdString(project.LevelFileName(levels.winningLevel) + " (" +
                                         LevelWord(levels.winningLevel) + " level)")
                : QStringLiteral("not set at any level");
        auto* item = new QTableWidgetItem(inForce);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(row, InForceColumn, item);
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->resizeRowsToContents();
    table_->setCurrentItem(nullptr);
    layout->addWidget(table_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough for the whole table, as far as the screen allows.
    const int width = table_->verticalHeader()->sizeHint().width() +
                      table_->horizontalHeader()->length() + 2 * table_->frameWidth() +
                      layout->contentsMargins().left() + layout->contentsMargins().right() + 4;
    resize(std::min(width, 1400), 420);
}
