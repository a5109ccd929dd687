/*
 * Exercises the loading, formatting and showing of numbered messages. A test writes message files
 * into its own directory, loads them, and compares the formatted text or the boxes that the
 * presenter collected in shown_. The handler is reached through static calls, and the fixture
 * restores the presenter, the data directory setting and the current directory, but does not
 * unload messages. A test that expects an identifier to be unknown therefore needs one that no
 * other test loads.
 */
#include "platform/qverrorhandler/error_handler.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// One box as the presenter received it: the identifier, the arguments before they are put in, and
// the finished text.
struct Shown {
    std::string id;
    Args args;
    std::string text;
};

// Each test gets its own directory of message files and a presenter that records every box.
class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("qverrorhandler-") + info->name());
        // A run that was broken off may have left files under the same name, and these could
        // satisfy a lookup that should fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The presenter captures this fixture, so it must not stay installed after the test. The
        // one it replaces is kept for TearDown.
        previous_ = CQVErrorHandler::SetPresenter(
            [this](const std::string& id, const Args& args, const std::string& text) {
                shown_.push_back({id, args, text});
            });
        // The value is copied because changing the environment may invalidate the pointer from
        // getenv. The optional keeps a variable that was unset apart from one that was set but
        // empty.
        if (const char* setting = std::getenv("PPTSETUP_DATA_DIR"))
            savedDataDir_ = setting;
        // A setting from outside would otherwise decide where relative names are found.
        unsetenv("PPTSETUP_DATA_DIR");
        savedCwd_ = fs::current_path();
    }
    void TearDown() override {
        // Some tests change into a folder below dir_, so the way back comes before that directory
        // is removed.
        fs::current_path(savedCwd_);
        if (savedDataDir_)
            setenv("PPTSETUP_DATA_DIR", savedDataDir_->c_str(), 1);
        else
            unsetenv("PPTSETUP_DATA_DIR");
        CQVErrorHandler::SetPresenter(previous_);
        fs::remove_all(dir_);
    }

    // Creates missing parent folders, so a test can name a nested file directly. The stream is a
    // temporary and closes at the end of its statement, so the content is written before the path
    // is returned.
    fs::path Write(const fs::path& relative, const std::string& content) {
        const fs::path file = dir_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // Recognises an unknown identifier by a phrase in the substitute text that FormatMessage
    // returns for it. The phrase must stay in step with the handler's wording, or unknown
    // identifiers would count as known.
    bool Known(const std::string& id) {
        return CQVErrorHandler::FormatMessage(id, {}).find("is not in the loaded") ==
               std::string::npos;
    }

    fs::path dir_;
    std::vector<Shown> shown_;
    CQVErrorHandler::Presenter previous_;
    std::optional<std::string> savedDataDir_;
    fs::path savedCwd_;
};

// The file mixes the accepted forms: comments, blank lines, tabs or blanks as separator, Windows
// line ends, an indented entry and a last line without a line end. A line with an identifier but
// no text does not make the load fail.
TEST_F(ErrorHandlerTest, ParsesTheFileAndPutsArgumentsIn) {
    const fs::path file = Write("messages.txt", "# a comment line\n"
                                                "\n"
                                                "   \t \n"
                                                "T-PLAIN\tPlain text.\n"
                                                "T-BLANKS    Separated by blanks.   \n"
                                                "T-CRLF\tWindows line end.\r\n"
                                                "T-ARGS\tPage %1 of %2, %1 again.\n"
                                                "T-MISSING\tOne %1, two %2.\n"
                                                "T-PERCENT\t100%% sure, %x and %0 and %\n"
                                                "T-ESCAPES\tFirst line.\\nSecond \\\\n \\t\n"
                                                "T-NOTEXT\n"
                                                "T-LATER\tFirst definition.\n"
                                                "T-LATER\tSecond definition.\n"
                                                "  T-INDENTED\tIndented %1.");
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile(file.c_str()), 0);

    struct Case {
        const char* id;
        Args args;
        std::string text;
    };
    // Arguments are put in during one pass and not scanned again: with "%2" and "x", "Page %1 of
    // %2" gives "Page %2 of x", not "Page x of x". A placeholder without an argument stays as
    // written, and surplus arguments are ignored. In the file, \n becomes a line end, a doubled
    // backslash becomes one, and \t stays as it is.
    const Case cases[] = {
        {"T-PLAIN", {}, "Plain text."},
        {"T-PLAIN", {"unused"}, "Plain text."},
        {"T-BLANKS", {}, "Separated by blanks."},
        {"T-CRLF", {}, "Windows line end."},
        {"T-ARGS", {"Part Table", "3"}, "Page Part Table of 3, Part Table again."},
        {"T-ARGS", {"%2", "x"}, "Page %2 of x, %2 again."},
        {"T-MISSING", {"a"}, "One a, two %2."},
        {"T-PERCENT", {"a"}, "100% sure, %x and %0 and %"},
        {"T-ESCAPES", {}, "First line.\nSecond \\n \\t"},
        {"T-LATER", {}, "Second definition."},
        {"T-INDENTED", {"too"}, "Indented too."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CQVErrorHandler::FormatMessage(c.id, c.args), c.text);
    }
    EXPECT_FALSE(Known("T-NOTEXT"));
    EXPECT_FALSE(Known("t-plain")) << "identifiers are matched exactly";
}

