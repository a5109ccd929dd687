#pragma once

#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/list_box.h"
#include "page/ppt_dlg.h"
#include "page/template_dialog.h"
#include "platform/qvcommon/set_options_message.h"
#include "platform/qvcommon/tcl_args_list.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "plugin/ppt_module.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "store/project.h"
#include "store/refusal.h"
#include "store/store_builder.h"
#include "tests/support/recording_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// The host around a page: a setup context in `contextSlot`, a parent window and a main window
// that record what they receive, and presenters that record host messages and refusal boxes
// instead of showing them.
class PageFixture : public ::testing::Test {
public:
    struct HostMessage {
        std::string id;
        std::vector<std::string> args;
    };

    void SetUp() override {
        RegisterModuleResources();
        context = std::make_unique<SetupContext>();
        contextSlot = context.get();
        previousMain = MainWindow();
        SetMainWindow(&mainWindow);
        previousPresenter = CQVErrorHandler::SetPresenter(
            [this](const std::string& id, const std::vector<std::string>& args,
                   const std::string&) {
                hostMessages.push_back({id, args});
            });
        previousRefusal =
            SetRefusalPresenter([this](const RefusalBox& box) { refusals.push_back(box); });
        // Every test gets the program; the directives are each test's own.
        Store().Program("GLOBAL");
    }

    void TearDown() override {
        page.reset();
        SetRefusalPresenter(previousRefusal);
        CQVErrorHandler::SetPresenter(previousPresenter);
        SetMainWindow(previousMain);
        contextSlot = nullptr;
        UnregisterModuleResources();
    }

    StoreBuilder Store() { return StoreBuilder(context->project); }
    ProgramBuilder Global() { return Store().Program("GLOBAL"); }
    CSpiProject& Project() { return context->project; }

    // The directive of program "GLOBAL", or null.
    CSpiDirective* Directive(const std::string& name) {
        for (const auto& program : *Project().programList) {
            if (program->name != "GLOBAL")
                continue;
            for (const auto& d : *program->directiveList)
                if (d->name == name)
                    return d.get();
        }
        return nullptr;
    }
    std::vector<std::string> Winning(const std::string& name) {
        CSpiDirective* d = Directive(name);
        return d ? d->WinningValues().Values() : std::vector<std::string>{};
    }

    // Makes the page as a child of `parent` (shown, so tool bar buttons can be clicked).
    CQVPptDlg& MakePage() {
        page = std::make_unique<CQVPptDlg>();
        parent.resize(700, 600);
        parent.show();
        EXPECT_TRUE(page->Create(&parent));
        page->show();
        QApplication::processEvents();
        return *page;
    }

    static std::vector<std::string> Entries(const ListBox& list) {
        std::vector<std::string> entries;
        for (int i = 0; i < list.GetCount(); ++i)
            entries.push_back(list.GetText(i));
        return entries;
    }

    // The widest of the texts in the list's font: what a list's width must be after they went in.
    static int WidestWidth(const ListBox& list, const std::vector<std::string>& texts) {
        int widest = 0;
        for (const std::string& text : texts)
            widest = std::max(widest, list.TextWidth(text));
        return widest;
    }

    std::vector<RecordingWindow::Message> Notices() const {
        return parent.Received(modifiedMessage);
    }
    std::vector<RecordingWindow::Message> Commands() const {
        return mainWindow.Received(kSetOptionsMessage);
    }

    std::unique_ptr<SetupContext> context;
    RecordingWindow parent;
    RecordingWindow mainWindow;
    std::unique_ptr<CQVPptDlg> page;
    std::vector<HostMessage> hostMessages;
    std::vector<RefusalBox> refusals;

private:
    QWidget* previousMain = nullptr;
    CQVErrorHandler::Presenter previousPresenter;
    RefusalPresenter previousRefusal;
};

// Answers the next modal dialog once it is shown: runs `answer` on it (which fills and closes
// it); a dialog that `answer` leaves open is cancelled, so a test cannot hang on it.
inline void AnswerModal(std::function<void(QDialog&)> answer) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if ((dialog == nullptr || !dialog->isVisible()) && ++*ticks < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog == nullptr)
            return;
        answer(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start(10);
}

// What the user reads of a tool tip's markup: its text, without the invisible line breaks.
inline QString ShownToolTip(const QString& markup) {
    QTextDocument document;
    document.setHtml(markup);
    return document.toPlainText().remove(QChar(0x200B));
}

