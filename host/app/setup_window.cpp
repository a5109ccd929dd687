/*
 * Runs the setup window that hosts a module's page over the store of level files. Commit has the
 * module write the page's edits into the store, Save writes the store to the files, and Apply does
 * both. Refusal boxes the module shows meanwhile are caught by the event filter and gathered in
 * refusals_, from which the log is written. loaded_ records the files as they were read; saving
 * and the reload bar compare the disk with it. A page whose store changed behind it is deleted and
 * created again. The constructor makes no page: CreatePage has to be called after it.
 */
#include "host/app/setup_window.h"

#include "bytes/byte_scan.h"
#include "host/app/accessibility.h"
#include "host/app/edit_directives_dialog.h"
#include "host/app/level_file_watcher.h"
#include "host/app/levels_view.h"
#include "host/app/log_summary.h"
#include "host/app/refusal_reason.h"
#include "page/current_while_focused.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qvcommon/tcl_args_list.h"
#include "platform/winmsg/window_message.h"
#include "store/program.h"
#include "store/store_builder.h"
#include "store/text.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <tcl.h>

namespace fs = std::filesystem;

namespace {

// The first `cut` characters of `line` (not splitting a surrogate pair) and what it holds.
QString Summary(const QString& head, qsizetype cut, std::size_t words, qsizetype characters) {
    // The cut may fall between the two halves of a surrogate pair, and a lone first half is no
    // character, so it is dropped too: with a cut of 10 and a high surrogate at index 9, 9 units
    // stay. The cut must be at least 1 and at most the head's size.
    if (head.at(cut - 1).isHighSurrogate())
        --cut;
    return head.left(cut) + QStringLiteral("... (%1 words, %2 characters; the whole "
                                           "command: right-click here)")
                                .arg(words)
                                .arg(characters);
}

// The number of UTF-16 units of `text` as QString::fromUtf8 makes it, counted without making
// it when `text` is ASCII.
qsizetype Utf16Length(std::string_view text) {
    // ASCII has one UTF-16 unit per byte, so its size is the answer. Other text has to be
    // converted: a three-byte character gives one unit, a four-byte one gives two.
    if (!bytes::AllAscii(text))
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size();
    return static_cast<qsizetype>(text.size());
}

// The splitter between the page and the log, telling when it was resized and has shared out
// its new height.
class PageSplitter final : public QSplitter {
public:
    explicit PageSplitter(std::function<void()> resized)
        : QSplitter(Qt::Vertical), resized_(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        // Called without a test, so the constructor needs a function that can be called.
        resized_();
    }

private:
    std::function<void()> resized_;
};

} // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    // The base class keeps the view at the end only when its range is already up to date, which
    // it is not while the new line is laid out; the range's change is where the end is known.
    QScrollBar* bar = verticalScrollBar();
    // following_ holds while the bar stands at its end. A reader who scrolls up stops the
    // following and is left in place as lines arrive; scrolling back to the end resumes it.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { following_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (following_)
            bar->setValue(maximum);
    });
}

// Short lines go in as they are. Only a longer one is converted to UTF-8 and passed to the
// overload that keeps the full text; the word count is used for the summary alone.
void LogPane::AppendSummarised(const QString& line, std::size_t words) {
    if (line.size() <= kSummaryLength) {
        appendPlainText(line);
        return;
    }
    AppendSummarised(line.toStdString(), words);
}

void LogPane::AppendSummarised(std::string line, std::size_t words) {
    // A UTF-8 character is at most four bytes: enough of them for the summary's characters.
    const std::size_t headBytes = std::min(line.size(), kHeadBytes);
    const QString head = QString::fromUtf8(line.data(), static_cast<qsizetype>(headBytes));
    // Both tests are needed: the first says that the head is the whole line, the second that it
    // fits the limit. An ASCII line may fit into kHeadBytes and still have more than
    // kSummaryLength characters.
    if (headBytes == line.size() && head.size() <= kSummaryLength) {
        appendPlainText(head);
        return;
    }
    // Laid out whole, a command of megabytes would hold the pane for seconds.
    appendPlainText(Summary(head, kSummaryLength, words, Utf16Length(line)));
    // The number of the block just appended is the key, so blocks must not be removed or inserted
    // above it, or the key would name another line. The text is moved into the function only here,
    // after its length was taken.
    whole_[document()->blockCount() - 1] = [kept = std::move(line)] { return kept; };
}

// For a line that is not built in full: the caller gives its first bytes, its full length in
// UTF-16 units and a function that makes the text on request. The length decides whether to
// summarise, so it must be that of the whole line; when it is within the limit, head must hold the
// whole line, since whole is then dropped.
void LogPane::AppendSummarised(std::string head, std::size_t words, qsizetype characters,
                               std::function<std::string()> whole) {
    const std::size_t headBytes = std::min(head.size(), kHeadBytes);
    const QString shown = QString::fromUtf8(head.data(), static_cast<qsizetype>(headBytes));
    if (characters <= kSummaryLength) {
        appendPlainText(shown);
        return;
    }
    appendPlainText(Summary(shown, kSummaryLength, words, characters));
    whole_[document()->blockCount() - 1] = std::move(whole);
}

// A summarised line is made again by its stored function at each call; another line is read from
// the document, where it stands in full. A block number that does not exist gives an empty string.
QString LogPane::WholeLine(int block) const {
    const auto it = whole_.find(block);
    if (it != whole_.end())
        return QString::fromStdString(it->second());
    const QTextBlock text = document()->findBlockByNumber(block);
    return text.isValid() ? text.text() : QString();
}

void LogPane::ShowWholeLine(int block) {
    QDialog dialog(this);
    dialog.setObjectName("wholeCommand");
    dialog.setWindowTitle("Whole command");
    auto* layout = new QVBoxLayout(&dialog);
    // The text and the button box need no delete: the layout makes them children of the dialog,
    // which destroys them when it goes out of scope.
    auto* text = new QPlainTextEdit(WholeLine(block));
    text->setObjectName("wholeCommandText");
    text->setAccessibleName("Whole command");
    text->setReadOnly(true);
    text->setFont(font());
    layout->addWidget(text);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so its click arrives as rejected.
    connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(close);
    dialog.resize(sizeHint().width() * 2, sizeHint().height() * 2);
    dialog.exec();
}

