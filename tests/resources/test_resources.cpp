/*
 * Checks the resources built into the module: dialog templates, tool bars with their bitmaps, and
 * strings, looked up by numeric id. Lookups work only while a registration is in force, so most
 * tests use a fixture that holds one, while the registration test does without it and counts from
 * zero. The bitmap tests look at sizes, palettes and single pixels. Two further tests need no
 * registration: they compare the committed bitmap files byte for byte with a fresh drawing.
 */
#include "resources/module_resources.h"
#include "resources/resource_ids.h"
#include "resources/tools/toolbar_bitmap.h"
#include "resources/window_styles.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this object is made before the test body
    // and destroyed after it.
    ScopedModuleResources resources;
};

TEST(resources_registration, lookups_follow_registrations) {
    // The counts below are absolute, so a registration left behind by another test has to stop
    // this one at once.
    ASSERT_EQ(ModuleResourceRegistrations(), 0);
    EXPECT_FALSE(FindDialogTemplate(ResourceId::PptPage));
    EXPECT_FALSE(LoadResourceString(ResourceId::CmdAddExclude));
    EXPECT_TRUE(LoadToolBarBitmap(ResourceId::PptToolBar).isNull());

    // The second round shows that registering works again after everything was removed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each page creation adds one registration; unload removes them all at once.
        ASSERT_TRUE(RegisterModuleResources());
        ASSERT_TRUE(RegisterModuleResources());
        ASSERT_TRUE(RegisterModuleResources());
        EXPECT_EQ(ModuleResourceRegistrations(), 3);
        EXPECT_TRUE(FindDialogTemplate(ResourceId::PptPage));
        EXPECT_FALSE(LoadToolBarBitmap(ResourceId::IncludeToolBar).isNull());

        UnregisterModuleResources();
        // One call takes the count from 3 to 0, not to 2.
        EXPECT_EQ(ModuleResourceRegistrations(), 0);
        EXPECT_FALSE(FindDialogTemplate(ResourceId::PptPage));
        EXPECT_FALSE(LoadResourceString(ResourceId::CmdAddExclude));
        EXPECT_FALSE(QFile::exists(":/pptpage/strings.json"));
    }
}

TEST_F(ResourcesTest, dialog_templates) {
    const auto page = FindDialogTemplate(ResourceId::PptPage);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->extended);
    // Compared as a whole, so a surplus style bit fails just as a missing one does.
    EXPECT_EQ(page->style, WS_CHILD | WS_VISIBLE | DS_SETFONT);
    EXPECT_EQ(page->exStyle, WS_EX_CONTROLPARENT | WS_EX_APPWINDOW);
    EXPECT_EQ(page->caption, "");
    EXPECT_EQ(page->fontName, "MS Sans Serif");
    EXPECT_EQ(page->fontPointSize, 8);
    EXPECT_EQ(page->cx, 274);
    EXPECT_EQ(page->cy, 236);
    // Fatal, because the checks that follow index into the list, up to entry 6.
    ASSERT_EQ(page->controls.size(), 11u);
    const DialogControl& pptList = page->controls[3];
    EXPECT_EQ(pptList.id, ResourceId::PptList);
    EXPECT_EQ(pptList.kind, ControlKind::ListBox);
    EXPECT_EQ(pptList.style, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                 WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
    // The next list differs from the one above in having no horizontal scroll bar.
    EXPECT_EQ(page->controls[4].style & WS_HSCROLL, 0u);
    const DialogControl& ok = page->controls[6];
    EXPECT_EQ(ok.id, ResourceId::IdOk);
    EXPECT_EQ(ok.kind, ControlKind::DefPushButton);
    // Two bits are checked at once: the result equals WS_DISABLED only if that bit is set and
    // WS_VISIBLE is clear, so the page's OK button is both hidden and disabled.
    EXPECT_EQ(ok.style & (WS_VISIBLE | WS_DISABLED), WS_DISABLED);

    // Both pop-up dialogs below share this exact style.
    const uint32_t popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    const auto exclude = FindDialogTemplate(ResourceId::ExcludeDialog);
    ASSERT_TRUE(exclude);
    EXPECT_FALSE(exclude->extended);
    EXPECT_EQ(exclude->style, popup);
    EXPECT_EQ(exclude->caption, "Exclude Physical Part Table");
    EXPECT_EQ(exclude->cx, 186);
    EXPECT_EQ(exclude->cy, 58);
    ASSERT_EQ(exclude->controls.size(), 4u);
    EXPECT_EQ(exclude->controls[0].id, ResourceId::ExcEdit);
    EXPECT_EQ(exclude->controls[0].style & ES_AUTOHSCROLL, ES_AUTOHSCROLL);
    EXPECT_EQ(exclude->controls[1].kind, ControlKind::DefPushButton);

    const auto add = FindDialogTemplate(ResourceId::AddPptDialog);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->style, popup);
    EXPECT_EQ(add->caption, "Add Physical Part Table");
    EXPECT_EQ(add->cx, 226);
    ASSERT_EQ(add->controls.size(), 6u);
    // Cancel, not OK, is the default button of the add dialog.
    EXPECT_EQ(add->controls[3].id, ResourceId::IdOk);
    EXPECT_EQ(add->controls[3].kind, ControlKind::PushButton);
    EXPECT_EQ(add->controls[4].id, ResourceId::IdCancel);
    EXPECT_EQ(add->controls[4].kind, ControlKind::DefPushButton);
    EXPECT_EQ(add->controls[5].text, "Enter physical part table file (*.ptf) or directory to add:");

    // An id without a template gives an empty result.
    EXPECT_FALSE(FindDialogTemplate(24103));
}

