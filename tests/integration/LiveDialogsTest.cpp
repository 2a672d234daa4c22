// The desktop's own dialogs (the import's progress, its alerts) in the colours the application gives
// them, here those of the dark appearance.
#include "design/ControlPalette.h"
#include "platform/linux/LiveDialogs.h"

#include "support/DrawnLightness.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>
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
