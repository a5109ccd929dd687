// The refusal of `project-setup config` beside the page's own: the same lock on the same demo
// project refused once by unticking the page's check box and committing, once by the command
// line; the log blocks must be the same bytes, and the command's stderr the box's text and the
// line that says why.
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "tests/page/modal_answer.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

levelfiles::LevelPaths PathsIn(const std::string& demo) {
    return {demo + "/install", demo + "/site", demo + "/board", demo + "/user", "board"};
}

TEST(config_refusal, same_log_block_and_text_as_the_page) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();

    // The page: untick the site-locked option and commit.
    const std::string pageDemo = root + "/page/demo";
    fs::create_directories(root + "/page");
    fs::copy(DEMO_DIR, pageDemo, fs::copy_options::recursive);
    SetupContext context;
    const levelfiles::LevelPaths paths = PathsIn(pageDemo);
    ASSERT_TRUE(levelfiles::LoadLevelFiles(context, paths).ok());
    context.project.logFilePath = root + "/page/cpm.log";
    PageModule module;
    std::string error;
    ASSERT_TRUE(module.Load(PPTPAGE_MODULE_PATH, error)) << error;
    std::string boxText;
    {
        SetupWindow window(module.Api(), context, paths, "");
        ASSERT_TRUE(window.CreatePage(error)) << error;
        window.show();
        auto* merge = window.findChild<QCheckBox*>("ctl24007");
        ASSERT_NE(merge, nullptr);
        ASSERT_TRUE(merge->isChecked());
        merge->click();
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
            boxText = box->text().toStdString();
            box->accept();
        });
        std::string changed;
        module.Api().writeToCPM(window.Page(), &changed);
        window.DeletePage();
    }
    module.Unload();
    const std::string pageLog = ReadFile(root + "/page/cpm.log");
    ASSERT_FALSE(pageLog.empty());
    ASSERT_FALSE(boxText.empty());

    // The command line, on its own copy with the log in its temporary directory.
    const std::string cliDemo = root + "/cli/demo";
    fs::create_directories(root + "/cli");
    fs::copy(DEMO_DIR, cliDemo, fs::copy_options::recursive);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(root + "/cli"));
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    const QString demo = QString::fromStdString(cliDemo);
    process.start(PROJECT_SETUP_PATH,
                  {"config", "--project", demo + "/board", "--install", demo + "/install", "--site",
                   demo + "/site", "--user", demo + "/user", "set", "merge_ppt", "OFF"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    // After the box's text, the line that says why.
    EXPECT_EQ(process.readAllStandardError().toStdString(),
              boxText +
                  "\nproject-setup: project-level writes of merge_ppt are locked by \"lock\" in "
                  "site.cpm\n");
    EXPECT_EQ(ReadFile(root + "/cli/cpm.log"), pageLog);
    EXPECT_EQ(ReadFile(cliDemo + "/site/site.cpm"),
              ReadFile(std::string(DEMO_DIR) + "/site/site.cpm"));
    EXPECT_EQ(ReadFile(cliDemo + "/board/board.cpm"),
              ReadFile(std::string(DEMO_DIR) + "/board/board.cpm"));
}

} // namespace
