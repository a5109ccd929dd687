/*
 * Serves dialog templates, tool bars, button images and strings from a Qt resource image compiled
 * into the library. Each lookup opens its JSON or bitmap under one resource root, so it succeeds
 * only while a registration is in force, and no parsed result is kept between calls. A dialog is
 * parsed all or nothing: one unknown style name, unknown control kind or malformed rectangle drops
 * the whole template. Button images need both a tool bar's JSON and the bitmap of the same id. The
 * registration count is a plain global without a lock, so calls belong on one thread.
 */
#include "resources/module_resources.h"

#include "resources/window_styles.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QString>

namespace {

// The resource image made by rcc --binary; Qt reads it in place, so it lives as long as the
// library and is aligned for Qt's readers.
alignas(16) const unsigned char kResourceImage[] = {
#include "module_resources_data.inc"
};

// Counts successful registrations only, so that unloading undoes exactly as many as Qt accepted.
int registrations = 0;

const QString kRoot = QStringLiteral(":/pptpage/");

struct StyleName {
    const char* name;
    uint32_t value;
};

// Names are matched exactly, including case. A style used in the JSON data must be listed here, or
// the template that uses it is refused.
constexpr StyleName kStyleNames[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
    {"WS_EX_APPWINDOW", WS_EX_APPWINDOW},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"SS_LEFT", SS_LEFT},
    {"ES_LEFT", ES_LEFT},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
};

struct KindName {
    const char* name;
    ControlKind kind;
};

constexpr KindName kKindNames[] = {
    {"autocheckbox", ControlKind::AutoCheckBox}, {"listbox", ControlKind::ListBox},
    {"pushbutton", ControlKind::PushButton},     {"defpushbutton", ControlKind::DefPushButton},
    {"static", ControlKind::StaticText},         {"edit", ControlKind::Edit},
};

