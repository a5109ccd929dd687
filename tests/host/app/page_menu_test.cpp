// The lists' "Revert to inherited values" through the setup window with the real page module:
// chosen from the list's context menu, then Apply takes the directive out of the project file, and
// the level below is in force, in the window's store and for a fresh read of the files.

#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "host/levelfiles/level_files.h"
#include "platform/zelcommon/zel_common.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

using Values = std::vector<std::string>;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowRevert : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (fs::temp_directory_path() / "pptsetup-revert-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root = base;
        // The store's cpm.log goes there, not in a shared directory.
        if (const char* tmp = getenv("TMPDIR"))
            previousTmp = tmp;
        setenv("TMPDIR", root.c_str(), 1);
        fs::copy(DEMO_DIR, root / "demo", fs::copy_options::recursive);
        paths = {(root / "demo" / "install").string(), (root / "demo" / "site").string(),
                 (root / "demo" / "board").string(), (root / "demo" / "user").string(), "board"};
        // The site gives its own exclusions, which the project's override.
        const fs::path site = fs::path(paths.siteDir) / "site.cpm";
        std::string siteText = ReadAll(site);
        const std::size_t section = siteText.find("[GLOBAL]\n");
        ASSERT_NE(section, std::string::npos);
        siteText.insert(section + 9, "exclude_ppt = [\"SITE_TABLE\"]\n");
        std::ofstream(site, std::ios::binary | std::ios::trunc) << siteText;
        zelSetInstallRoot(paths.installDir.c_str());
        levelfiles::LoadResult load = levelfiles::LoadLevelFiles(context, paths);
        ASSERT_TRUE(load.ok());
        previousDir = fs::current_path();
        fs::current_path(paths.projectDir);
        std::string error;
        ASSERT_TRUE(module.Load(PAGE_MODULE, error)) << error;
        window = std::make_unique<SetupWindow>(module.Api(), context, paths,
                                               (root / "app.log").string());
        window->SetLoadedLevels(std::move(load.loaded));
        window->SetConflictPresenter([](QWidget*, const ConflictQuestion& question) {
            ADD_FAILURE() << "an unexpected question: " << question.title;
            return ConflictAnswer();
        });
        ASSERT_TRUE(window->CreatePage(error)) << error;
        window->show();
    }
    void TearDown() override {
        window.reset();
        module.Unload();
        if (!previousDir.empty())
            fs::current_path(previousDir);
        if (previousTmp)
            setenv("TMPDIR", previousTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path Board() const { return fs::path(paths.projectDir) / "board.cpm"; }
    QListWidget* List(const char* object) const { return window->findChild<QListWidget*>(object); }

    static Values Shown(const QListWidget& list) {
        Values texts;
        for (int i = 0; i < list.count(); ++i)
            texts.push_back(list.item(i)->text().toStdString());
        return texts;
    }

    // Opens the context menu of `list` (on its first entry, or on its empty space) and clicks the
    // action whose text without mnemonic marks is `choose`; false when no menu opened or the
    // action was not offered enabled.
    bool Choose(QListWidget& list, const QString& choose) {
        auto chosen = std::make_shared<bool>(false);
        auto tries = std::make_shared<int>(0);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll, chosen, tries, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr && ++*tries < 400)
                return;
            poll.stop();
            if (menu == nullptr)
                return;
            for (QAction* a : menu->actions()) {
                if (a->text().remove('&') == choose && a->isEnabled()) {
                    *chosen = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            }
            menu->close();
        });
        poll.start(5);
        const QPoint at =
            list.count() > 0 ? list.visualItemRect(list.item(0)).center() : QPoint(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        poll.stop();
        QApplication::processEvents();
        return *chosen;
    }

    // Apply, closing any refusal box it shows; how many there were.
    int ApplyAnsweringRefusals() {
        int boxes = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&boxes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(5);
        EXPECT_TRUE(window->Apply());
        poll.stop();
        return boxes;
    }

    // The directive as a fresh read of the level files gives it: its winning level and values.
    std::pair<int32_t, Values> OnDisk(const std::string& name) {
        SetupContext fresh;
        EXPECT_TRUE(levelfiles::LoadLevelFiles(fresh, paths).ok());
        CSpiProject& project = fresh.project;
        if (project.SelectProgram("GLOBAL") != SpiResult::Found ||
            project.FindDirective(name) != SpiResult::Found)
            return {-1, {}};
        return {project.currentDirective->winningLevel,
                project.currentDirective->WinningValues().Values()};
    }

    fs::path root;
    fs::path previousDir;
    std::optional<std::string> previousTmp;
    levelfiles::LevelPaths paths;
    SetupContext context;
    PageModule module;
    std::unique_ptr<SetupWindow> window;
};

// The site's exclusions are shown at once; Apply takes "exclude_ppt" out of board.cpm, every
// other line stays, and the site's value is in force.
TEST_F(WindowRevert, revert_then_apply_takes_the_directive_out_of_the_project_file) {
    const std::string before = ReadAll(Board());
    const std::string line = "exclude_ppt = [\"OBSOLETE_RESISTORS\"]\n";
    ASSERT_NE(before.find(line), std::string::npos);
    QListWidget* exclude = List("ctl24010");
    ASSERT_NE(exclude, nullptr);
    ASSERT_EQ(Shown(*exclude), Values{"OBSOLETE_RESISTORS"});

    ASSERT_TRUE(Choose(*exclude, "Revert to inherited values"));
    EXPECT_EQ(Shown(*exclude), Values{"SITE_TABLE"});
    EXPECT_EQ(ReadAll(Board()), before);

    EXPECT_EQ(ApplyAnsweringRefusals(), 0);
    std::string expected = before;
    expected.erase(expected.find(line), line.size());
    EXPECT_EQ(ReadAll(Board()), expected);
    EXPECT_EQ(OnDisk("exclude_ppt"), std::make_pair(int32_t{LevelSite}, Values{"SITE_TABLE"}));
    EXPECT_EQ(Shown(*exclude), Values{"SITE_TABLE"});
    // In force from the site now, there is nothing left to revert.
    EXPECT_FALSE(Choose(*exclude, "Revert to inherited values"));
}

// The installation's "ppt = []" is what the project's list inherits: the revert empties the list
// and Apply removes the list's lines with their comments.
TEST_F(WindowRevert, an_empty_list_below_is_inherited_too) {
    const std::string before = ReadAll(Board());
    ASSERT_NE(before.find("ppt = [\n"), std::string::npos);
    QListWidget* ppt = List("ctl24009");
    ASSERT_NE(ppt, nullptr);
    ASSERT_EQ(ppt->count(), 3);

    ASSERT_TRUE(Choose(*ppt, "Revert to inherited values"));
    EXPECT_EQ(ppt->count(), 0);
    EXPECT_EQ(ApplyAnsweringRefusals(), 0);
    const std::string after = ReadAll(Board());
    EXPECT_EQ(after.find("ppt = [\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("standard.ptf"), std::string::npos) << after;
    EXPECT_NE(after.find("exclude_ppt = [\"OBSOLETE_RESISTORS\"]"), std::string::npos) << after;
    EXPECT_EQ(OnDisk("ppt"), std::make_pair(int32_t{LevelInstall}, Values{}));
}

} // namespace
