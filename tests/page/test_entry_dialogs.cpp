/*
 * Runs the add, exclude and include entry dialogs through their real modal loops and checks the
 * text they hand back. DoModal blocks, so each test first schedules an answer with
 * AnswerNextModal; its timer fires inside the modal loop, works the widgets and closes the dialog,
 * and the test then reads the result from the dialog object. An answer that opens a file or
 * directory chooser schedules a further answer before its click, so the two nest. Each test works
 * in its own current directory, against which chosen paths are compared.
 */
#include "modal_answer.h"
#include "page/dlg_add_ppt.h"
#include "page/dlg_exc.h"
#include "platform/twizard/dir_open_dlg.h"
#include "resources/module_resources.h"
#include "resources/resource_ids.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace ResourceId;

// Gives null when the control with this id is not a line edit.
QLineEdit* Edit(TemplateDialog* d, int id) {
    return qobject_cast<QLineEdit*>(d->GetDlgItem(id));
}
QPushButton* Button(TemplateDialog* d, int id) {
    return qobject_cast<QPushButton*>(d->GetDlgItem(id));
}

// Runs the tests in a directory of their own that holds a few part table files.
class EntryDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = fs::current_path();
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        // One directory per test: CTest may run the tests of this file side by side.
        dir = fs::path(tmp && *tmp ? tmp : "/tmp") /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // TearDown leaves the directory on disk, so an earlier run of the same test may have left
        // files here.
        fs::remove_all(dir);
        fs::create_directories(dir / "tables dir");
        fs::create_directories(dir / "elsewhere");
        // Resolves symbolic links, because the tests compare `dir` with current_path(), which
        // reports the resolved path. canonical() needs an existing directory, hence its place
        // after the creation.
        dir = fs::canonical(dir);
        for (const char* name : {"x.ptf", "a.ptf", "b.ptf", "c.ptf"})
            std::ofstream(dir / name) << "x\n";
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(saved); }

    // The form in which the add dialog appends a path: /t/x.ptf becomes "/t/x.ptf" in double
    // quotes with one blank after the closing quote.
    std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\" "; }

    // Opens the add dialog, types `typed`, runs `browse` on it (which picks files or a
    // directory), then presses OK.
    int RunAdd(CQVDlgAddPpt& dialog, const char* typed, std::function<void(CQVDlgAddPpt*)> browse) {
        // Capturing the parameters by reference works because the answer runs inside the DoModal
        // call below, before RunAdd returns.
        AnswerNextModal<CQVDlgAddPpt>([&](CQVDlgAddPpt* d) {
            QTest::keyClicks(Edit(d, AddEdit), typed);
            browse(d);
            Button(d, IdOk)->click();
        });
        return dialog.DoModal();
    }

    // Answers the file dialog that the next click opens: checks how it was set up, types
    // `names` into its file name field and accepts.
    void ChooseFiles(const QString& names) {
        // `names` is captured by value: ChooseFiles returns at once, and the answer runs only when
        // a later click has opened the chooser.
        AnswerNextModal<QFileDialog>([this, names](QFileDialog* files) {
            EXPECT_EQ(files->windowTitle(), "Choose Physical Part Table Files");
            EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
            EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(files->nameFilters(), (QStringList{"PPT Files (*.ptf)", "All Files (*.*)"}));
            EXPECT_EQ(files->selectedNameFilter(), "PPT Files (*.ptf)");
            EXPECT_EQ(fs::path(files->directory().absolutePath().toStdString()), dir);
            // This is the object name of the field in Qt's own file dialog; a native dialog would
            // have no such child.
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(names);
            // QFileDialog declares accept() protected. The call through QDialog, where it is
            // public, still reaches QFileDialog's version because the function is virtual.
            static_cast<QDialog*>(files)->accept();
        });
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlives
    // every dialog a test creates.
    ScopedModuleResources resources;
    fs::path saved;
    fs::path dir;
};