void LogPane::contextMenuEvent(QContextMenuEvent* event) {
    // The caller owns the menu that createStandardContextMenu returns. exec below blocks until the
    // menu closes, so the pointer keeps it alive long enough for the chosen action to run.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    const int block = cursorForPosition(event->pos()).blockNumber();
    // Only lines that were cut short have an entry in whole_, so the extra action is offered on
    // those alone. The block is the one under the mouse, not the one with the text cursor.
    if (whole_.count(block)) {
        QAction* whole = menu->addAction("Show the &whole command");
        connect(whole, &QAction::triggered, this, [this, block] { ShowWholeLine(block); });
    }
    menu->exec(event->globalPos());
}

QSize LogPane::sizeHint() const {
    return QSize(QPlainTextEdit::sizeHint().width(), Lines(8));
}

// Three lines stay visible: this feeds the lower pane's least height, below which KeepPageWhole
// takes nothing from the log.
QSize LogPane::minimumSizeHint() const {
    return QSize(QPlainTextEdit::minimumSizeHint().width(), Lines(3));
}

// The height that shows count lines: their spacing plus the frame and the document margin at top
// and bottom. With a spacing of 16, a frame of 1 and a margin of 4, three lines need 48 + 2 + 8 =
// 58 pixels.
int LogPane::Lines(int count) const {
    return fontMetrics().lineSpacing() * count + 2 * frameWidth() +
           static_cast<int>(2 * document()->documentMargin());
}

QSize PageScrollArea::sizeHint() const {
    // The whole page, where the base class caps its hint at a fixed number of lines.
    const QWidget* page = widget();
    if (!page)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    // Takes the larger value in each direction: a page with a minimum of 400 by 300 and a hint of
    // 350 by 320 asks for 400 by 320, plus the frame on both sides.
    return page->minimumSize().expandedTo(page->sizeHint()) + QSize(frame, frame);
}

// Depends on the font and not on the page, so a layout may shrink the area below the page's size
// and let it scroll. A font height of 16 gives 192 by 96 pixels.
QSize PageScrollArea::minimumSizeHint() const {
    const int line = fontMetrics().height();
    return QSize(12 * line, 6 * line);
}

// The name is empty when no GUI application exists, and the two named platforms draw on no screen.
// ShowError and the default close question test this before opening a modal box, which would
// otherwise wait for an answer nobody can give.
bool DisplayAvailable() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}