TEST_F(ResourcesTest, tool_bars) {
    const struct {
        int id, add, remove;
    } bars[] = {
        {ResourceId::PptToolBar, ResourceId::CmdAddPpt, ResourceId::CmdRemovePpt},
        {ResourceId::ExcludeToolBar, ResourceId::CmdAddExclude, ResourceId::CmdRemoveExclude},
        {ResourceId::IncludeToolBar, ResourceId::CmdAddInclude, ResourceId::CmdRemoveInclude},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.id);
        const auto bar = FindToolBar(b.id);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->version, 1);
        EXPECT_EQ(bar->buttonWidth, 17);
        EXPECT_EQ(bar->buttonHeight, 17);
        EXPECT_EQ(bar->commands, (std::vector<int>{b.add, b.remove}));

        const QImage bitmap = LoadToolBarBitmap(b.id);
        ASSERT_FALSE(bitmap.isNull());
        // Two buttons of 17 pixels side by side make the width of 34.
        EXPECT_EQ(bitmap.size(), QSize(34, 17));
        EXPECT_EQ(bitmap.colorCount(), 16);
        // Palette entry 7 is the light grey used as the background of the images.
        EXPECT_EQ(bitmap.color(7), qRgb(192, 192, 192));

        const auto buttons = LoadToolBarButtonImages(b.id);
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].size(), QSize(17, 17));
        // The same corner is opaque grey in the whole bitmap; cutting out the button images turns
        // that background transparent.
        EXPECT_EQ(qAlpha(buttons[1].pixel(0, 0)), 0) << "background shows the button face";
    }
    EXPECT_FALSE(FindToolBar(24130));
}

// Collects the distinct colours of one 17 by 17 button image that starts at column `left`. The
// caller must keep left + 17 within the bitmap's width, since no bounds are checked here.
QSet<QRgb> Colours(const QImage& image, int left) {
    QSet<QRgb> colours;
    for (int y = 0; y < 17; ++y) {
        // Alpha is forced to opaque because qRgb gives opaque colours, and the sets are compared
        // with those.
        for (int x = left; x < left + 17; ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    }
    return colours;
}

TEST_F(ResourcesTest, bitmap_pixels) {
    const QImage bitmap = LoadToolBarBitmap(ResourceId::PptToolBar);
    ASSERT_EQ(bitmap.size(), QSize(34, 17));
    const QRgb grey = qRgb(192, 192, 192);
    // The outer corners of both images: columns 0 to 16 belong to the first and 17 to 33 to the
    // second.
    for (QPoint corner : {QPoint(0, 0), QPoint(16, 16), QPoint(17, 0), QPoint(33, 16)})
        EXPECT_EQ(bitmap.pixel(corner), grey);

    // The new-entry image: a black dotted outline and a yellow and dark grey star.
    const QSet<QRgb> add = Colours(bitmap, 0);
    EXPECT_EQ(add, (QSet<QRgb>{grey, qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(128, 128, 128)}));
    EXPECT_EQ(bitmap.pixel(14, 14), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.pixel(13, 14), grey) << "dotted, not solid";

    // The removal image: dark red only, crossing at its centre.
    EXPECT_EQ(Colours(bitmap, 17), (QSet<QRgb>{grey, qRgb(128, 0, 0)}));
    int red = 0;
    // The middle of a 17 pixel image is pixel 8, so this covers the 5 by 5 block around it: rows 6
    // to 10 and, in the second image, columns 23 to 27.
    for (int y = 6; y <= 10; ++y) {
        for (int x = 17 + 6; x <= 17 + 10; ++x)
            red += bitmap.pixel(x, y) == qRgb(128, 0, 0);
    }
    EXPECT_GE(red, 5);
}

TEST(resources_bitmap, committed_file_is_the_drawn_one) {
    QFile committed(COMMITTED_TOOLBAR_BITMAP);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    const QByteArray bytes = committed.readAll();
    const std::vector<uint8_t> drawn = MakeToolBarBitmap();
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(drawn.data()),
                                static_cast<qsizetype>(drawn.size())))
        << "run the target regenerate_toolbar_bitmap";
    // The two headers take 14 and 40 bytes and the palette 16 entries of 4 bytes. A row of 34
    // pixels at 4 bits needs 17 bytes and is padded to 20, as bitmap rows end on a multiple of 4;
    // with 17 rows the file has 458 bytes.
    EXPECT_EQ(bytes.size(), 14 + 40 + 64 + 20 * 17);
    // The bit count sits 14 bytes into the second header, hence offset 14 + 14; this is its low
    // byte.
    EXPECT_EQ(bytes[28], 4) << "4 bits per pixel";
}

