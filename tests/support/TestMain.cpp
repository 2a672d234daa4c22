#include <QApplication>
#include <QDir>
#include <gmock/gmock.h>

#include "core/AppPaths.h"

int main(int argc, char** argv)
{
    gloamer::AppPaths::setRunningTests(true);
    // Widgets, QImage painting and QClipboard need an application object; unit tests run on the
    // offscreen platform (set by CTest) so they need no display. CTest's test discovery runs the
    // program without that setting, so without a display fall back to offscreen rather than abort.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("GLOAMER_BINARY"))
        qputenv("GLOAMER_BINARY", GLOAMER_DEFAULT_BINARY);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Every test process gets its own scratch folder (data directory, defaults suite); leave none behind.
    QDir(gloamer::AppPaths::testSupportDirectory()).removeRecursively();
    return result;
}
