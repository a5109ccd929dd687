#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The module's window resources: three dialog templates, three tool bars with their bitmaps and
// the string table, kept as data in one Qt resource image embedded in the library. Nothing is
// found until RegisterModuleResources() has run; every lookup reads the registered data anew.
// Texts are UTF-8. Call from the user-interface thread.

// Adds one registration of the resource image (each page creation adds one). false when Qt
// refuses the image.
bool RegisterModuleResources();
// Removes every registration made so far (module unload); lookups fail afterwards.
void UnregisterModuleResources();
// The number of registrations in force.
int ModuleResourceRegistrations();

// Registers on construction and removes all registrations on destruction, for tests and hosts
// that hold the module's resources for a scope.
class ScopedModuleResources {
public:
    ScopedModuleResources() { RegisterModuleResources(); }
    ~ScopedModuleResources() { UnregisterModuleResources(); }
    ScopedModuleResources(const ScopedModuleResources&) = delete;
    ScopedModuleResources& operator=(const ScopedModuleResources&) = delete;
};

enum class ControlKind { AutoCheckBox, ListBox, PushButton, DefPushButton, StaticText, Edit };

// One control of a dialog template; position and size in dialog units, `style` the full window
// style (WS_CHILD, WS_VISIBLE, ... of resources/window_styles.h).
struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::StaticText;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
};

// A dialog template; controls in template order, which is also the tab order.
struct DialogTemplate {
    int id = 0;
    bool extended = false; // an extended template (with extended styles)
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::string caption; // empty for a child without caption
    std::string fontName;
    int fontPointSize = 0;
    int cx = 0, cy = 0; // dialog units
    std::vector<DialogControl> controls;
};

// The template `id` (24102, 24137, 24138), or none when unknown or not registered.
std::optional<DialogTemplate> FindDialogTemplate(int id);

// A tool bar resource: version, button image size in pixels and the command id of each button,
// left to right. Its bitmap has the same id.
struct ToolBarResource {
    int id = 0;
    int version = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    std::vector<int> commands;
};

// The tool bar `id` (24129, 24133, 24135), or none when unknown or not registered.
std::optional<ToolBarResource> FindToolBar(int id);
// Its bitmap as stored (all button images side by side), or a null image; `scale` 2 gives the
// version drawn at twice the resolution.
QImage LoadToolBarBitmap(int id, int scale = 1);
// The button images cut from the bitmap, left to right, with the light grey background
// (192, 192, 192) made transparent so the button face shows through; empty when missing. At
// `scale` 2 they are twice the size with a device pixel ratio of 2, so they show at the button
// size. Without `scale`: 2 when a screen is at 1.5 times the scale or more, else 1.
std::vector<QImage> LoadToolBarButtonImages(int id);
std::vector<QImage> LoadToolBarButtonImages(int id, int scale);

// The string table entry `id` (24138..24141), or none when there is no such entry.
std::optional<std::string> LoadResourceString(int id);