// A missing file, an unregistered image and malformed JSON all give nullopt. The top-level type is
// left to the callers, as some data is an object and some an array.
std::optional<QJsonDocument> ReadJson(const QString& name) {
    QFile file(kRoot + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// Combines the named styles with OR. An empty array is a valid style of 0, while a missing key, a
// non-array or an unlisted name gives nullopt, so callers test the optional and not the value.
std::optional<uint32_t> ParseStyle(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    uint32_t style = 0;
    for (const QJsonValue& item : value.toArray()) {
        const QByteArray name = item.toString().toLatin1();
        bool known = false;
        for (const StyleName& s : kStyleNames) {
            if (name == s.name) {
                style |= s.value;
                known = true;
                break;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return style;
}

// Demands exactly `count` numbers. A value that is not an array converts to an empty one and fails
// the size test. After a false return `out` may be partly written and must not be used.
bool ReadRect(const QJsonValue& value, int count, int* out) {
    const QJsonArray a = value.toArray();
    if (a.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!a[i].isDouble())
            return false;
        out[i] = a[i].toInt();
    }
    return true;
}

std::optional<DialogControl> ParseControl(const QJsonObject& o) {
    DialogControl control;
    // A missing or non-numeric id becomes -1, which the check below rejects; 0 is accepted.
    control.id = o.value("id").toInt(-1);
    control.text = o.value("text").toString().toStdString();
    const QByteArray kind = o.value("kind").toString().toLatin1();
    bool knownKind = false;
    for (const KindName& k : kKindNames) {
        if (kind == k.name) {
            control.kind = k.kind;
            knownKind = true;
        }
    }
    int rect[4];
    const auto style = ParseStyle(o.value("style"));
    // `rect` is uninitialised until ReadRect returns true, so it is read only past this check.
    if (control.id < 0 || !knownKind || !style || !ReadRect(o.value("rect"), 4, rect))
        return std::nullopt;
    control.x = rect[0];
    control.y = rect[1];
    control.cx = rect[2];
    control.cy = rect[3];
    control.style = *style;
    return control;
}

} // namespace

bool RegisterModuleResources() {
    if (!QResource::registerResource(kResourceImage))
        return false;
    ++registrations;
    return true;
}

// Leaves the count at 0, so a repeated call does nothing and a later registration starts afresh.
void UnregisterModuleResources() {
    // Qt keeps one entry per registration of the same image; each call removes one.
    for (; registrations > 0; --registrations)
        QResource::unregisterResource(kResourceImage);
}

int ModuleResourceRegistrations() {
    return registrations;
}

std::optional<DialogTemplate> FindDialogTemplate(int id) {
    const auto document = ReadJson(QStringLiteral("dialogs/%1.json").arg(id));
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject o = document->object();

    DialogTemplate t;
    t.id = o.value("id").toInt(-1);
    t.extended = o.value("extended").toBool();
    t.caption = o.value("caption").toString().toStdString();
    const QJsonObject font = o.value("font").toObject();
    t.fontName = font.value("name").toString().toStdString();
    t.fontPointSize = font.value("pointSize").toInt();
    const auto style = ParseStyle(o.value("style"));
    const auto exStyle = ParseStyle(o.value("exStyle"));
    int size[2];
    // The id inside the file must repeat the one in its name: dialogs/24102.json is refused unless
    // it says 24102. Caption and font are not checked and fall back to empty or 0.
    if (t.id != id || !style || !exStyle || !ReadRect(o.value("size"), 2, size))
        return std::nullopt;
    t.style = *style;
    t.exStyle = *exStyle;
    t.cx = size[0];
    t.cy = size[1];
    // Array order is kept because it is also the tab order. A missing list gives a template
    // without controls.
    for (const QJsonValue& c : o.value("controls").toArray()) {
        auto control = ParseControl(c.toObject());
        if (!control)
            return std::nullopt;
        t.controls.push_back(std::move(*control));
    }
    return t;
}

std::optional<ToolBarResource> FindToolBar(int id) {
    const auto document = ReadJson(QStringLiteral("toolbars/%1.json").arg(id));
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject o = document->object();
    ToolBarResource bar;
    bar.id = o.value("id").toInt(-1);
    bar.version = o.value("version").toInt();
    bar.buttonWidth = o.value("buttonWidth").toInt();
    bar.buttonHeight = o.value("buttonHeight").toInt();
    for (const QJsonValue& c : o.value("commands").toArray())
        bar.commands.push_back(c.toInt());
    // Button sizes must be positive because the bitmap is cut by them. Command ids are not
    // checked: a non-number becomes 0 but keeps its place, so command and image positions still
    // correspond.
    if (bar.id != id || bar.buttonWidth <= 0 || bar.buttonHeight <= 0)
        return std::nullopt;
    return bar;
}

// Any scale other than 2 selects the 1x file. A failed load leaves the image null, which callers
// test for.
QImage LoadToolBarBitmap(int id, int scale) {
    QImage image;
    const QString name =
        scale == 2 ? QStringLiteral("bitmaps/%1@2x.bmp") : QStringLiteral("bitmaps/%1.bmp");
    image.load(kRoot + name.arg(id), "BMP");
    return image;
}

std::vector<QImage> LoadToolBarButtonImages(int id) {
    // The 2x images as soon as any screen is at 1.5 times the scale or more: scaled down they
    // stay sharper than the 1x ones scaled up.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application the cast gives null and the 1x images are used.
    return LoadToolBarButtonImages(id, gui && gui->devicePixelRatio() >= 1.5 ? 2 : 1);
}

// Cuts one image per command from the strip. With 16 by 15 buttons at scale 2 each cut is 32 by 30
// pixels, and the third starts at x = 64.
std::vector<QImage> LoadToolBarButtonImages(int id, int scale) {
    const auto bar = FindToolBar(id);
    // Reduces `scale` the same way as LoadToolBarBitmap, so the cut size matches the file loaded.
    const int factor = scale == 2 ? 2 : 1;
    const QImage bitmap = LoadToolBarBitmap(id, factor);
    std::vector<QImage> images;
    if (!bar || bitmap.isNull())
        return images;
    // The pixel loop below reads each line as 32-bit QRgb values and writes alpha, so the format
    // must be fixed first.
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = qRgb(192, 192, 192);
    const int width = bar->buttonWidth * factor;
    const int height = bar->buttonHeight * factor;
    for (int i = 0; i < static_cast<int>(bar->commands.size()); ++i) {
        // Stops at the first button not wholly inside the bitmap, since copy() would pad the rest
        // with blank pixels. The result can therefore be shorter than the command list: a bitmap
        // 40 wide with buttons 16 wide gives two images, as the third would need 48.
        if ((i + 1) * width > argb.width())
            break;
        QImage button = argb.copy(i * width, 0, width, height);
        for (int y = 0; y < button.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(button.scanLine(y));
            for (int x = 0; x < button.width(); ++x) {
                // qRgb sets full alpha on both sides, so only the colour is compared. The match is
                // exact; a pixel of (193, 192, 192) stays opaque.
                if (qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == background)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
        button.setDevicePixelRatio(factor);
        images.push_back(std::move(button));
    }
    return images;
}

std::optional<std::string> LoadResourceString(int id) {
    const auto document = ReadJson(QStringLiteral("strings.json"));
    if (!document || !document->isArray())
        return std::nullopt;
    // The first entry with the id wins. An entry without text gives an empty string, which differs
    // from nullopt for an unknown id.
    for (const QJsonValue& entry : document->array()) {
        const QJsonObject o = entry.toObject();
        if (o.value("id").toInt(-1) == id)
            return o.value("text").toString().toStdString();
    }
    return std::nullopt;
}