TEST_F(ErrorHandlerTest, LoadingAgainIsHarmlessAndLaterFilesReplace) {
    const fs::path first = Write("first.txt", "T-TWICE-A\tA text.\nT-TWICE-B\tB text %1.\n");
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile(first.c_str()), 0);
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile(first.c_str()), 0);
    EXPECT_EQ(CQVErrorHandler::FormatMessage("T-TWICE-A", {}), "A text.");
    EXPECT_EQ(CQVErrorHandler::FormatMessage("T-TWICE-B", {"b"}), "B text b.");

    // The second file defines only T-TWICE-B. Loading merges by identifier, so T-TWICE-A must
    // survive with its text.
    const fs::path second = Write("second.txt", "T-TWICE-B\tNew B.\n");
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile(second.c_str()), 0);
    EXPECT_EQ(CQVErrorHandler::FormatMessage("T-TWICE-A", {}), "A text.");
    EXPECT_EQ(CQVErrorHandler::FormatMessage("T-TWICE-B", {"b"}), "New B.");

    // A failed load keeps what was loaded.
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile((dir_ / "missing.txt").c_str()), -1);
    EXPECT_EQ(CQVErrorHandler::FormatMessage("T-TWICE-A", {}), "A text.");
}

// The substitute text carries both the identifier and the arguments, so the box still tells what
// happened when the message is not loaded. Arguments may be C strings or std::string.
TEST_F(ErrorHandlerTest, UnknownIdentifierStillShowsABoxNamingIt) {
    CQVErrorHandler::MessageBoxOk("T-NEVER-DEFINED", "Part Table", std::string("second"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].id, "T-NEVER-DEFINED");
    EXPECT_EQ(shown_[0].args, (Args{"Part Table", "second"}));
    EXPECT_NE(shown_[0].text.find("T-NEVER-DEFINED"), std::string::npos) << shown_[0].text;
    EXPECT_NE(shown_[0].text.find("Part Table"), std::string::npos) << shown_[0].text;
}

TEST_F(ErrorHandlerTest, PresenterRecordsIdentifierAndArguments) {
    const fs::path file = Write("messages.txt", "T-SHOWN\tCannot create %1.\n");
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile(file.c_str()), 0);

    // A null C string becomes an empty argument instead of being dropped. Dropping it would move
    // "x" from %2 to %1.
    const char* none = nullptr;
    EXPECT_EQ(CQVErrorHandler::MessageBoxOk("T-SHOWN", "Part Table"), 0);
    EXPECT_EQ(CQVErrorHandler::MessageBoxOk("T-SHOWN"), 0);
    EXPECT_EQ(CQVErrorHandler::MessageBoxOk("T-SHOWN", none, std::string("x")), 0);

    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[0].id, "T-SHOWN");
    EXPECT_EQ(shown_[0].args, (Args{"Part Table"}));
    EXPECT_EQ(shown_[0].text, "Cannot create Part Table.");
    EXPECT_TRUE(shown_[1].args.empty());
    EXPECT_EQ(shown_[1].text, "Cannot create %1.");
    EXPECT_EQ(shown_[2].args, (Args{"", "x"}));

    // Handing the presenter back gives the one installed by the fixture.
    auto mine = CQVErrorHandler::SetPresenter({});
    // An empty presenter could not be called in the next step.
    ASSERT_TRUE(mine);
    // Called directly, without the handler, the returned presenter must still write into this
    // fixture's shown_.
    mine("T-DIRECT", {}, "direct");
    EXPECT_EQ(shown_.back().id, "T-DIRECT");
    CQVErrorHandler::SetPresenter(mine);
}