// The page driven through its real widgets: tool bar buttons, check boxes and list rows are
// clicked, and the real entry dialogs are filled in and closed from a timer.
class PageDriver : public PageFixture {
public:
    void Press(QToolBar* bar, int command) {
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions()) {
            if (action->data().toInt() != command)
                continue;
            QWidget* button = bar->widgetForAction(action);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            // An add opens its dialog from a queued call, after the press has returned.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            return;
        }
        FAIL() << "no button for command " << command;
    }

    // Presses an add button and answers its dialog: types `text` into the entry and presses
    // OK, or Cancel when `accept` is false.
    void Add(QToolBar* bar, int command, const std::string& text, bool accept = true) {
        const int editId =
            command == ResourceId::CmdAddPpt ? ResourceId::AddEdit : ResourceId::ExcEdit;
        bool answered = false;
        AnswerModal([&](QDialog& dialog) {
            auto* templ = dynamic_cast<TemplateDialog*>(&dialog);
            ASSERT_NE(templ, nullptr);
            auto* edit = qobject_cast<QLineEdit*>(templ->GetDlgItem(editId));
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, QString::fromStdString(text));
            auto* button = qobject_cast<QPushButton*>(
                templ->GetDlgItem(accept ? ResourceId::IdOk : ResourceId::IdCancel));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            answered = true;
        });
        Press(bar, command);
        EXPECT_TRUE(answered) << "no dialog for command " << command;
    }

    void AddPpt(const std::string& text, bool accept = true) {
        Add(page->pptToolBar, ResourceId::CmdAddPpt, text, accept);
    }
    void AddExclude(const std::string& text) {
        Add(page->excludeToolBar, ResourceId::CmdAddExclude, text);
    }
    void AddInclude(const std::string& text) {
        Add(page->includeToolBar, ResourceId::CmdAddInclude, text);
    }

    void Select(ListBox& list, int row) {
        QListWidget* widget = list.Widget();
        QListWidgetItem* item = widget->item(row);
        widget->scrollToItem(item);
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                          widget->visualItemRect(item).center());
    }

    void Click(int boxId) {
        auto* box = qobject_cast<QCheckBox*>(page->GetDlgItem(boxId));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    bool Checked(int boxId) {
        auto* box = qobject_cast<QCheckBox*>(page->GetDlgItem(boxId));
        return box != nullptr && box->isChecked();
    }

    // Exactly `count` change notices, each with wParam 1 and lParam 0.
    void ExpectNotices(std::size_t count) {
        const auto notices = Notices();
        EXPECT_EQ(notices.size(), count);
        for (const auto& n : notices) {
            EXPECT_EQ(n.wParam, 1u);
            EXPECT_EQ(n.lParam, 0);
        }
    }
    std::size_t Warnings() const {
        std::size_t n = 0;
        for (const auto& m : hostMessages)
            n += m.id == "PPTSTP-101" && m.args.empty();
        return n;
    }
};

// Drives the editor as a user does: F2 or a double click opens it over the entry, keys type
// into it and end it.
class EntryEditing : public PageDriver {
public:
    // The open editor of `list`, or null.
    static QLineEdit* EditorOf(ListBox& list) {
        // An ended editor may linger, hidden, until it is deleted.
        for (QLineEdit* editor : list.Widget()->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }
    void PressF2(ListBox& list, int row) {
        Select(list, row);
        QTest::keyClick(list.Widget(), Qt::Key_F2);
    }
    void DoubleClick(ListBox& list, int row) {
        QListWidget* widget = list.Widget();
        const QPoint at = widget->visualItemRect(widget->item(row)).center();
        // A real double click: a click, then the second press as a double click.
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget->viewport(), Qt::LeftButton, {}, at);
    }
    // Replaces the editor's whole text by `text`, then presses `end` on it.
    void Type(ListBox& list, const std::string& text, Qt::Key end = Qt::Key_Return) {
        QLineEdit* editor = EditorOf(list);
        ASSERT_NE(editor, nullptr) << "no editor open";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QString::fromStdString(text));
        QTest::keyClick(editor, end);
        QApplication::processEvents();
    }
    static QListWidgetItem* Item(ListBox& list, int row) { return list.Widget()->item(row); }
};

// Shows the tool tip of the entry at `index` as hovering would; the text shown, empty for none.
inline QString HoverToolTip(QListWidget& widget, int index) {
    widget.scrollToItem(widget.item(index));
    const QPoint at = widget.visualItemRect(widget.item(index)).center();
    QHelpEvent event(QEvent::ToolTip, at, widget.viewport()->mapToGlobal(at));
    QApplication::sendEvent(widget.viewport(), &event);
    // The view accepts the event when it shows a tool tip for the entry.
    return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A fresh current directory for a test, put back (and removed) at the end.
class CurrentDirectory {
public:
    CurrentDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "page-cwd-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        std::filesystem::current_path(path_);
    }
    ~CurrentDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path() const { return std::filesystem::current_path().string(); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Readable names of table rows for TEST_P.
template <class Case> std::string RowName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}
