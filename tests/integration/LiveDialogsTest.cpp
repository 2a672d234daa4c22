// The desktop's own dialogs (the import's progress, its alerts) in the colours the application gives
// them, here those of the dark appearance.
#include "design/ControlPalette.h"
#include "platform/linux/LiveDialogs.h"

#include "support/DrawnLightness.h"
#include "support/TestSupport.h"
#include "support/NeededPrograms.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

QPalette darkPalette()
{
    return controlPalette(AppearanceState{.colorScheme = ColorScheme::dark}, QApplication::palette());
}

template <class T> T* shownWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

TEST(LiveDialogsTest, TheProgressDialogIsDrawnInTheGivenColours)
{
    LiveDialogs dialogs(darkPalette);
    dialogs.showProgress(QStringLiteral("Importing..."), [] {});
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(waitFor([&] { return (progress = shownWindow<QProgressDialog>()) != nullptr; }, "the progress dialog"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    EXPECT_LT(drawnLightness(*progress, QStringLiteral("import-progress-dark")), 100);
    dialogs.hideProgress();
}

// The import's wait is a small fixed window: the window manager is told it can be neither minimised nor
// maximised, and with a fixed size it draws no resize grip along its foot.
TEST(LiveDialogsTest, TheProgressDialogOffersOnlyToBeClosed)
{
    GLOAMER_NEEDS_PROGRAMS("xprop");
    LiveDialogs dialogs(darkPalette);
    dialogs.showProgress(QStringLiteral("Importing..."), [] {});
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(waitFor([&] { return (progress = shownWindow<QProgressDialog>()) != nullptr; }, "the progress dialog"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    EXPECT_EQ(progress->minimumSize(), progress->maximumSize());
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(progress->winId()), QStringLiteral("_MOTIF_WM_HINTS")});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    // "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = flags, functions, decorations, ..."
    const QStringList fields = QString::fromUtf8(xprop.readAllStandardOutput()).section(u'=', 1).split(u',');
    ASSERT_GE(fields.size(), 3) << xprop.readAllStandardError().toStdString();
    bool ok = false;
    const uint flags = fields[0].trimmed().toUInt(&ok, 16);
    const uint functions = fields[1].trimmed().toUInt(&ok, 16);
    constexpr uint functionsGiven = 0x1, all = 0x1, minimize = 0x8, maximize = 0x10, close = 0x20;
    EXPECT_TRUE(flags & functionsGiven);
    EXPECT_FALSE(functions & all);
    EXPECT_FALSE(functions & minimize);
    EXPECT_FALSE(functions & maximize);
    EXPECT_TRUE(functions & close);
    dialogs.hideProgress();
}

TEST(LiveDialogsTest, AnAlertIsDrawnInTheGivenColours)
{
    LiveDialogs dialogs(darkPalette);
    int lightness = -1;
    // The alert runs its own loop; it is looked at and answered from inside it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = shownWindow<QMessageBox>();
        if (!box || !QTest::qWaitForWindowExposed(box))
            return;
        look.stop();
        lightness = drawnLightness(*box, QStringLiteral("import-alert-dark"));
        box->accept();
    });
    look.start(50);
    dialogs.alert(QStringLiteral("Couldn't import the backup"), QStringLiteral("The file is not a backup."));
    EXPECT_GE(lightness, 0) << "the alert was seen";
    EXPECT_LT(lightness, 100);
}

} // namespace
