#include "settings/AdvancedSettingsPane.h"
#include "settings/AutofillSettingsPane.h"
#include "settings/HistorySettingsPane.h"
#include "settings/PrivacySettingsPane.h"
#include "settings/SettingsContentColumn.h"
#include "settings/SettingsPanel.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutsSettingsPane.h"

#include "ClipboardPanes.h"
#include "SettingsWorld.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

// The settings window on a screen with less room than it is laid out for: the panel made to fit, as
// the program places it, with the clipboard module's panes.
class SettingsFitTest : public ::testing::TestWithParam<QSize> {
protected:
    SettingsWorld world;
    SettingsPanel panel;
    SettingsView* view = nullptr;

    void SetUp() override
    {
        view = new SettingsView(
            world.env, [] { return clipboardSections(); }, [] {});
        panel.setContent(view);
        panel.setGeometry(QRect(QPoint(0, 0), GetParam()));
        panel.show();
        QApplication::setActiveWindow(&panel);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    QRect onPanel(const QWidget* widget) const { return QRect(widget->mapTo(&panel, QPoint(0, 0)), widget->size()); }
    // Shown in full inside the window, not cut off by its edge or scrolled away.
    bool inSight(const QWidget* widget) const
    {
        return widget->isVisible() && panel.rect().contains(onPanel(widget))
            && widget->visibleRegion().boundingRect() == widget->rect();
    }
};

TEST_P(SettingsFitTest, EveryPaneAndItsControlsCanBeReachedInAWindowThatFits)
{
    EXPECT_EQ(panel.geometry().size(), GetParam()) << "the window fits the screen";
    int outOfSight = 0; // controls the keyboard had to scroll to
    QApplication::processEvents();
    for (const QString& id : view->sidebarEntries()) {
        if (id.startsWith(u'#'))
            continue;
        SCOPED_TRACE(id.toStdString());
        QWidget* entry = nullptr;
        for (QWidget* each : panel.findChildren<QWidget*>(QStringLiteral("sidebar:") + id))
            if (each->isVisible())
                entry = each;
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(inSight(entry)) << "the sidebar entry";
        view->select(id);
        QApplication::processEvents();
        SettingsTitleRow* title = view->contentColumn()->titleRow();
        EXPECT_TRUE(inSight(title->title())) << "the title";
        EXPECT_TRUE(inSight(title->closeButton())) << "the close button";

        // Every control of the pane comes into sight when the keyboard reaches it, the last one too.
        std::vector<QWidget*> stops;
        for (QWidget* stop : view->tabStops())
            if (view->contentColumn()->isAncestorOf(stop) && stop != title->closeButton())
                stops.push_back(stop);
        for (QWidget* stop : stops) {
            if (!inSight(stop))
                ++outOfSight;
            stop->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            EXPECT_TRUE(inSight(stop)) << stop->metaObject()->className() << " '"
                                       << stop->accessibleName().toStdString() << "'";
            EXPECT_TRUE(inSight(title->closeButton())) << "the close button, with the keyboard further down";
        }
    }
    // The shortest window cannot show every pane whole.
    if (GetParam().height() < 500)
        EXPECT_GT(outOfSight, 0);
}

// 1512 x 982 pixels shown at twice the size; 1024 x 600 with a 30-pixel panel.
INSTANTIATE_TEST_SUITE_P(SmallScreens, SettingsFitTest, ::testing::Values(QSize(756, 491), QSize(760, 570)),
    [](const ::testing::TestParamInfo<QSize>& info) {
        return "W" + std::to_string(info.param.width()) + "H" + std::to_string(info.param.height());
    });

} // namespace
