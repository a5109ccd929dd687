/*
 * Drives the part table page module through the function pointers that the host's loader hands
 * out. The fixture installs a presenter that collects error ids, sets a recording main window and
 * loads the module, then undoes these steps in reverse order. A typical test fills a Store,
 * creates a page in a parent window, clicks or validates, and compares the store, the recorded
 * window messages and the collected errors. Pages have to be deleted before the module is
 * unloaded, because the code that deletes them lives in it. The last test loads nothing and reads
 * the library's symbol table with an outside program.
 */
#include "host/app/page_module.h"
#include "platform/qvcommon/directive_edits.h"
#include "platform/qvcommon/set_options_message.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/winmsg/window_message.h"
#include "plugin/ppt_module.h"
#include "store/store_builder.h"
#include "tests/support/recording_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A file of the module's resource image: present only while a registration is in force.
const char* const PageTemplateResource = ":/pptpage/dialogs/24102.json";

// A store with the six part table directives at the project level.
struct Store {
    SetupContext context;
    // The module's entry point takes the address of a context pointer, so one is kept here as a
    // member. It points into this very object: a copied Store would still lead to the context of
    // the original.
    SetupContext* pointer = &context;

    // The merge value is the one setting that a caller can choose; the others start with one file,
    // two empty lists and two options that are off.
    explicit Store(const std::string& merge = "OFF") {
        StoreBuilder store(context.project);
        ProgramBuilder global = store.Program("GLOBAL");
        global.Directive("ppt").Values(LevelProject, {"a.ptf"});
        global.Directive("exclude_ppt").Values(LevelProject, {});
        global.Directive("include_ppt").Values(LevelProject, {});
        global.Directive("use_library_ppt").Values(LevelProject, {"OFF"});
        global.Directive("merge_ppt").Values(LevelProject, {merge});
        global.Directive("match_case_sensitive_ptf").Values(LevelProject, {"OFF"});
        store.Program("TESSELLARIUM");
    }

    std::vector<std::string> Values(const std::string& name) {
        // Reads through a new builder on the same project, so the result is what has been written
        // to the store, not what a page merely shows.
        ProgramBuilder global = StoreBuilder(context.project).Program("GLOBAL");
        return global.Directive(name).Get().WinningValues().Values();
    }
};

class PluginModuleTest : public ::testing::Test {
protected:
    struct Shown {
        std::string id;
        std::vector<std::string> args;
    };

    void SetUp() override {
        // The presenter captures the fixture, so TearDown must replace it before the fixture is
        // destroyed. The third argument is dropped, since the tests compare only ids and
        // arguments.
        previous_ = CQVErrorHandler::SetPresenter([this](const std::string& id,
                                                         const std::vector<std::string>& args,
                                                         const std::string&) {
            shown.push_back({id, args});
        });
        SetMainWindow(&mainWindow);
        Load();
    }

    void TearDown() override {
        Unload();
        SetMainWindow(nullptr);
        CQVErrorHandler::SetPresenter(previous_);
    }

    // Loads the module through the host's own loader.
    void Load() {
        ASSERT_FALSE(module_.Loaded());
        std::string error;
        ASSERT_TRUE(module_.Load(PPTPAGE_MODULE_PATH, error)) << error;
        const PageApi& api = module_.Api();
        // These pointers lead into the loaded library. Unload does not reset them, so after it
        // they must not be called until another Load has filled them again.
        designSpecificOptions = api.designSpecificOptions;
        isModified = api.isModified;
        writeToCPM = api.writeToCPM;
        deletePageObject = api.deletePageObject;
        validate = api.validateDirectiveAndUpdateCPM;
    }

    void Unload() {
        // Accepts a module that is not loaded, because TearDown also runs after a failed load.
        if (!module_.Loaded())
            return;
        std::string error;
        ASSERT_TRUE(module_.Unload(&error)) << error;
    }

    // A shown parent window and a page in it on `store`.
    PptPageHandle* MakePage(QWidget& parent, Store& store) {
        parent.resize(600, 500);
        parent.show();
        std::string name, title;
        // The parent crosses the interface as an integer window handle; winId() creates the native
        // window if there is none yet.
        PptPageHandle* page = designSpecificOptions(static_cast<uintptr_t>(parent.winId()), &name,
                                                    &title, &store.pointer);
        // Not an ASSERT, which could not be used in a function that returns a value. Callers get
        // the null pointer and go on.
        EXPECT_NE(page, nullptr);
        return page;
    }