// Cancel is the default button of this dialog, so Return in the field presses it and the typed
// text is dropped.
TEST_F(EntryDialogTest, add_dialog_enter_cancels) {
    CQVDlgAddPpt dialog;
    AnswerNextModal<CQVDlgAddPpt>([](CQVDlgAddPpt* d) {
        EXPECT_EQ(d->windowTitle(), "Add Physical Part Table");
        EXPECT_TRUE(Button(d, IdCancel)->isDefault());
        EXPECT_FALSE(Button(d, IdOk)->isDefault());
        QTest::keyClicks(Edit(d, AddEdit), "abc.ptf");
        QTest::keyClick(Edit(d, AddEdit), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
    EXPECT_EQ(dialog.entryText, "");
}

// The outer blanks, the double blank and the exclamation mark must all come back unchanged, so the
// line is neither trimmed nor split. The button members are compared after the dialog has closed,
// when its controls still exist.
TEST_F(EntryDialogTest, add_dialog_ok_takes_line_as_typed) {
    CQVDlgAddPpt dialog;
    EXPECT_EQ(RunAdd(dialog, "  a.ptf  b!c ", [](CQVDlgAddPpt*) {}), IdOk);
    EXPECT_EQ(dialog.entryText, "  a.ptf  b!c ");
    EXPECT_EQ(dialog.fileButton, Button(&dialog, AddFileButton));
    EXPECT_EQ(dialog.directoryButton, Button(&dialog, AddDirectoryButton));
}

TEST_F(EntryDialogTest, file_button_appends_quoted_path) {
    CQVDlgAddPpt dialog;
    std::string shown;
    EXPECT_EQ(RunAdd(dialog, "abc",
                     [&](CQVDlgAddPpt* d) {
                         // Has to come first, since click() does not return until the chooser has
                         // closed. The poll passes over the add dialog, which is modal too but no
                         // QFileDialog.
                         ChooseFiles("x.ptf");
                         d->fileButton->click();
                         shown = Edit(d, AddEdit)->text().toStdString();
                     }),
              IdOk);
    // No separator goes in front of the appended path: its opening quote follows abc directly.
    const std::string expected = "abc" + Quoted(dir / "x.ptf");
    EXPECT_EQ(shown, expected) << "the edit shows the appended path at once";
    EXPECT_EQ(dialog.entryText, expected);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(EntryDialogTest, file_button_appends_each_of_several_files) {
    CQVDlgAddPpt dialog;
    EXPECT_EQ(RunAdd(dialog, "",
                     [&](CQVDlgAddPpt* d) {
                         // Qt's file name field takes several names when each stands in double
                         // quotes. The entry must list them in the same order.
                         ChooseFiles("\"a.ptf\" \"b.ptf\" \"c.ptf\"");
                         d->fileButton->click();
                     }),
              IdOk);
    EXPECT_EQ(dialog.entryText,
              Quoted(dir / "a.ptf") + Quoted(dir / "b.ptf") + Quoted(dir / "c.ptf"));
}

TEST_F(EntryDialogTest, directory_button_appends_and_keeps_current_directory) {
    // The blank in the name must stay inside the quotes, so the final entry is t, a blank, the
    // quoted path and a closing blank.
    const fs::path chosen = dir / "tables dir";
    CQVDlgAddPpt dialog;
    EXPECT_EQ(RunAdd(dialog, "t ",
                     [&](CQVDlgAddPpt* d) {
                         // A cancelled chooser leaves the typed text.
                         AnswerNextModal<CDirOpenDlg>([](CDirOpenDlg* chooser) {
                             EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
                             EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
                             chooser->reject();
                         });
                         d->directoryButton->click();
                         EXPECT_EQ(Edit(d, AddEdit)->text(), "t ");

                         // A chooser that moves the process elsewhere is undone.
                         AnswerNextModal<CDirOpenDlg>([&](CDirOpenDlg* chooser) {
                             chooser->setDirectory(QString::fromStdString(chosen.string()));
                             fs::current_path(dir / "elsewhere");
                             static_cast<QDialog*>(chooser)->accept();
                         });
                         d->directoryButton->click();
                     }),
              IdOk);
    EXPECT_EQ(dialog.entryText, "t " + Quoted(chosen));
    EXPECT_EQ(fs::current_path(), dir);
}

// The constructor's flag alone picks the caption and prompt: 1 for exclude, 0 for include. Either
// way the typed name keeps its outer blanks, and Cancel yields an empty entry.
TEST_F(EntryDialogTest, exclude_and_include_dialogs) {
    const struct {
        int32_t isExclude;
        const char* caption;
        const char* prompt;
    } cases[] = {
        {1, "Exclude Physical Part Table", "Enter name of part table to exclude:"},
        {0, "Include Physical Part Table", "Enter name of part table to include:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        CQVDlgExc dialog(c.isExclude);
        AnswerNextModal<CQVDlgExc>([&](CQVDlgExc* d) {
            EXPECT_EQ(d->windowTitle(), c.caption);
            EXPECT_EQ(qobject_cast<QLabel*>(d->GetDlgItem(ExcPrompt))->text(), c.prompt);
            EXPECT_EQ(Edit(d, ExcEdit)->text(), "");
            QTest::keyClicks(Edit(d, ExcEdit), " LIB X ");
            // OK is the default button here.
            QTest::keyClick(Edit(d, ExcEdit), Qt::Key_Return);
        });
        EXPECT_EQ(dialog.DoModal(), IdOk);
        EXPECT_EQ(dialog.GetEntryText(), " LIB X ");
        EXPECT_EQ(dialog.promptText, c.prompt);
    }

    CQVDlgExc cancelled(1);
    AnswerNextModal<CQVDlgExc>([](CQVDlgExc* d) {
        QTest::keyClicks(Edit(d, ExcEdit), "name");
        Button(d, IdCancel)->click();
    });
    EXPECT_EQ(cancelled.DoModal(), IdCancel);
    EXPECT_EQ(cancelled.GetEntryText(), "");
}

// The field, which has the focus when an entry dialog opens, is named by its prompt: the prompt
// is its buddy, and a screen reader reads the prompt as the field's name.
TEST_F(EntryDialogTest, the_field_is_named_by_its_prompt) {
    const struct {
        const char* name;
        // A factory, because the dialog types differ and each dialog is to be built only in its
        // own round; the caller owns the result.
        std::function<TemplateDialog*()> make;
        int prompt;
        int edit;
        const char* text;
    } cases[] = {
        {"add", [] { return new CQVDlgAddPpt(nullptr); }, AddPrompt, AddEdit,
         "Enter physical part table file (*.ptf) or directory to add:"},
        {"exclude", [] { return new CQVDlgExc(1); }, ExcPrompt, ExcEdit,
         "Enter name of part table to exclude:"},
        {"include", [] { return new CQVDlgExc(0); }, ExcPrompt, ExcEdit,
         "Enter name of part table to include:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TemplateDialog> dialog(c.make());
        // A failed ASSERT in the answer leaves only the lambda. The dialog then stays open until
        // the guard in AnswerNextModal ends it after three seconds, and `seen` stays false.
        bool seen = false;
        // Waits for the base class, so that one answer serves all three kinds of dialog.
        AnswerNextModal<TemplateDialog>([&](TemplateDialog* d) {
            auto* prompt = qobject_cast<QLabel*>(d->GetDlgItem(c.prompt));
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->buddy(), Edit(d, c.edit));
            QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Edit(d, c.edit));
            ASSERT_NE(field, nullptr);
            // Qt takes this name from the buddy label when the field has no accessible name of its
            // own.
            EXPECT_EQ(field->text(QAccessible::Name).toStdString(), c.text);
            seen = true;
            Button(d, IdCancel)->click();
        });
        dialog->DoModal();
        EXPECT_TRUE(seen);
    }
}

} // namespace
