#pragma once

#include "host/qvcommon/tcl_args_list.h"
#include "host/qverrorhandler/error_handler.h"
#include "host/winmsg/window_message.h"
#include "page/change_notice.h"
#include "page/context_slot.h"
#include "page/list_box.h"
#include "page/ppt_dlg.h"
#include "resources/module_resources.h"
#include "store/project.h"
#include "store/refusal.h"
#include "store/store_builder.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A window that records the window messages sent to it; for message 0x840E it also keeps the
// words of the setOptions list, which lives only for the send.
class RecordingWindow : public QWidget {
public:
    struct Message {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        std::vector<std::string> words;
    };
    std::vector<Message> messages;

    std::vector<Message> Received(uint32_t message) const {
        std::vector<Message> found;
        for (const Message& m : messages)
            if (m.message == message)
                found.push_back(m);
        return found;
    }
    std::function<void(const Message&)> onMessage;

protected:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType())
            return QWidget::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        Message record{m->Message(), m->WParam(), m->LParam(), {}};
        if (m->Message() == 0x840E)
            record.words = reinterpret_cast<CTclArgsList*>(m->WParam())->Words();
        messages.push_back(record);
        if (onMessage)
            onMessage(record);
        return true;
    }
};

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

    std::vector<RecordingWindow::Message> Notices() const {
        return parent.Received(modifiedMessage);
    }
    std::vector<RecordingWindow::Message> Commands() const { return mainWindow.Received(0x840E); }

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

// Readable names of table rows for TEST_P.
template <class Case> std::string RowName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}
