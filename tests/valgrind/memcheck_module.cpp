// The page module's whole life as a host lives it, for valgrind's memcheck: load the module,
// create the page, change and commit it, validate accepted and rejected edits, delete the page,
// unload the module. Exits 0 when every step answered as it should; memcheck judges the memory.
#include "host/app/page_module.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qvcommon/set_options_message.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "plugin/ppt_module.h"
#include "store/store_builder.h"
#include "tests/support/recording_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "memcheck_module: %s\n", what);
        ++failures;
    }
}

void RunPage(const PageApi& api) {
    const auto designSpecificOptions = api.designSpecificOptions;
    const auto isModified = api.isModified;
    const auto writeToCpm = api.writeToCPM;
    const auto deletePage = api.deletePageObject;
    const auto validate = api.validateDirectiveAndUpdateCPM;

    // The store: every directive, references expanded, a part table file that is missing.
    setenv("MEMCHECK_PARTS", "/opt/parts/", 1);
    SetupContext context;
    SetupContext* pointer = &context;
    context.project.expandValues = 1;
    ProgramBuilder global = StoreBuilder(context.project).Program("GLOBAL");
    global.Directive("ppt").Values(LevelProject, {"$MEMCHECK_PARTS/a.ptf", "b.ptf", "B.PTF"});
    global.Directive("exclude_ppt").Values(LevelSite, {"OLD_TABLE"}).Winning(LevelSite);
    global.Directive("include_ppt").Values(LevelProject, {});
    global.Directive("use_library_ppt").Values(LevelProject, {"OFF"});
    global.Directive("merge_ppt").Values(LevelProject, {"OFF"});
    global.Directive("match_case_sensitive_ptf").Values(LevelProject, {"ON"});
    StoreBuilder(context.project).Program("TESSELLARIUM");

    RecordingWindow mainWindow;
    SetMainWindow(&mainWindow);
    QWidget parent;
    parent.resize(700, 600);
    parent.show();

    std::string name, title;
    PptPageHandle* page = designSpecificOptions(parent.winId(), &name, &title, &pointer);
    Expect(page != nullptr, "the page is made");
    Expect(name == "Physical Part Table", "the page's name");
    QApplication::processEvents();
    Expect(isModified(page) == 0, "a new page is unmodified");

    // A click on "Merge Physical Part Table Files", then the commit.
    auto* merge = parent.findChild<QAbstractButton*>("ctl24007");
    Expect(merge != nullptr, "the merge box exists");
    if (merge != nullptr)
        merge->click();
    Expect(isModified(page) == 1, "a click modifies the page");
    std::string changed;
    Expect(writeToCpm(page, &changed) == 1, "the commit is made");
    Expect(changed == "merge_ppt", "the commit names merge_ppt");
    const auto commands = mainWindow.Received(kSetOptionsMessage);
    Expect(commands.size() == 1 && commands[0].words.size() == 4, "the command carries the change");

    // Accepted edits: lists and an option.
    DirectiveEdits accepted;
    accepted.Add("ppt", {"p1.ptf", "p2.ptf"});
    accepted.Add("ppt", {"p3.ptf"});
    accepted.Add("Include_PPT", {"NEW_TABLE"});
    accepted.Add("use_library_ppt", {"on"});
    changed.clear();
    Expect(validate(page, "ppt", &accepted, &changed) == 1, "accepted edits are committed");

    // Rejected edits: the message is recorded instead of shown.
    DirectiveEdits rejected;
    rejected.Add("exclude_ppt", {"X"});
    rejected.Add("not_a_part_table_directive", {"1"});
    Expect(validate(page, "ppt", &rejected, &changed) == 0, "rejected edits are refused");
    Expect(validate(page, "other", &accepted, &changed) == 0, "another program is refused");

    deletePage(page);
    QApplication::processEvents();
    SetMainWindow(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<std::string> messages;
    CQVErrorHandler::SetPresenter([&messages](const std::string& id,
                                              const std::vector<std::string>&,
                                              const std::string&) { messages.push_back(id); });

    PageModule module;
    std::string error;
    if (!module.Load(PPTPAGE_MODULE_PATH, error)) {
        std::fprintf(stderr, "memcheck_module: %s\n", error.c_str());
        return 2;
    }
    RunPage(module.Api());
    Expect(module.Unload(&error), "the module unloads");
    Expect(messages == std::vector<std::string>{"PPTSTP-102"}, "one message, for the rejection");
    CQVErrorHandler::SetPresenter({});
    return failures == 0 ? 0 : 1;
}