TEST(resources_bitmap, committed_2x_file_is_the_drawn_one) {
    QFile committed(COMMITTED_TOOLBAR_BITMAP_2X);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    // The argument is the scale, so this drawing has twice the width and height.
    const std::vector<uint8_t> drawn = MakeToolBarBitmap(2);
    EXPECT_EQ(committed.readAll(), QByteArray(reinterpret_cast<const char*>(drawn.data()),
                                              static_cast<qsizetype>(drawn.size())))
        << "run the target regenerate_toolbar_bitmap";
}

// The 2x images show the same things in the same colours at the same places, drawn finer than
// an enlargement of the 1x ones (which would be made of whole 2 x 2 blocks).
TEST_F(ResourcesTest, bitmap_2x_is_drawn_finer) {
    const QImage once = LoadToolBarBitmap(ResourceId::PptToolBar);
    const QImage twice = LoadToolBarBitmap(ResourceId::PptToolBar, 2);
    ASSERT_EQ(twice.size(), QSize(68, 34));
    EXPECT_EQ(twice.colorTable(), once.colorTable());
    // Counts the 2 by 2 blocks whose pixels are not all alike. A plain enlargement would have none
    // among its 578 blocks, so a clear number of them proves finer drawing.
    int mixedBlocks = 0;
    for (int y = 0; y < 34; y += 2) {
        for (int x = 0; x < 68; x += 2) {
            const QRgb a = twice.pixel(x, y);
            mixedBlocks += twice.pixel(x + 1, y) != a || twice.pixel(x, y + 1) != a ||
                           twice.pixel(x + 1, y + 1) != a;
        }
    }
    EXPECT_GT(mixedBlocks, 40);
    // `left` is in 1x pixels and doubled for the large bitmap: 17 becomes columns 34 to 67, the
    // second image.
    for (int left : {0, 17}) {
        SCOPED_TRACE(left);
        QSet<QRgb> colours;
        for (int y = 0; y < 34; ++y)
            for (int x = 2 * left; x < 2 * left + 34; ++x)
                colours.insert(twice.pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(colours, Colours(once, left));
    }
    // The cross meets at the centre; the outline's corner is where the 1x one is.
    EXPECT_EQ(twice.pixel(34 + 17, 17), qRgb(128, 0, 0));
    // Pixel (14, 14) of the small bitmap covers 28 and 29 in each direction here, and 29 is the
    // outer edge of the corner.
    EXPECT_EQ(twice.pixel(29, 29), qRgb(0, 0, 0));

    const auto buttons = LoadToolBarButtonImages(ResourceId::PptToolBar, 2);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].size(), QSize(34, 34));
    // With a ratio of 2 the 34 pixels still take up 17 units in a layout, so a button keeps its
    // size on a dense screen.
    EXPECT_EQ(buttons[0].devicePixelRatio(), 2.0);
    EXPECT_EQ(buttons[0].deviceIndependentSize(), QSizeF(17, 17));
    EXPECT_EQ(qAlpha(buttons[1].pixel(0, 0)), 0);
}

TEST_F(ResourcesTest, string_table) {
    const struct {
        int id;
        const char* text;
    } strings[] = {
        {ResourceId::CmdAddExclude, "add button for exclude list"},
        {ResourceId::CmdRemoveExclude, "rem button for exclude list"},
        {ResourceId::CmdAddInclude, "add btn for include list"},
        {ResourceId::CmdRemoveInclude, "rem btn for include list"},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(s.id);
        // Compared as an optional, so a missing string fails the expectation and nothing empty is
        // dereferenced.
        EXPECT_EQ(LoadResourceString(s.id), std::optional<std::string>(s.text));
    }
    // These two commands have tool bar buttons but no string, and the lookup must say so with an
    // empty optional.
    EXPECT_FALSE(LoadResourceString(ResourceId::CmdAddPpt));
    EXPECT_FALSE(LoadResourceString(ResourceId::CmdRemovePpt));
}

} // namespace
