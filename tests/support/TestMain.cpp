#include <QApplication>
#include <gmock/gmock.h>

#include "core/AppPaths.h"

int main(int argc, char** argv)
{
    gloamer::AppPaths::setRunningTests(true);
    // Widgets, QImage painting and QClipboard need an application object; unit tests run on the
    // offscreen platform (set by CTest) so they need no display.
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
