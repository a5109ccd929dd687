#include "host/levelfiles/level_files.h"
#include "page_fixture.h"
#include "platform/zelcommon/zel_common.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <cstring>
#include <fcntl.h>

// The picture shows the demo as installed under kRoot, a path that is the same on every machine.
// This program is linked with --wrap=access, so the page's file checks (and only the statically
// linked code's) come here: a path under kRoot is looked up under the demo's installation folder,
// every other path as it is. The page thus sees an installation at kRoot holding the demo's files.
namespace {
constexpr const char* kRoot = "/opt/zel";
const char* installedAt = nullptr; // the folder kRoot stands for while a picture is drawn
} // namespace

extern "C" int __wrap_access(const char* path, int mode) {
    const std::size_t rootLength = std::strlen(kRoot);
    if (installedAt != nullptr && std::strncmp(path, kRoot, rootLength) == 0 &&
        (path[rootLength] == '\0' || path[rootLength] == '/')) {
        const std::string mapped = std::string(installedAt) + (path + rootLength);
        return ::faccessat(AT_FDCWD, mapped.c_str(), mode, 0);
    }
    return ::faccessat(AT_FDCWD, path, mode, 0);
}

namespace {

namespace fs = std::filesystem;

const std::string kDemo = DEMO_DIR;
const QString kDrawn = QStringLiteral(PAGE_PICTURE_DIR "/page-demo.png");
const QString kCommitted = QStringLiteral(PROJECT_DOCS_DIR "/page-demo.png");

// The page on the demo project as shipped, as the host opens it with --expand and the
// installation root kRoot: the site's lock on "merge_ppt" shows, and every listed file exists.
class DemoPicture : public PageDriver {
public:
    QImage Draw() {
        const levelfiles::LevelPaths paths{kDemo + "/install", kDemo + "/site", kDemo + "/board",
                                           kDemo + "/user", "board"};
        EXPECT_TRUE(levelfiles::LoadLevelFiles(*context, paths).ok());
        zelSetInstallRoot(kRoot);
        installedAt = paths.installDir.c_str();
        Project().expandValues = 1;
        const fs::path previous = fs::current_path();
        fs::current_path(paths.projectDir);
        CQVPptDlg& p = MakePage();
        const QImage image = p.grab().toImage();
        fs::current_path(previous);
        installedAt = nullptr;
        zelSetInstallRoot(nullptr);

        const std::vector<std::string> expected{std::string(kRoot) + "/share/parts/standard.ptf",
                                                "./parts/connectors.ptf", "./parts/passives.ptf"};
        EXPECT_EQ(Entries(p.PartTableList), expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(p.PartTableList.HasIcon(i)) << expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(Entries(p.ExcludeList), std::vector<std::string>{"OBSOLETE_RESISTORS"});
        EXPECT_TRUE(Entries(p.IncludeList).empty());
        for (const char* name :
             {"ppt", "exclude_ppt", "include_ppt", "use_library_ppt", "match_case_sensitive_ptf"})
            EXPECT_FALSE(p.LockMark(name)->isVisible()) << name;
        EXPECT_TRUE(p.LockMark("merge_ppt")->isVisible());
        EXPECT_EQ(p.LockMark("merge_ppt")->accessibleDescription().toStdString(),
                  "Locked by site.cpm: changes here cannot be saved");
        EXPECT_EQ(p.mergePpt, 1);
        EXPECT_EQ(p.useLibraryPpt, 1); // the user's own choice, opened by the installation
        EXPECT_EQ(p.matchCaseSensitive, 0);
        return image;
    }
};

// Without the mapping the root's files are not there, and the page marks the entry missing:
// the mapping is what makes the demo's installation appear at kRoot.
TEST_F(DemoPicture, TheRootHoldsTheDemoInstallationOnlyWhileDrawing) {
    const std::string standard = std::string(kRoot) + "/share/parts/standard.ptf";
    const std::string install = kDemo + "/install";
    installedAt = install.c_str();
    EXPECT_EQ(::access(standard.c_str(), R_OK), 0);
    EXPECT_NE(::access((std::string(kRoot) + "/share/parts/none.ptf").c_str(), R_OK), 0);
    EXPECT_NE(::access((std::string(kRoot) + "x/share/parts/standard.ptf").c_str(), R_OK), 0);
    installedAt = nullptr;
    if (!fs::exists(standard)) { // a machine with a real installation at kRoot cannot tell
        EXPECT_NE(::access(standard.c_str(), R_OK), 0);
    }
}

// Draws the picture into the build tree; the "pictures" build target copies it to docs/.
TEST_F(DemoPicture, Draw) {
    const QImage image = Draw();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(QDir().mkpath(PAGE_PICTURE_DIR));
    ASSERT_TRUE(image.save(kDrawn, "PNG"));
}

// The README shows docs/page-demo.png: it must be what the page draws today.
TEST_F(DemoPicture, TheCommittedPictureIsWhatThePageDraws) {
    const QImage drawn = Draw().convertToFormat(QImage::Format_ARGB32);
    const QImage committed = QImage(kCommitted).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(committed.isNull()) << kCommitted.toStdString();
    EXPECT_TRUE(drawn == committed)
        << "docs/page-demo.png (" << committed.width() << "x" << committed.height()
        << ") is not what the page draws (" << drawn.width() << "x" << drawn.height()
        << "); look at the new picture and redraw it with\n"
        << "  cmake --build --preset default --target pictures";
}

} // namespace