    // Finds the first button whose text equals the given one. A miss is recorded as a failure and
    // gives null, so callers must check the result before they use it.
    static QAbstractButton* Box(QWidget& parent, const QString& text) {
        for (QAbstractButton* button : parent.findChildren<QAbstractButton*>())
            if (button->text() == text)
                return button;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    // Adds `text` through the page's add dialog (answered as soon as it opens): a path split.
    static void AddPartTableFile(QWidget& parent, const QString& text) {
        // The action is found by its object name, not by its text.
        QAction* add = parent.findChild<QAction*>("Command24136");
        ASSERT_NE(add, nullptr);
        // The press returns first; the dialog opens from the event loop, then the answer runs.
        add->trigger();
        bool answered = false;
        // Queued after the press, so the dialog is already the active modal widget when this runs.
        // The flag is captured by reference, which is sound because the function does not return
        // before the queued calls have been delivered.
        QTimer::singleShot(0, [text, &answered] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            QLineEdit* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(text);
            // The button text keeps its mnemonic mark, hence the ampersand in the comparison.
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == "&OK")
                    button->click();
            answered = true;
        });
        // Delivers the queued calls without a full event loop. The first opens the dialog, whose
        // own modal loop then runs the answer, so the dialog has come and gone when this returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_TRUE(answered);
    }

    static void Click(QWidget& parent, const QString& text) {
        // Box has already recorded a missing button as a failure, so null is just skipped.
        if (QAbstractButton* box = Box(parent, text))
            QTest::mouseClick(box, Qt::LeftButton);
    }

    DesignSpecificOptionsFn designSpecificOptions = nullptr;
    IsModifiedFn isModified = nullptr;
    WriteToCPMFn writeToCPM = nullptr;
    DeletePageObjectFn deletePageObject = nullptr;
    ValidateDirectiveAndUpdateCPMFn validate = nullptr;

    RecordingWindow mainWindow;
    std::vector<Shown> shown;

private:
    PageModule module_;
    CQVErrorHandler::Presenter previous_;
};

// Buttons are looked up by their complete label, so these texts must equal those on the page,
// letter for letter.
const QString MergeBox = "Merge Physical Part Table Files";
const QString MatchCaseBox = "Perform Case Sensitive Row Match";

TEST_F(PluginModuleTest, NoWindowForTheParentShowsSetup101AndMakesNoPage) {
    // A null handle, and a handle that names no window.
    for (uintptr_t parentWindow : {uintptr_t{0}, uintptr_t{0x7fff1234}}) {
        SCOPED_TRACE(parentWindow);
        shown.clear();
        Store store;
        // Filled beforehand, so that any write to the outputs on the failing path would show.
        std::string name = "host name", title = "host title";
        EXPECT_EQ(designSpecificOptions(parentWindow, &name, &title, &store.pointer), nullptr);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, "SETUP-101");
        EXPECT_THAT(shown[0].args, ElementsAre("Part Table"));
        EXPECT_EQ(name, "host name");
        EXPECT_EQ(title, "host title");
    }
}

TEST_F(PluginModuleTest, PageIsAnUnmodifiedVisibleChildWithItsNameAndTitle) {
    Store store;
    QWidget parent;
    parent.show();
    std::string name, title;
    PptPageHandle* page = designSpecificOptions(static_cast<uintptr_t>(parent.winId()), &name,
                                                &title, &store.pointer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(name, "Physical Part Table");
    EXPECT_EQ(title, "Part Table Settings");
    EXPECT_EQ(isModified(page), 0);
    // Direct children only, so that the count covers the page itself and no dialog nested deeper.
    QList<QDialog*> children = parent.findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_TRUE(children[0]->isVisible());
    EXPECT_TRUE(shown.empty());
    deletePageObject(page);
    // Checked with no event loop in between: a deletion put off until later would still leave the
    // dialog to be found here.
    EXPECT_TRUE(parent.findChildren<QDialog*>().isEmpty());
}

TEST_F(PluginModuleTest, OptionClickNotifiesTheParentAndWriteToCPMCommitsIt) {
    Store store("OFF");
    RecordingWindow parent;
    PptPageHandle* page = MakePage(parent, store);
    const uint32_t notice = RegisterWindowMessage("MSG_SET_MODIFIED");

    // The store starts with OFF, so a single click turns the option on and makes the page differ
    // from the store.
    Click(parent, MergeBox);
    EXPECT_EQ(isModified(page), 1);
    std::vector<RecordingWindow::Message> notices = parent.Received(notice);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, 1u);
    EXPECT_EQ(notices[0].lParam, 0);

    std::string changed;
    EXPECT_EQ(writeToCPM(page, &changed), 1);
    EXPECT_EQ(changed, "merge_ppt");
    // A successful write clears the modified state, so the page counts as unchanged again.
    EXPECT_EQ(isModified(page), 0);
    EXPECT_THAT(store.Values("merge_ppt"), ElementsAre("ON"));
    // The command goes to the window given to SetMainWindow, and it carries the value in lower
    // case although the store now holds "ON".
    std::vector<RecordingWindow::Message> commands = mainWindow.Received(kSetOptionsMessage);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_THAT(commands[0].words, ElementsAre("setOptions", "ppt", "-merge_ppt", "on"));
    deletePageObject(page);
}