SetupWindow::SetupWindow(const PageApi& api, SetupContext& context, levelfiles::LevelPaths paths,
                         const std::string& logFile, QWidget* parent)
    : QWidget(parent), api_(api), context_(context), paths_(std::move(paths)),
      modifiedMessage_(RegisterWindowMessage("MSG_SET_MODIFIED")) {
    InstallHostAccessibility();
    // Opened for appending, so the lines of earlier runs stay. With an empty name, or when opening
    // fails, the stream stays closed and the log goes to the pane alone.
    if (!logFile.empty())
        logFile_.open(logFile, std::ios::app);
    setWindowTitle(QString::fromStdString("Project Setup - " + paths_.projectName));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    pages_ = new QListWidget;
    pages_->setObjectName("pages");
    pages_->setAccessibleName("Pages");
    KeepCurrentWhileFocused(pages_);
    pages_->setMinimumWidth(pages_->fontMetrics().averageCharWidth() * 8);
    pages_->setMaximumWidth(180);
    top->addWidget(pages_);

    auto* pageColumn = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    pageTitle_ = new QLabel;
    pageTitle_->setObjectName("pageTitle");
    QFont titleFont = pageTitle_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    pageTitle_->setFont(titleFont);
    titleRow->addWidget(pageTitle_, 1);
    // How the page shows values with variables: --expand only chooses where it starts.
    expand_ = new QCheckBox("Show e&xpanded paths");
    expand_->setObjectName("expandPaths");
    expand_->setAccessibleName("Show expanded paths");
    expand_->setToolTip("Show each entry with its variables ($ZEL_INST_DIR, ...) replaced by "
                        "their values. The level files keep the text as written.");
    // Set before toggled is connected further down, so the starting state does not call
    // ShowExpanded while there is no page.
    expand_->setChecked(context_.project.expandValues != 0);
    titleRow->addWidget(expand_);
    pageColumn->addLayout(titleRow);
    // Shown when another program changed a level file.
    reloadBar_ = new QFrame;
    reloadBar_->setObjectName("reloadBar");
    reloadBar_->setFrameShape(QFrame::StyledPanel);
    reloadBar_->setAutoFillBackground(true);
    reloadBar_->setBackgroundRole(QPalette::ToolTipBase);
    auto* bar = new QHBoxLayout(reloadBar_);
    reloadText_ = new QLabel;
    reloadText_->setObjectName("reloadBarText");
    reloadText_->setWordWrap(true);
    bar->addWidget(reloadText_, 1);
    auto* reloadNow = new QPushButton("Reload");
    reloadNow->setObjectName("reloadBarReload");
    // The window's own Reload button reads "Reload" too; a screen reader tells them apart.
    reloadNow->setAccessibleName("Reload the changed level files");
    auto* ignore = new QPushButton("Ignore");
    ignore->setObjectName("reloadBarIgnore");
    ignore->setAccessibleName("Ignore the change on disk");
    for (QPushButton* button : {reloadNow, ignore}) {
        button->setAutoDefault(false);
        bar->addWidget(button);
    }
    // Hidden until CheckLevelFiles finds a change to report.
    reloadBar_->hide();
    pageColumn->addWidget(reloadBar_);
    pageArea_ = new QWidget;
    pageArea_->setObjectName("pageArea");
    // The page fills the area and is never smaller than its template; where the screen is too
    // small for that, it scrolls, so the window and its buttons stay on the screen.
    pageScroll_ = new PageScrollArea;
    pageScroll_->setObjectName("pageScroll");
    pageScroll_->setWidgetResizable(true);
    pageScroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes into the page, and the area scrolls to the control that has the focus.
    pageScroll_->setFocusPolicy(Qt::NoFocus);
    pageScroll_->setWidget(pageArea_);
    pageColumn->addWidget(pageScroll_, 1);
    top->addLayout(pageColumn, 1);
    // The page and the log share the height as the user drags the splitter between them; a
    // taller window gives its height to the page.
    splitter_ = new PageSplitter([this] { KeepPageWhole(); });
    splitter_->setObjectName("pageLogSplitter");
    splitter_->setChildrenCollapsible(false);
    auto* upper = new QWidget;
    upper->setObjectName("pagePane");
    top->setContentsMargins(0, 0, 0, 0);
    upper->setLayout(top);
    splitter_->addWidget(upper);

    auto* lower = new QWidget;
    lower->setObjectName("logPane");
    auto* logColumn = new QVBoxLayout(lower);
    logColumn->setContentsMargins(0, 0, 0, 0);
    auto* logLabel = new QLabel("Log");
    logColumn->addWidget(logLabel);
    log_ = new LogPane;
    log_->setObjectName("log");
    log_->setAccessibleName("Log");
    logLabel->setBuddy(log_);
    log_->setReadOnly(true);
    log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logColumn->addWidget(log_, 1);
    splitter_->addWidget(lower);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    layout->addWidget(splitter_, 1);

    auto* buttons = new QHBoxLayout;
    editDirectives_ = new QPushButton("&Edit directives...");
    editDirectives_->setObjectName("editDirectives");
    buttons->addWidget(editDirectives_);
    levels_ = new QPushButton("&Levels...");
    levels_->setObjectName("levels");
    levels_->setAutoDefault(false);
    buttons->addWidget(levels_);
    reload_ = new QPushButton("Reload");
    reload_->setObjectName("reload");
    reload_->setToolTip("Read the level files again (F5)");
    reload_->setAccessibleName("Reload level files");
    reload_->setAutoDefault(false);
    buttons->addWidget(reload_);
    buttons->addStretch(1);
    ok_ = new QPushButton("&OK");
    ok_->setObjectName("ok");
    apply_ = new QPushButton("&Apply");
    apply_->setObjectName("apply");
    cancel_ = new QPushButton("&Cancel");
    cancel_->setObjectName("cancel");
    for (QPushButton* button : {ok_, apply_, cancel_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &SetupWindow::OnOk);
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    // Cancel goes through close and so through closeEvent, which asks about unapplied changes
    // first.
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(reload_, &QPushButton::clicked, this, [this] { Reload(); });
    connect(expand_, &QCheckBox::toggled, this, [this](bool on) { ShowExpanded(on); });
    connect(reloadNow, &QPushButton::clicked, this, [this] { Reload(); });
    connect(ignore, &QPushButton::clicked, this, [this] {
        // This change is not shown again; another one is.
        for (int32_t level = LevelInstall; level <= LevelUser; ++level) {
            // ignored_ has the same form as loaded_, so the watcher can compare either with the
            // disk. Here it takes on the state of the files at the moment of the click.
            levelfiles::LoadedFile& file = ignored_.files[static_cast<std::size_t>(level)];
            const std::string path = paths_.FilePath(level);
            const auto now = path.empty() ? std::nullopt : LevelFileWatcher::IdentityOf(path);
            file.seen = loaded_.files[static_cast<std::size_t>(level)].seen;
            // A deleted file, or a level without a path, is recorded as not existing, with an
            // empty identity. A deletion can thus be ignored just as an edit can, and the file's
            // return counts as a new change.
            file.existed = now.has_value();
            file.identity = now ? *now : levelfiles::FileIdentity{};
        }
        reloadBar_->hide();
        Log("change on disk ignored");
        emit WidgetsChanged();
    });
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, [this] { Reload(); });
    // Both questions are asked through functions that SetConflictPresenter and SetClosePresenter
    // can exchange, so the window can also be driven without these dialogs.
    conflictPresenter_ = &ShowConflictDialog;
    closePresenter_ = [](QWidget* window) {
        // Nobody would see the question: the window stays, nothing is lost.
        if (!DisplayAvailable())
            return QMessageBox::Cancel;
        QMessageBox box(QMessageBox::Question, "Unapplied changes",
                        "The settings have changes that are not applied yet.",
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
        box.setObjectName("CloseBox");
        box.setInformativeText("Apply saves them to the level files; Discard drops them.");
        // Only the label changes: the button is still QMessageBox::Save, which is the value
        // closeEvent looks for. Escape answers Cancel, as the box has such a button.
        box.button(QMessageBox::Save)->setText("Apply");
        box.setDefaultButton(QMessageBox::Save);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    connect(editDirectives_, &QPushButton::clicked, this, &SetupWindow::OnEditDirectives);
    connect(levels_, &QPushButton::clicked, this, [this] {
        LevelsDialog dialog(context_.project, paths_, this);
        dialog.exec();
    });

    // The page's parent: the module finds it by its native window id and sends it the change
    // notice.
    pageArea_->installEventFilter(this);
    SetMainWindow(this);
    UpdateApply();
}

SetupWindow::~SetupWindow() {
    // The page goes through the module's own delete function while pageArea_ still exists. Left to
    // the base class destructor, its widgets would be destroyed along with the other children,
    // without the module being asked.
    DeletePage();
    // Another window may have become the main window since; its registration is then left alone.
    if (MainWindow() == this)
        SetMainWindow(nullptr);
}

// Asks the module for a page inside pageArea_ and fits the window around it. An existing page must
// be deleted first, since page_ is overwritten. On failure page_ is null, error is set, and the
// list and the title keep their old text.
bool SetupWindow::CreatePage(std::string& error) {
    std::string name = "(no name)";
    std::string title;
    SetupContext* context = &context_;
    // winId gives the area a native window if it has none yet, so there is an id to hand over.
    const uintptr_t parent = static_cast<uintptr_t>(pageArea_->winId());
    page_ = api_.designSpecificOptions(parent, &name, &title, &context);
    if (!page_) {
        error = "the page module created no page";
        return false;
    }
    pages_->clear();
    pages_->addItem(QString::fromStdString(name));
    pages_->setCurrentRow(0);
    pageTitle_->setText(QString::fromStdString(title));
    // The page is a child placed by the module at its least size; the area makes room for it.
    QRect pageRect = pageArea_->childrenRect();
    // QRect::right() is the last column inside the rectangle, hence the 1: a page at x 0 that is
    // 400 wide has its right at 399 and needs an area of 400. The same holds for the bottom.
    pageArea_->setMinimumSize(pageRect.right() + 1, pageRect.bottom() + 1);
    pageScroll_->updateGeometry();
    FillPageArea();
    OrderTabs();
    FocusPage();
    Log("page created: \"" + name + "\", title \"" + title + "\"");
    UpdateApply();
    emit WidgetsChanged();
    return true;
}

void SetupWindow::FillPageArea() {
    // The page keeps its place and grows to the area's edges; its own least size bounds it.
    for (QWidget* page : pageArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A dialog or popup with the area as its parent is a window of its own and keeps its size.
        if (page->isWindow())
            continue;
        const QSize room(pageArea_->width() - page->x(), pageArea_->height() - page->y());
        // In an area 500 wide, a page at x 10 has room for 490. If its minimum width is 450 it
        // grows to 490; if it is 520 it stays at 520.
        page->resize(room.expandedTo(page->minimumSize()));
    }
}

void SetupWindow::KeepPageWhole() {
    // The splitter holds the log at its height; the log gives up lines, down to its least,
    // before the page scrolls.
    const QList<int> sizes = splitter_->sizes();
    // A resize can come before both panes are in the splitter; the indexes below need the two.
    if (sizes.size() != 2)
        return;
    // lack is the height the page pane wants beyond what it has, spare what the log pane can give.
    // With a hint of 600, sizes of 500 and 200 and a log minimum of 80, lack is 100 and spare 120,
    // so the panes become 600 and 100. When either is zero or less, nothing moves, so a log the
    // user made larger stays so while the page fits.
    const int lack = splitter_->widget(0)->sizeHint().height() - sizes[0];
    const int spare = sizes[1] - splitter_->widget(1)->minimumSizeHint().height();
    const int take = std::min(lack, spare);
    if (take > 0)
        splitter_->setSizes({sizes[0] + take, sizes[1] - take});
}

void SetupWindow::ShowExpanded(bool on) {
    // Nothing to do when the store already has this setting; the page is not rebuilt for it.
    if ((context_.project.expandValues != 0) == on)
        return;
    // The page's changes go into the store first, where the page made anew finds them; only
    // the way values are shown changes, not what Apply writes.
    const bool focused = expand_->hasFocus();
    if (page_ && api_.isModified(page_) != 0)
        Commit();
    context_.project.expandValues = on ? 1 : 0;
    DeletePage();
    std::string error;
    if (CreatePage(error))
        Log(on ? "page shown with values expanded" : "page shown with values as written");
    else
        Log("cannot show the page again: " + error);
    if (focused)
        expand_->setFocus(Qt::OtherFocusReason);
    // CreatePage updates the button only when it succeeds; this call covers the case where no page
    // is left.
    UpdateApply();
}

void SetupWindow::OrderTabs() {
    // The page is made after the window's own widgets, so its controls come last in the focus
    // chain; the window's widgets are moved behind the page's last one instead, the page's own
    // order left as the page made it.
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk ends when it is back at pageArea_. Each match
    // replaces the one before, which leaves the page's last widget.
    for (QWidget* w = pageArea_->nextInFocusChain(); w && w != pageArea_;
         w = w->nextInFocusChain()) {
        if (pageArea_->isAncestorOf(w))
            last = w;
    }
    if (!last)
        return;
    QWidget* previous = last;
    // The order of this list is the Tab order after the page: the first goes behind the page's
    // last widget and each further one behind its predecessor. A new button of the window needs an
    // entry here to get its place.
    for (QWidget* next :
         {static_cast<QWidget*>(expand_), static_cast<QWidget*>(editDirectives_),
          static_cast<QWidget*>(levels_), static_cast<QWidget*>(reload_),
          static_cast<QWidget*>(ok_), static_cast<QWidget*>(apply_), static_cast<QWidget*>(cancel_),
          static_cast<QWidget*>(log_), static_cast<QWidget*>(pages_)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void SetupWindow::FocusPage() {
    // Focus starts on the page's first control in tab order, not on the window's own buttons.
    for (QWidget* w = pageArea_->nextInFocusChain(); w && w != pageArea_;
         w = w->nextInFocusChain()) {
        // isVisibleTo(this) leaves the window's own state out of account. Before the window is
        // first shown isVisible would be false for all its widgets, and no control would get the
        // focus.
        if (pageArea_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void SetupWindow::FitToScreen() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for a window manager's frame, which is not known before the window is shown.
    const int frame = fontMetrics().height();
    const QSize room(available.width() - frame, available.height() - 2 * frame);
    // On a small screen the list of pages gives up width before the page does.
    pages_->setMaximumWidth(std::clamp(room.width() / 5, pages_->minimumWidth(), 180));
    // The room is applied last and so wins: a window whose least size is larger than the screen is
    // still asked to fit it, and the page scrolls.
    const QSize size = sizeHint().expandedTo(minimumSizeHint()).boundedTo(room);
    resize(size);
    // Centred, with the height of the frame set aside: on a screen 1000 high with a frame of 20, a
    // window 700 high starts 140 below the top. The lower bound of 0 keeps its top left corner
    // from leaving the screen.
    move(available.left() + std::max(0, (available.width() - size.width()) / 2),
         available.top() + std::max(0, (available.height() - size.height() - frame) / 2));
}

void SetupWindow::DeletePage() {
    if (!page_)
        return;
    PptPageHandle* page = page_;
    // Cleared before the module is called, so code that runs during the deletion and tests page_,
    // such as HasUnappliedChanges, does not ask a page that is going away.
    page_ = nullptr;
    api_.deletePageObject(page);
}

void SetupWindow::Log(const std::string& line) {
    log_->appendPlainText(QString::fromStdString(line));
    if (logFile_.is_open()) {
        logFile_ << line << '\n';
        // Flushed at each line, so the file is up to date if the process ends without closing it.
        logFile_.flush();
    }
}

void SetupWindow::LogCommand(std::string line, std::size_t words) {
    if (logFile_.is_open()) {
        logFile_ << line << '\n';
        logFile_.flush();
    }
    // The pane comes second because it takes the line over; the file needs the text before that.
    log_->AppendSummarised(std::move(line), words);
}

bool SetupWindow::event(QEvent* event) {
    // The module's refusal boxes are this window's children: watched, they tell which writes
    // the store refused. (A child is polished before it is shown, and only then is it known to
    // be a message box.)
    if (event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (qobject_cast<QMessageBox*>(child))
            child->installEventFilter(this);
    }
    if (event->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(event);
        if (message->Message() == SetOptionsMessage) {
            // The message carries the list's address in wParam. It is read within this call only:
            // what the log keeps for later is a TclWords, not this pointer.
            OnSetOptions(reinterpret_cast<const CTclArgsList*>(message->WParam()));
            return true;
        }
    }
    return QWidget::event(event);
}

// Watches the message boxes that event() registers and the page's area. Show and Resize are noted
// and then take their usual course; only the change notice is consumed.
bool SetupWindow::eventFilter(QObject* watched, QEvent* event) {
    // Other message boxes are watched too, and the object name tells a refusal from those.
    if (event->type() == QEvent::Show && watched->objectName() == "RefusalBox") {
        if (auto* box = qobject_cast<QMessageBox*>(watched))
            NoteRefusal(box->text().toStdString());
    }
    if (watched == pageArea_ && event->type() == QEvent::Resize)
        FillPageArea();
    if (watched == pageArea_ && event->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(event);
        if (message->Message() == modifiedMessage_) {
            OnChangeNotice(message->WParam(), message->LParam());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SetupWindow::NoteRefusal(const std::string& text) {
    static const std::string lockedAt = "is locked at ";
    // The last occurrence counts, so the same words earlier in the text do not mislead. All that
    // follows is taken as the file name: a text ending in "is locked at site.cpm" gives site.cpm.
    // Without the phrase lockFile is empty.
    const std::size_t at = text.rfind(lockedAt);
    Refusal refusal{
        text, at == std::string::npos ? std::string() : text.substr(at + lockedAt.size()), ""};
    // A user-level write closed for want of "allow_user_cpm" names no lock: the log says why.
    // The box is shown while the store refuses, so its current directive is the refused one.
    const CSpiDirective* directive = context_.project.currentDirective;
    if (refusal.lockFile.empty() && directive && directive->TargetLevel() == LevelUser)
        refusal.reason = RefusalReason(context_.project, *directive, directive->name, LevelUser);
    refusals_.push_back(std::move(refusal));
}

void SetupWindow::showEvent(QShowEvent* event) {
    // Only the first show sets size and place, so hiding and showing the window again keeps what
    // the user chose. A spontaneous event comes from the window system, for example when a
    // minimised window is restored.
    if (!fitted_ && !event->spontaneous()) {
        fitted_ = true;
        FitToScreen();
    }
    QWidget::showEvent(event);
}

void SetupWindow::closeEvent(QCloseEvent* event) {
    if (HasUnappliedChanges()) {
        // Save closes the window only if Apply worked, so a failed or cancelled save keeps the
        // changes on the page or in the store. An answer other than Save or Discard counts as
        // Cancel.
        switch (closePresenter_(this)) {
        case QMessageBox::Save:
            if (!Apply()) {
                Log("close cancelled: the changes are not saved");
                event->ignore();
                return;
            }
            break;
        case QMessageBox::Discard:
            Log("unapplied changes discarded");
            break;
        default:
            Log("close cancelled");
            event->ignore();
            return;
        }
    }
    Log("closed");
    event->accept();
}

// Takes over the record of the files as they were when the store was filled from them; the two
// have to belong together, as Save looks for conflicts by this record.
void SetupWindow::SetLoadedLevels(levelfiles::LoadedLevels loaded) {
    loaded_ = std::move(loaded);
    // An earlier Ignore refers to the previous reading. Kept, it could hide a change made since
    // the new one.
    ignored_ = {};
    // Made at the first call and kept for later ones. Until then CheckLevelFiles returns at once,
    // as there is no record to compare with.
    if (!watcher_) {
        watcher_ = new LevelFileWatcher(paths_, this);
        connect(watcher_, &LevelFileWatcher::Changed, this, &SetupWindow::CheckLevelFiles);
    }
    CheckLevelFiles();
}

ConflictPresenter SetupWindow::SetConflictPresenter(ConflictPresenter presenter) {
    // The swap leaves the former function in presenter, so the caller gets it back and can restore
    // it later. SetClosePresenter works the same way.
    std::swap(conflictPresenter_, presenter);
    return presenter;
}

SetupWindow::ClosePresenter SetupWindow::SetClosePresenter(ClosePresenter presenter) {
    std::swap(closePresenter_, presenter);
    return presenter;
}

void SetupWindow::CheckLevelFiles() {
    if (!watcher_)
        return;
    // The disk is compared twice: with the files as read, and with the files as they were at the
    // last Ignore. Only a level that differs from both is reported, or one that differs from the
    // first and has no Ignore on record, which the seen flag below tells.
    const std::vector<int32_t> changed = watcher_->ChangedLevels(loaded_);
    const std::vector<int32_t> ignored = watcher_->ChangedLevels(ignored_);
    std::string names; // the file names, short enough to keep the bar one line high
    std::string files; // with their paths
    for (const int32_t level : changed) {
        // Dismissed with Ignore and not changed since.
        if (std::find(ignored.begin(), ignored.end(), level) == ignored.end() &&
            ignored_.files[static_cast<std::size_t>(level)].seen)
            continue;
        const std::string path = paths_.FilePath(level);
        names += (names.empty() ? "" : ", ") + fs::path(path).filename().string();
        files += (files.empty() ? "" : "\n") + path;
    }
    if (names.empty()) {
        // isHidden tells whether the bar itself was hidden. isVisible would also be false while
        // the whole window is not shown, and the bar would then not be put away.
        if (!reloadBar_->isHidden()) {
            reloadBar_->hide();
            emit WidgetsChanged();
        }
        return;
    }
    const std::string text = names + " changed on disk since it was read here.";
    // The same message already on show is left as it is; without this test each check would log
    // the same change once more.
    if (reloadBar_->isHidden() || reloadText_->text().toStdString() != text) {
        std::string logged = files;
        std::replace(logged.begin(), logged.end(), '\n', ' ');
        Log("changed on disk: " + logged);
        reloadText_->setText(QString::fromStdString(text));
        reloadText_->setToolTip(QString::fromStdString(files));
        reloadBar_->show();
        // The layout has to take in the bar before KeepPageWhole asks for the pane's height, which
        // has just grown by it.
        layout()->activate();
        KeepPageWhole();
        emit WidgetsChanged();
    }
}

// A change can wait in two places: in the page's controls until Commit, and in the store until
// Save. The page is asked first, and without a page only the store counts.
bool SetupWindow::HasUnappliedChanges() const {
    return (page_ && api_.isModified(page_) != 0) || HasUnsavedChanges();
}

void SetupWindow::OnChangeNotice(uintptr_t wParam, intptr_t lParam) {
    // The numbers in the notice are only logged. Whether there is something to apply is asked of
    // the page and the store again, so a notice that says a change was undone is handled in the
    // same way.
    Log("change notice MSG_SET_MODIFIED: wParam " + std::to_string(wParam) + ", lParam " +
        std::to_string(lParam) + "; IsModified " + std::to_string(api_.isModified(page_)));
    UpdateApply();
}

void SetupWindow::OnSetOptions(const CTclArgsList* args) {
    if (!args) {
        Log("setOptions message without an argument list");
        return;
    }
    // The command runs before it is logged, because the second line depends on the outcome: it
    // appears only if setOptions really ran. A script error still leaves the command in the log,
    // followed by the message.
    TclCommandHost::Evaluation evaluation = tcl_.EvaluateList(args->ListObj());
    static const std::string commandPrefix = "setOptions command received: ";
    static const std::string receivedPrefix = "Tcl setOptions received: ";
    if (logFile_.is_open()) {
        // The log file gets every line whole.
        LogCommand(commandPrefix + args->Command(), args->Count());
        if (evaluation.setOptionsRan) {
            std::string received = receivedPrefix;
            AppendJsonWords(received, evaluation.arguments);
            // The 1 added counts the command word, which is not among its arguments.
            LogCommand(std::move(received), evaluation.arguments.size() + 1);
        }
    } else {
        const TclWords command(args->ListObj());
        // True when the command could be summarised from its words. That alone does not let the
        // received line go without escapes: AreArgumentsOf must also confirm that setOptions got
        // these very words, since a script may have called it with others.
        const bool standAsIs = LogCommandLazily(*args, command);
        // setOptions receives the command's own words: those that stand as they are in the
        // command need no JSON escape.
        if (evaluation.setOptionsRan)
            LogReceivedLazily(evaluation.arguments,
                              standAsIs && AreArgumentsOf(evaluation.arguments, command));
    }
    if (evaluation.code != 0)
        Log("Tcl error: " + evaluation.result);
}

bool SetupWindow::LogCommandLazily(const CTclArgsList& args, const TclWords& words) {
    // Only the pane shows the line: its head and length are made from the words, and the whole
    // line on request from the words, which Tcl keeps.
    static const std::string prefix = "setOptions command received: ";
    std::optional<LineSummary> summary = SummariseCommand(prefix, words, LogPane::kHeadBytes);
    // Without a summary the line is built whole, and false makes the caller have the received
    // words examined for escapes.
    if (!summary) {
        LogCommand(prefix + args.Command(), args.Count());
        return false;
    }
    // The function holds its own TclWords and the prefix is static, so it can still run when args
    // is long gone.
    log_->AppendSummarised(std::move(summary->head), args.Count(),
                           static_cast<qsizetype>(summary->units), [words] {
                               int size = 0;
                               // The bytes belong to the Tcl object: they are copied at once and
                               // not freed. The size goes with them, so the copy does not depend
                               // on a terminator.
                               const char* bytes = Tcl_GetStringFromObj(words.ListObj(), &size);
                               std::string line = prefix;
                               line.reserve(prefix.size() + static_cast<std::size_t>(size));
                               line.append(bytes, static_cast<std::size_t>(size));
                               return line;
                           });
    return true;
}

void SetupWindow::LogReceivedLazily(const TclWords& words, bool standAsIs) {
    static const std::string prefix = "Tcl setOptions received: ";
    std::optional<LineSummary> summary =
        SummariseJsonWords(prefix, words, LogPane::kHeadBytes, standAsIs);
    // Falls back to the whole line, which costs its full length once but shows the same text.
    if (!summary) {
        std::string line = prefix;
        AppendJsonWords(line, words);
        LogCommand(std::move(line), words.size() + 1);
        return;
    }
    // The line made on request comes from AppendJsonWords, as the one in the log file does, so
    // both read alike.
    log_->AppendSummarised(std::move(summary->head), words.size() + 1,
                           static_cast<qsizetype>(summary->units), [words] {
                               std::string line = prefix;
                               AppendJsonWords(line, words);
                               return line;
                           });
}

void SetupWindow::Commit() {
    std::string changed;
    // eventFilter adds to refusals_ while the module's call below shows its boxes. Cleared just
    // before the call and read just after it, the list holds the refusals of this write alone.
    refusals_.clear();
    const int32_t result = api_.writeToCPM(page_, &changed);
    Log("WriteToCPM returned " + std::to_string(result) + "; changed names: " +
        (changed.empty() ? std::string("(none)") : changed) + "; " + RefusalSummary());
    LogRefusals();
}

bool SetupWindow::Apply() {
    Commit();
    // Saves even when some writes were refused, so the accepted ones reach the files. The result
    // speaks of the saving alone: a refusal does not keep OK from closing the window.
    const bool saved = Save();
    // Done after the save, so the new page shows what is then in force in place of the refused
    // input.
    if (!refusals_.empty())
        ShowPageFromStore();
    UpdateApply();
    return saved;
}

std::string SetupWindow::RefusalSummary() const {
    if (refusals_.empty())
        return "no write refused";
    // Per level file, in the order they first refused.
    std::vector<std::pair<std::string, int>> files;
    for (const Refusal& refusal : refusals_) {
        auto it = std::find_if(files.begin(), files.end(),
                               [&](const auto& file) { return file.first == refusal.lockFile; });
        if (it == files.end())
            files.emplace_back(refusal.lockFile, 1);
        else
            ++it->second;
    }
    // Three refusals, two by site.cpm and one without a named file, read "3 writes refused, 2 by
    // site.cpm (its path), 1 by (no level file)".
    std::string text = std::to_string(refusals_.size()) +
                       (refusals_.size() == 1 ? " write refused" : " writes refused") + ", ";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i ? ", " : "") + std::to_string(files[i].second) + " by " +
                LevelFileOf(files[i].first);
    return text;
}

void SetupWindow::LogRefusals() {
    for (const Refusal& refusal : refusals_) {
        std::string text = refusal.text;
        // The box's text may have several lines; joined by spaces, a refusal stays one line of the
        // log.
        std::replace(text.begin(), text.end(), '\n', ' ');
        Log("refused: " + text);
        if (!refusal.reason.empty())
            Log(refusal.reason);
    }
}

std::string SetupWindow::LevelFileOf(const std::string& name) const {
    // The box names the level file as the store does; the log adds where it is.
    for (int32_t level = LevelInstall; level <= LevelUser; ++level) {
        const std::string path = paths_.FilePath(level);
        // Only the file name is compared, because the box gives no directory; the first level that
        // matches supplies the path. A name that fits no level is returned as it is.
        if (!path.empty() && !name.empty() && fs::path(path).filename() == name)
            return name + " (" + path + ")";
    }
    return name.empty() ? std::string("(no level file)") : name;
}

void SetupWindow::ShowPageFromStore(const std::string& why) {
    // The page still shows what was refused; made anew, it reads what is in force.
    DeletePage();
    // An empty why means that refusals are the reason, so refusals_ must still hold them when the
    // line below is put together.
    std::string error;
    if (CreatePage(error))
        Log("page shown again from the store after " + (why.empty() ? RefusalSummary() : why));
    else
        Log("cannot show the page again: " + error);
}

void SetupWindow::OnOk() {
    if (Apply())
        close();
}

// Hands a set of edits to the module in one call and returns a report of the outcome, which is
// also logged. The edits' text is collected before the call, because the module gets them through
// a pointer it may write to.
std::string SetupWindow::ValidateEdits(DirectiveEdits& edits) {
    std::string report;
    std::string sent;
    for (const auto& [name, groups] : edits) {
        for (const auto& group : groups)
            sent += "  " + name + " " + JsonWords(group) + "\n";
        if (groups.empty())
            sent += "  " + name + " (no value group)\n";
    }
    std::string changed;
    // Filled by eventFilter during the call, as in Commit, so it has to start empty here too.
    refusals_.clear();
    const int32_t result = api_.validateDirectiveAndUpdateCPM(page_, "ppt", &edits, &changed);
    report = "ValidateDirectiveAndUpdateCPM(\"ppt\") returned " + std::to_string(result) +
             (result ? ": accepted" : ": rejected, the store is as it was") + "\n";
    report += "edits:\n" + (sent.empty() ? std::string("  (none)\n") : sent);
    if (result) {
        report += "changed names: " + (changed.empty() ? std::string("(none)") : changed) + "\n";
        std::string rest = changed;
        // Takes the names off one by one: "a,b" gives a and leaves b; then no comma is found,
        // substr takes all of b, and rest becomes empty, which ends the loop. Blanks are not
        // trimmed, so the names have to be separated by the comma alone.
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string name = rest.substr(0, comma);
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            report += "  " + name + " = " + ValuesInForce(name) + "\n";
        }
    }
    if (result)
        report += "refused writes: " + RefusalSummary() + "\n";
    std::string line;
    // Each piece of the report ends with a line break, so no text is left over in line after the
    // loop.
    for (char c : report) {
        if (c == '\n') {
            Log(line);
            line.clear();
        } else {
            line += c;
        }
    }
    LogRefusals();
    if (!refusals_.empty())
        ShowPageFromStore();
    UpdateApply();
    return report;
}

// Returns true when the files are up to date, also when there was nothing to write. On false the
// changes are still marked in the store, so Apply can be used again.
bool SetupWindow::Save() {
    if (!HasUnsavedChanges()) {
        Log("nothing to save");
        return true;
    }
    levelfiles::SaveResult result;
    // Each save that meets another program's change asks again, until nothing conflicts.
    for (;;) {
        try {
            result = levelfiles::SaveLevelFiles(context_.project, paths_, loaded_,
                                                levelfiles::OnConflict::SaveNothing);
        } catch (const std::bad_alloc&) {
            // Each file is replaced whole or not at all, and the marks of an unsaved one stay.
            Log("save failed: out of memory");
            ShowError("Saving failed", "Out of memory while saving the level files.\n\nThe "
                                       "changes are kept; Apply saves again.");
            return false;
        }
        if (result.conflicts.empty())
            break;
        // Resolve changes the record or the store, so the next round does not meet the same
        // conflicts again. A file that another program writes while the question is open is caught
        // by that round.
        if (!Resolve(result.conflicts))
            return false;
    }
    for (const levelfiles::FileSave& file : result.saved) {
        std::string what;
        for (std::size_t i = 0; i < file.writes.size(); ++i) {
            what += (i ? ", " : "") + file.writes[i].directive;
            // kinds runs parallel to writes; a write without a kind is logged by its name alone.
            if (i < file.kinds.size())
                what += std::string(" (") + levelfiles::WriteKindName(file.kinds[i]) + ")";
        }
        Log("saved " + file.path + (file.created ? " (new file)" : "") + ": " + what);
    }
    // Warnings are logged but do not make the save fail.
    for (const levelfiles::LevelFileError& warning : result.warnings)
        Log("warning: " + warning.Message());
    // The files this save wrote are no change of another program's.
    CheckLevelFiles();
    if (result.ok())
        return true;
    // Some files may have been written and others not: the written ones are logged above, and the
    // box names only the failures.
    std::string text;
    for (const levelfiles::LevelFileError& error : result.errors) {
        Log("save failed: " + error.Message());
        text += error.Message() + "\n";
    }
    ShowError("Saving failed", text + "\nThe changes are kept; Apply saves again.");
    return false;
}

bool SetupWindow::Resolve(const std::vector<levelfiles::Conflict>& conflicts) {
    // Logged before the question, so both values are on record even if the user cancels.
    for (const levelfiles::Conflict& conflict : conflicts)
        Log("conflict: " + conflict.path + ": " + conflict.section + "." + conflict.directive +
            " on disk " + ShownValues(conflict.onDisk, conflict.removed) + ", yours " +
            ShownValues(conflict.mine, conflict.mineRemoved));
    ConflictQuestion question;
    question.title = "Conflicting changes";
    question.text = "Another program changed these directives in the level files since they "
                    "were read here. For each, keep your value (it is written over theirs) or "
                    "take theirs (it goes onto the page; yours is dropped). Cancel saves nothing.";
    question.acceptText = "Save";
    question.rows = conflicts;
    const ConflictAnswer answer = conflictPresenter_(this, question);
    // The loop below pairs answers and conflicts by index. No answer, or one of another length,
    // counts as Cancel, and up to here neither the record nor the store has been touched.
    if (!answer || answer->size() != conflicts.size()) {
        Log("conflicts: nothing saved");
        return false;
    }
    bool took = false;
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const levelfiles::Conflict& conflict = conflicts[i];
        const std::string name = conflict.section + "." + conflict.directive;
        if ((*answer)[i] == ConflictChoice::KeepMine) {
            levelfiles::ResolveConflict(loaded_, conflict);
            Log("conflict: keep mine: " + name);
        } else {
            // Unlike keeping one's own value, which touches only the record, this is given the
            // store too. The page then shows an outdated value, hence the rebuild after the loop;
            // one is enough for all rows.
            levelfiles::TakeTheirs(context_.project, loaded_, conflict);
            Log("conflict: take theirs: " + name);
            took = true;
        }
    }
    if (took)
        ShowPageFromStore("taking the values on disk");
    return true;
}

// Collects the changes not saved yet, reads the files into a separate store, asks which changes to
// keep, and only then puts the new store in place of the old. A failed load or a cancelled
// question returns before that, with the old store and its changes still there.
bool SetupWindow::Reload() {
    // Edits still in the page have to be in the store first, or the collection below would miss
    // them and the new page would not show them.
    if (page_ && api_.isModified(page_) != 0) {
        Commit();
        if (!refusals_.empty())
            ShowPageFromStore();
    }
    // The changes not saved yet, to be asked about once the files are read.
    struct Change {
        std::string section;
        std::string directive;
        int32_t level;
        std::vector<std::string> mine;
        bool removed;    // the change takes the directive out of the level's file
        int32_t winning; // the level in force with the change
    };
    // Holds copies, since the directives themselves go away with the old program list. A directive
    // changed at both levels gives two entries, project before user, and each is asked about
    // separately.
    std::vector<Change> changes;
    for (const auto& program : *context_.project.programList)
        for (const auto& directive : *program->directiveList)
            for (const int32_t level : {int32_t{LevelProject}, int32_t{LevelUser}})
                if (level == LevelProject ? directive->changedProject : directive->changedUser)
                    changes.push_back({program->name, directive->name, level,
                                       directive->Values(level).Values(),
                                       directive->hostFlags[static_cast<std::size_t>(level)] != 0,
                                       directive->winningLevel});

    // A store of its own takes the new reading, so an error in a file leaves the settings on show
    // untouched.
    CSpiProject fresh;
    levelfiles::LoadResult load = levelfiles::LoadLevelFiles(fresh, paths_);
    if (!load.ok()) {
        std::string text;
        for (const levelfiles::LevelFileError& error : load.errors) {
            Log("reload failed: " + error.Message());
            text += error.Message() + "\n";
        }
        ShowError("Reload failed",
                  text + "\nThe settings shown stay as they were; nothing was reloaded.");
        UpdateApply();
        return false;
    }

    std::vector<ConflictChoice> choices;
    if (!changes.empty()) {
        ConflictQuestion question;
        question.title = "Reload";
        question.text = "These changes are not applied yet. For each, keep your value (it stays "
                        "as a change to apply) or take the value the file now gives. Cancel "
                        "reloads nothing.";
        question.acceptText = "Reload";
        for (const Change& change : changes) {
            levelfiles::Conflict row;
            row.level = change.level;
            row.path = paths_.FilePath(change.level);
            row.section = change.section;
            row.directive = change.directive;
            const levelfiles::LoadedFile& file =
                load.loaded.files[static_cast<std::size_t>(row.level)];
            const levelfiles::LevelEntry* entry =
                levelfiles::FindLoadedEntry(file, row.section, row.directive);
            // An entry that is absent, or is there without defining values, is shown as removed on
            // disk.
            row.removed = !entry || !entry->definesValues;
            if (!row.removed)
                row.onDisk = entry->values;
            row.mine = change.mine;
            row.mineRemoved = change.removed;
            question.rows.push_back(std::move(row));
        }
        const ConflictAnswer answer = conflictPresenter_(this, question);
        // choices is indexed like changes further down, so an answer of another length is treated
        // as a cancel.
        if (!answer || answer->size() != changes.size()) {
            Log("reload cancelled");
            UpdateApply();
            return false;
        }
        choices = *answer;
    }

    // What is kept goes into the new store as a change still to save.
    StoreBuilder builder(fresh);
    // Without changes this loop does not run, so choices may stay empty.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        if (choices[i] != ConflictChoice::KeepMine)
            continue;
        CSpiDirective& directive = builder.Program(change.section, LevelProject)
                                       .Directive(change.directive, LevelProject)
                                       .Values(change.level, change.mine)
                                       .Get();
        // The same mark from which removed was read above: it says that the change takes the
        // directive out of this level's file, so a kept removal is still a removal in the new
        // store.
        directive.hostFlags[static_cast<std::size_t>(change.level)] = change.removed ? 1 : 0;
        // A kept value wins unless a higher level already does: a user value makes the user level
        // win, while a project value leaves a win of the user level alone.
        if (!change.removed)
            directive.winningLevel = std::max(directive.winningLevel, change.level);
        else if (directive.winningLevel == change.level)
            directive.winningLevel = change.winning < change.level ? change.winning : LevelProject;
        // Marked as unsaved, so HasUnsavedChanges finds it and Apply stays available.
        if (change.level == LevelProject)
            directive.changedProject = 1;
        else
            directive.changedUser = 1;
    }
    // The module was given the context with the old store, so the page has to go before the
    // directives it may refer to are replaced.
    DeletePage();
    context_.project.programList = std::move(fresh.programList);
    // Both could point into the list just replaced; NoteRefusal, for one, reads currentDirective.
    context_.project.currentProgram = nullptr;
    context_.project.currentDirective = nullptr;
    context_.project.projectFileName = fresh.projectFileName;
    for (const levelfiles::LevelFileError& warning : load.warnings)
        Log("warning: " + warning.Message());
    std::size_t kept = 0;
    for (const ConflictChoice choice : choices)
        kept += choice == ConflictChoice::KeepMine;
    Log("reloaded the level files" +
        (changes.empty() ? std::string()
                         : "; kept " + std::to_string(kept) + " of " +
                               std::to_string(changes.size()) + " unapplied changes"));
    // Follows the exchange of the lists, so that record and store belong to the same reading. It
    // also checks the files again, which takes the reload bar away unless one of them has changed
    // since.
    SetLoadedLevels(std::move(load.loaded));
    std::string error;
    if (!CreatePage(error))
        Log("cannot show the page again: " + error);
    UpdateApply();
    // Says that the store was replaced, which holds even if the new page could not be made.
    return true;
}

// Only the project and user levels carry such marks here; one of them on one directive is enough.
bool SetupWindow::HasUnsavedChanges() const {
    for (const auto& program : *context_.project.programList)
        for (const auto& directive : *program->directiveList)
            if (directive->changedProject || directive->changedUser)
                return true;
    return false;
}

void SetupWindow::UpdateApply() {
    // Called after steps that may change the page's or the store's state, since the button does
    // not follow them by itself.
    apply_->setEnabled(HasUnappliedChanges());
}

std::string SetupWindow::ValuesInForce(const std::string& directive) const {
    for (const auto& program : *context_.project.programList) {
        // Only the global program is searched, and letter case is ignored for it and for the
        // directive. The values come from the level that wins, not from the one just written, so a
        // report can show that an accepted edit is covered by a higher level.
        if (!EqualsNoCase(program->name, kGlobalProgram))
            continue;
        for (const auto& entry : *program->directiveList) {
            if (EqualsNoCase(entry->name, directive))
                return JsonWords(entry->WinningValues().Values()) + " at level " +
                       std::to_string(entry->winningLevel);
        }
    }
    return "(missing)";
}

void SetupWindow::OnEditDirectives() {
    EditDirectivesDialog dialog(*this);
    dialog.exec();
}

void SetupWindow::ShowError(const std::string& title, const std::string& text) {
    // Written to the error stream in either case, so the message is not lost when no display is
    // there for the box.
    std::cerr << "project-setup: " << title << ": " << text << '\n';
    if (DisplayAvailable())
        QMessageBox::critical(this, QString::fromStdString(title), QString::fromStdString(text));
}
