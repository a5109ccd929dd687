// project-setup: opens a design project's part table settings through the page module.

#include "host/app/app_options.h"
#include "host/app/config_command.h"
#include "host/app/config_output.h"
#include "host/app/page_module.h"
#include "host/app/setup_window.h"
#include "host/app/widget_map.h"
#include "host/levelfiles/level_files.h"
#include "platform/qverrorhandler/error_handler.h"
#include "platform/zelcommon/zel_common.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* Program = "project-setup";
// The message file the page loads; where it is found says whether an installation is whole.
constexpr const char* MessageFile = "tdd/setuperrors.txt";

// Reports a failure on stderr and, when someone can see it, in a message box; the exit code.
int Fail(const std::string& what, int code = 1) {
    std::cerr << Program << ": " << what << '\n';
    if (QApplication::instance() && DisplayAvailable())
        QMessageBox::critical(nullptr, "Project Setup", QString::fromStdString(what));
    return code;
}

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write then fails with EFBIG, which a save reports and cleans up
    // after, instead of the signal ending the host with the edits lost.
    std::signal(SIGXFSZ, SIG_IGN);
    // The settings from a script: no window, no display, no page module.
    if (argc > 1 && std::string(argv[1]) == "config") {
        if (const auto problem = GuardStandardStreams()) {
            std::cerr << Program << ": " << *problem << '\n';
            return ConfigExit::OutputFailed;
        }
        const int code =
            RunConfigCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
        return FinishStandardOutput(code, ConfigExit::OutputFailed, std::cout, std::cerr, Program);
    }
    ParsedOptions parsed = ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.error) {
        std::cerr << Program << ": " << *parsed.error << "\nTry '" << Program << " --help'.\n";
        return 2;
    }
    AppOptions options = parsed.options;
    if (options.help) {
        std::cout << AppUsage(Program);
        return 0;
    }

    // Relative paths are the caller's, from where the program was started; the program then
    // moves into the project directory.
    const bool projectGiven = !options.projectDir.empty();
    if (options.projectDir.empty())
        options.projectDir = ".";
    for (std::string* path :
         {&options.projectDir, &options.modulePath, &options.siteDir, &options.userDir,
          &options.installDir, &options.screenshot, &options.logFile, &options.widgetMap})
        *path = AbsolutePath(*path);

    std::error_code ec;
    if (const auto missing = MissingDirectory(options))
        return Fail(*missing);

    if (!options.screenshot.empty()) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!HaveDisplay()) {
        std::cerr << Program
                  << ": no display (DISPLAY is not set); use --screenshot FILE to "
                     "render the window offscreen\n";
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(Program);

    if (options.projectName.empty())
        options.projectName = ProjectNameOf(options.projectDir);
    if (options.projectName.empty())
        return Fail("cannot take a project name from " + options.projectDir +
                    "; give --project-name");
    // Started from a desktop menu, the current directory is seldom a project's: say how to
    // choose one rather than open an empty project there. A named directory is taken as asked,
    // to start a new project in.
    if (!projectGiven && !fs::exists(fs::symlink_status(
                             fs::path(options.projectDir) / (options.projectName + ".cpm"), ec)))
        return Fail("no project in " + options.projectDir + ": it holds no " + options.projectName +
                    ".cpm.\nStart " + Program +
                    " in a project's directory, or choose one with --project DIR (and "
                    "--project-name NAME when its level file is not named after the directory).");
    if (options.modulePath.empty())
        options.modulePath = (fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                              ".." / PPTSETUP_LIB_SUBDIR / "pptpage.so")
                                 .lexically_normal()
                                 .string();
    if (!options.installDir.empty())
        zelSetInstallRoot(options.installDir.c_str());
    else
        options.installDir = InstallRoot();

    levelfiles::LevelPaths paths;
    paths.installDir = options.installDir;
    paths.siteDir = options.siteDir;
    paths.projectDir = options.projectDir;
    paths.userDir = options.userDir;
    paths.projectName = options.projectName;

    SetupContext context;
    context.project.expandValues = options.expand ? 1 : 0;
    levelfiles::LoadResult loaded;
    try {
        loaded = levelfiles::LoadLevelFiles(context, paths);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory while reading the project's level files", 2);
    }
    if (!loaded.ok()) {
        std::string what = "cannot read the project's level files:";
        for (const levelfiles::LevelFileError& error : loaded.errors)
            what += "\n" + error.Message();
        // As `config` says of level files it cannot read.
        return Fail(what, 2);
    }

    // The page makes the paths it adds relative to the current directory.
    fs::current_path(options.projectDir, ec);
    if (ec)
        return Fail("cannot enter the project directory " + options.projectDir + ": " +
                    ec.message());

    PageModule module;
    std::string error;
    if (!module.Load(options.modulePath, error))
        return Fail(error);

    int rc = 0;
    // The page shows the whole store; a store too large for the memory left ends the start
    // with a message, as a level file too large to read does, instead of an abort.
    try {
        std::unique_ptr<WidgetMapWriter> map;
        if (!options.widgetMap.empty()) {
            map = std::make_unique<WidgetMapWriter>(QString::fromStdString(options.widgetMap));
            app.installEventFilter(map.get());
        }
        SetupWindow window(module.Api(), context, paths, options.logFile);
        if (map)
            QObject::connect(&window, &SetupWindow::WidgetsChanged, map.get(), [&window, &map] {
                // Once the new widgets are laid out.
                QTimer::singleShot(0, map.get(), [&window, &map] {
                    if (!window.isVisible())
                        return;
                    window.layout()->activate();
                    map->Write(&window);
                });
            });
        window.SetLoadedLevels(std::move(loaded.loaded));
        for (const levelfiles::LevelFileError& warning : loaded.warnings) {
            std::cerr << Program << ": warning: " << warning.Message() << '\n';
            window.Log("warning: " + warning.Message());
        }
        window.Log("project " + options.projectName + " in " + options.projectDir +
                   (options.expand ? ", values expanded" : ""));
        for (int32_t level = LevelInstall; level <= LevelUser; ++level) {
            std::string file = paths.FilePath(level);
            if (file.empty())
                continue;
            window.Log("level " + std::to_string(level) + ": " + file +
                       (fs::exists(file, ec) ? "" : " (none)"));
        }
        window.Log("module " + options.modulePath);
        const std::string messages = CQVErrorHandler::FindMessageFile(MessageFile);
        window.Log("messages " +
                   (messages.empty() ? MessageFile + std::string(" (none)") : messages));
        if (!window.CreatePage(error))
            return Fail(error);
        window.show();
        if (!options.screenshot.empty()) {
            QApplication::processEvents();
            // Quality 80 is zlib's fastest level for PNG: a picture of a window compresses
            // well at it, at a fraction of the default level's time.
            if (!window.grab().save(QString::fromStdString(options.screenshot), "PNG", 80))
                return Fail("cannot save the screenshot " + options.screenshot);
            std::cout << "screenshot saved to " << options.screenshot << '\n';
        } else {
            rc = QApplication::exec();
        }
        if (map)
            app.removeEventFilter(map.get());
    } catch (const std::bad_alloc&) {
        rc = Fail("out of memory while showing the project's settings", 2);
    }
    // The page is gone with the window; only now may its code go.
    module.Unload();
    return rc;
}