// The same relative name exists in the project folder and in the data folder, with a different
// identifier in each. Whichever identifier is known afterwards tells which file was read.
TEST_F(ErrorHandlerTest, RelativePathIsNotTakenFromTheCurrentDirectory) {
    const std::string relative = "tdd/qverrorhandler-only-here.txt";
    Write("project/" + relative, "T-CWD\tFrom the project folder.\n");
    Write("data/" + relative, "T-DATA\tFrom the data directory.\n");
    fs::current_path(dir_ / "project");

    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(relative.c_str()), -1);
    // A relative data directory setting would be the current directory again.
    setenv("PPTSETUP_DATA_DIR", ".", 1);
    // "." would lead to the project folder, where the file does exist, so the failure shows that
    // the setting was ignored.
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(relative.c_str()), -1);
    EXPECT_FALSE(Known("T-CWD"));

    setenv("PPTSETUP_DATA_DIR", (dir_ / "data").c_str(), 1);
    // The setting is read anew after each change, and an absolute one comes first in the search
    // order.
    EXPECT_EQ(CQVErrorHandler::DataDirectories().front(), (dir_ / "data").string());
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(relative.c_str()), 0);
    EXPECT_TRUE(Known("T-DATA"));
    EXPECT_FALSE(Known("T-CWD"));
}

TEST_F(ErrorHandlerTest, OnlyRegularFilesAreRead) {
    fs::create_directories(dir_ / "a-directory");
    const fs::path fifo = dir_ / "a-fifo";
    // Opening a FIFO for reading normally waits until a writer appears. A handler that simply
    // opened it would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile((dir_ / "a-directory").c_str()), -1);
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(fifo.c_str()), -1); // and does not block
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(""), -1);
    EXPECT_EQ(CQVErrorHandler::LoadMessageFile(nullptr), -1);
}

// FindMessageFile names the file LoadMessageFile reads, and nothing where it reads nothing.
TEST_F(ErrorHandlerTest, FindMessageFileNamesWhatLoadingWouldRead) {
    const std::string relative = "tdd/qverrorhandler-find.txt";
    Write("project/" + relative, "T-CWD\tFrom the project folder.\n");
    const fs::path data = Write("data/" + relative, "T-DATA\tFrom the data directory.\n");
    fs::create_directories(dir_ / "a-directory");
    fs::current_path(dir_ / "project");

    // The current directory holds a file of this name, yet it must not be reported, just as
    // loading must not read it.
    EXPECT_EQ(CQVErrorHandler::FindMessageFile(relative.c_str()), "");
    setenv("PPTSETUP_DATA_DIR", (dir_ / "data").c_str(), 1);
    EXPECT_EQ(CQVErrorHandler::FindMessageFile(relative.c_str()), data.string());
    // An absolute path is used as it stands, without a search in the data directories.
    EXPECT_EQ(CQVErrorHandler::FindMessageFile(data.c_str()), data.string());
    EXPECT_EQ(CQVErrorHandler::FindMessageFile((dir_ / "a-directory").c_str()), "");
    EXPECT_EQ(CQVErrorHandler::FindMessageFile("tdd/no-such-file.txt"), "");
    EXPECT_EQ(CQVErrorHandler::FindMessageFile(""), "");
    EXPECT_EQ(CQVErrorHandler::FindMessageFile(nullptr), "");
}

// The file the page loads, found beside the test program in the build tree.
TEST_F(ErrorHandlerTest, ShippedMessageFileHasThePagesMessages) {
    // SetUp has removed the data directory setting, so the relative name must be found through the
    // handler's other directories.
    ASSERT_EQ(CQVErrorHandler::LoadMessageFile("tdd/setuperrors.txt"), 0);
    // The two page messages take no argument, so they hold no placeholder either.
    for (const char* id : {"PPTSTP-101", "PPTSTP-102"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Known(id));
        // A placeholder without an argument would stay in the text, and the user would read a bare
        // %1.
        EXPECT_EQ(CQVErrorHandler::FormatMessage(id, {}).find('%'), std::string::npos);
    }
    EXPECT_EQ(CQVErrorHandler::FormatMessage("SETUP-101", {"Part Table"}),
              "The \"Part Table\" settings page cannot be created.");
}

} // namespace
