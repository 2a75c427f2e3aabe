// Shared main of the GUI test binaries: a QApplication, headless unless a display platform
// was chosen (QT_QPA_PLATFORM=xcb under Xvfb shows real windows).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
