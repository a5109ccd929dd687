#include <QApplication>
#include <gtest/gtest.h>

// GUI tests run the real widgets; they need one application object for the whole run. CTest
// lists the tests by running the program without the tests' environment, so the offscreen
// platform is the default here too; an end-to-end run sets its own display platform.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
