#include "host/levelfiles/level_files.h"
#include "host/zelcommon/zel_common.h"
#include "page_fixture.h"

#include <QDir>
#include <QImage>
#include <QLabel>

namespace {

namespace fs = std::filesystem;

// The page on the demo project, as the host opens it with --expand, after a file that does not
// exist was dropped in: the site's lock on "merge_ppt" and the missing file both show.
TEST_F(PageDriver, PictureOfThePageOnTheDemoProject) {
    const std::string demo = DEMO_DIR;
    levelfiles::LevelPaths paths{demo + "/install", demo + "/site", demo + "/board", demo + "/user",
                                 "board"};
    ASSERT_TRUE(levelfiles::LoadLevelFiles(*context, paths).ok());
    zelSetInstallRoot(paths.installDir.c_str());
    Project().expandValues = 1;
    const fs::path previous = fs::current_path();
    fs::current_path(paths.projectDir);

    CQVPptDlg& p = MakePage();
    p.AddPptPaths({demo + "/board/parts/legacy.ptf"});
    fs::current_path(previous);
    zelSetInstallRoot(nullptr);

    const std::vector<std::string> expected{demo + "/install/share/parts/standard.ptf",
                                            "./parts/connectors.ptf", "./parts/passives.ptf",
                                            "./parts/legacy.ptf"};
    ASSERT_EQ(Entries(p.PartTableList), expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.PartTableList.HasIcon(i), i == 3) << expected[i];
    for (const char* name :
         {"ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "match_case_sensitive_ptf"})
        EXPECT_FALSE(p.LockMark(name)->isVisible()) << name;
    ASSERT_TRUE(p.LockMark("merge_ppt")->isVisible());
    EXPECT_EQ(p.LockMark("merge_ppt")->accessibleDescription().toStdString(),
              "Locked by site.cpm: changes here cannot be saved");
    EXPECT_EQ(p.mergePpt, 1);
    EXPECT_EQ(p.useLibraryPpt, 1); // the user's own choice, opened by the installation

    const QImage image = p.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(QDir().mkpath(PAGE_PICTURE_DIR));
    const QString file = QStringLiteral(PAGE_PICTURE_DIR "/page-demo.png");
    ASSERT_TRUE(image.save(file, "PNG"));
}

} // namespace