TEST_F(PluginModuleTest, WriteToCPMOnAnUnchangedPageDoesNothing) {
    Store store;
    QWidget parent;
    PptPageHandle* page = MakePage(parent, store);
    // The preset text tells an output left alone from one that was cleared.
    std::string changed = "untouched";
    EXPECT_EQ(writeToCPM(page, &changed), 0);
    EXPECT_EQ(changed, "untouched");
    EXPECT_TRUE(mainWindow.Received(kSetOptionsMessage).empty());
    EXPECT_THAT(store.Values("merge_ppt"), ElementsAre("OFF"));
    deletePageObject(page);
}

TEST_F(PluginModuleTest, ValidationRunsOnlyForTheProgramPpt) {
    struct Case {
        const char* program;
        const char* mergeValue;
        int32_t result;
        const char* changed;
        const char* storedMerge;
        // Tells the two ways to get 0 apart: a value that was examined and refused, and a program
        // name that stopped the call before any examination.
        bool rejectionShown;
    };
    // The name must match as a whole, in any case. "Ppt" with "yes" gets through and is refused
    // with PPTSTP-102, whereas "ppt2" and "pp" return 0 silently although "ON" is a valid value.
    const Case cases[] = {
        {"ppt", "ON", 1, "merge_ppt", "ON", false},
        {"PPT", "ON", 1, "merge_ppt", "ON", false},
        {"Ppt", "yes", 0, "", "OFF", true}, // reached validation, which rejected it
        {"ppt2", "ON", 0, "", "OFF", false},
        {"pp", "ON", 0, "", "OFF", false},
        {"", "ON", 0, "", "OFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        shown.clear();
        // A new store and page for each case, so that an "ON" stored by one case cannot pass for
        // the result of the next.
        Store store("OFF");
        QWidget parent;
        PptPageHandle* page = MakePage(parent, store);
        DirectiveEdits edits;
        edits.Add("merge_ppt", {c.mergeValue});
        std::string changed;
        EXPECT_EQ(validate(page, c.program, &edits, &changed), c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_THAT(store.Values("merge_ppt"), ElementsAre(c.storedMerge));
        EXPECT_EQ(!shown.empty() && shown[0].id == "PPTSTP-102", c.rejectionShown);
        // Even an accepted value, which does reach the store, sends no setOptions command; in
        // these tests only writeToCPM leads to one.
        EXPECT_TRUE(mainWindow.Received(kSetOptionsMessage).empty());
        deletePageObject(page);
    }
}

TEST_F(PluginModuleTest, NullHandleIsHarmlessEverywhere) {
    std::string changed = "untouched";
    EXPECT_EQ(isModified(nullptr), 0);
    EXPECT_EQ(writeToCPM(nullptr, &changed), 0);
    EXPECT_EQ(changed, "untouched");
    deletePageObject(nullptr);
    DirectiveEdits edits;
    edits.Add("merge_ppt", {"yes"});
    // The program name is still looked at without a page: "ppt" gives 1 and "ppt2" gives 0. The
    // value is not, for "yes" would be refused on a live page, yet here it gives 1 and no error.
    EXPECT_EQ(validate(nullptr, "ppt", &edits, &changed), 1);
    EXPECT_EQ(validate(nullptr, "ppt2", &edits, &changed), 0);
    EXPECT_EQ(changed, "untouched");
    EXPECT_TRUE(shown.empty());
}

TEST_F(PluginModuleTest, TwoPagesBothWorkOnTheNewerContext) {
    Store first("OFF"), second("OFF");
    QWidget firstParent, secondParent;
    // Creation order matters: the page made last decides which store both pages write to.
    PptPageHandle* firstPage = MakePage(firstParent, first);
    PptPageHandle* secondPage = MakePage(secondParent, second);

    Click(firstParent, MergeBox);
    std::string changed;
    EXPECT_EQ(writeToCPM(firstPage, &changed), 1);
    EXPECT_EQ(changed, "merge_ppt");
    // The click was made in the first window, yet the second store turns ON and the first keeps
    // OFF.
    EXPECT_THAT(second.Values("merge_ppt"), ElementsAre("ON"));
    EXPECT_THAT(first.Values("merge_ppt"), ElementsAre("OFF"));

    // The newer page writes to the same store, so this option too changes only in the second one.
    Click(secondParent, MatchCaseBox);
    EXPECT_EQ(writeToCPM(secondPage, &changed), 1);
    EXPECT_THAT(second.Values("match_case_sensitive_ptf"), ElementsAre("ON"));
    EXPECT_THAT(first.Values("match_case_sensitive_ptf"), ElementsAre("OFF"));

    deletePageObject(firstPage);
    deletePageObject(secondPage);
}

TEST_F(PluginModuleTest, ParentDestroyedBeforeDeletePageObject) {
    Store store;
    auto parent = std::make_unique<RecordingWindow>();
    PptPageHandle* page = MakePage(*parent, store);
    QList<QDialog*> children = parent->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    int destroyed = 0;
    // Counts destructions of the page dialog, to show that it dies with its parent and is not
    // deleted a second time later.
    QObject::connect(children[0], &QObject::destroyed, [&destroyed] { ++destroyed; });
    // Leaves a change pending, so the checks below show that it is dropped and not written once
    // the window is gone.
    Click(*parent, MergeBox);

    // Qt deletes the child dialog together with the parent. The handle outlives it and must still
    // accept calls.
    parent.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(isModified(page), 0);
    std::string changed = "untouched";
    EXPECT_EQ(writeToCPM(page, &changed), 0);
    EXPECT_EQ(changed, "untouched");
    EXPECT_THAT(store.Values("merge_ppt"), ElementsAre("OFF"));
    // The handle has to be released even though its dialog is gone; the count staying at 1 shows
    // that only the handle was left to free.
    deletePageObject(page);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(PluginModuleTest, UnloadRemovesEveryRegistrationAndReloadWorks) {
    // The fixture has already loaded the module, so this shows that loading alone registers
    // nothing; creating a page does.
    EXPECT_FALSE(QFile::exists(PageTemplateResource));
    {
        // The inner scope ends the stores and windows before the unload, so nothing that the
        // module has touched is still alive then.
        Store first, second;
        QWidget firstParent, secondParent;
        PptPageHandle* a = MakePage(firstParent, first);
        PptPageHandle* b = MakePage(secondParent, second);
        EXPECT_TRUE(QFile::exists(PageTemplateResource));
        // The split leaves its token buffer to be released at unload.
        AddPartTableFile(secondParent, "\"b.ptf\" c.ptf");
        EXPECT_EQ(isModified(b), 1);
        deletePageObject(a);
        deletePageObject(b);
    }
    // The registrations outlive the pages; they go with the module.
    EXPECT_TRUE(QFile::exists(PageTemplateResource));
    Unload();
    // RTLD_NOLOAD only asks whether the module is still mapped; it loads nothing.
    EXPECT_EQ(dlopen(PPTPAGE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the module stayed loaded after dlclose";
    EXPECT_FALSE(QFile::exists(PageTemplateResource));

    // Fetches the function pointers anew, since the old ones led into the library that was just
    // unmapped.
    Load();
    Store store;
    RecordingWindow parent;
    PptPageHandle* page = MakePage(parent, store);
    ASSERT_NE(page, nullptr);
    Click(parent, MergeBox);
    // The module registers its message by name again after the reload and must arrive at the
    // identifier that this lookup gives.
    EXPECT_EQ(parent.Received(RegisterWindowMessage("MSG_SET_MODIFIED")).size(), 1u);
    EXPECT_EQ(isModified(page), 1);
    deletePageObject(page);
}

TEST(PluginModuleSymbols, ExportsExactlyTheFiveFunctions) {
    // Asks for the dynamic symbols that the library defines itself, so imported ones do not count.
    // The quotes keep a path with blanks in one piece for the shell.
    const std::string command =
        std::string(NM_PROGRAM) + " -D --defined-only '" + PPTPAGE_MODULE_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line has the form address, type, name. One with fewer fields leaves the name empty and
        // is passed over.
        fields >> address >> type >> name;
        if (!name.empty())
            names.insert(name);
    }
    // Checked before the names, so that a failed command is reported as such and not as a library
    // without exports.
    ASSERT_EQ(pclose(pipe), 0) << command;
    // Comparing whole sets catches an extra export as well as a missing one.
    EXPECT_EQ(names,
              (std::set<std::string>{"DeletePageObject", "DesignSpecificOptions", "IsModified",
                                     "ValidateDirectiveAndUpdateCPM", "WriteToCPM"}));
}

} // namespace
