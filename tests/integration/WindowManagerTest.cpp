// The panels under a real window manager (openbox) with two desktops: a panel shows on whichever
// desktop is current and stays in view when the user switches to another one. The other window tests
// run without a window manager; this one starts openbox on the test display and removes every trace of
// it afterwards.
#include "panel/ClipboardPanel.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

// The display as the window manager leaves it, read through the test's own X connection.
class XState {
public:
    XState()
    {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            m_c = x11->connection();
        if (m_c)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }

    bool isOpen() const { return m_c != nullptr; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    // The 32-bit items of a window property; empty when it is absent.
    std::vector<uint32_t> property(xcb_window_t w, const char* name) const
    {
        std::vector<uint32_t> values;
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    std::optional<uint32_t> cardinal(xcb_window_t w, const char* name) const
    {
        const auto values = property(w, name);
        return values.empty() ? std::nullopt : std::optional<uint32_t>(values.front());
    }

    bool isViewable(xcb_window_t w) const
    {
        auto* reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    std::vector<xcb_atom_t> rootProperties() const
    {
        std::vector<xcb_atom_t> atoms;
        if (auto* reply = xcb_list_properties_reply(m_c, xcb_list_properties(m_c, m_root), nullptr)) {
            const xcb_atom_t* data = xcb_list_properties_atoms(reply);
            atoms.assign(data, data + xcb_list_properties_atoms_length(reply));
            std::free(reply);
        }
        return atoms;
    }

    void deleteRootProperty(xcb_atom_t property) const
    {
        xcb_delete_property(m_c, m_root, property);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        GLOAMER_NEEDS_PROGRAMS("openbox", "xdotool");
        ASSERT_TRUE(x.isOpen());
        ASSERT_FALSE(x.cardinal(x.root(), "_NET_SUPPORTING_WM_CHECK")) << "a window manager already runs here";
        ASSERT_TRUE(home.isValid());
        rootPropertiesBefore = x.rootProperties();

        const QString config = home.filePath("rc.xml");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>2</number><popupTime>0</popupTime></desktops>
</openbox_config>
)");
        file.close();
        // Openbox keeps its cache and session files under the home it is given.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.insert(variable, home.path());
        windowManager.setProcessEnvironment(environment);
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.start("openbox", {"--sm-disable", "--config-file", config});
        ASSERT_TRUE(windowManager.waitForStarted(5000));
        ASSERT_TRUE(waitFor(
            [&] {
                return x.cardinal(x.root(), "_NET_SUPPORTING_WM_CHECK")
                    && x.cardinal(x.root(), "_NET_NUMBER_OF_DESKTOPS") == 2u;
            },
            "openbox managing the display with two desktops", 10000));

        screens = std::make_unique<LiveScreens>();
        presenter = std::make_unique<LiveWindowPresenter>(*screens);
        panel.setContent(new QWidget);
        control.setWindowTitle("An ordinary window");
        control.setGeometry(40, 40, 200, 120);
    }

    void TearDown() override
    {
        panel.hide();
        control.hide();
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(5000))
                windowManager.kill();
            windowManager.waitForFinished(5000);
        }
        // The tests after this one expect a display without a window manager: the desktops, the active
        // window and the rest of what openbox published go with it.
        for (const xcb_atom_t property : x.rootProperties())
            if (std::find(rootPropertiesBefore.begin(), rootPropertiesBefore.end(), property)
                == rootPropertiesBefore.end())
                x.deleteRootProperty(property);
    }

    void switchToDesktop(uint32_t desktop)
    {
        // Openbox publishes its desktops before it serves requests, so a request it missed is sent again.
        QElapsedTimer sinceRequest;
        const auto request = [&] {
            QProcess::execute("xdotool", {"set_desktop", QString::number(desktop)});
            sinceRequest.start();
        };
        request();
        ASSERT_TRUE(waitFor(
            [&] {
                if (x.cardinal(x.root(), "_NET_CURRENT_DESKTOP") == desktop)
                    return true;
                if (sinceRequest.elapsed() > 500)
                    request();
                return false;
            },
            "the desktop switch"));
    }

    QRectF panelFrame() const
    {
        const QRectF screen = screens->screens().front().frame;
        return QRectF(screen.x() + 12, screen.y() + 8, screen.width() - 24, 318);
    }

    xcb_window_t id(QWidget& window) const { return xcb_window_t(window.winId()); }

    XState x;
    QTemporaryDir home;
    std::vector<xcb_atom_t> rootPropertiesBefore;
    QProcess windowManager;
    std::unique_ptr<LiveScreens> screens;
    std::unique_ptr<LiveWindowPresenter> presenter;
    ClipboardPanel panel;
    QWidget control;
};

TEST_F(WindowManagerTest, APanelShowsOnTheCurrentDesktopAndStaysInViewWhenTheUserSwitches)
{
    switchToDesktop(1);
    presenter->setFrame(panel, panelFrame(), 1.0);
    presenter->showActivated(panel);
    control.show();
    ASSERT_TRUE(waitFor([&] { return x.isViewable(id(panel)) && x.isViewable(id(control)); },
        "the panel and the ordinary window in view on the second desktop"));
    EXPECT_EQ(x.cardinal(id(panel), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);

    switchToDesktop(0);
    ASSERT_TRUE(waitFor([&] { return !x.isViewable(id(control)); }, "the ordinary window leaving with its desktop"));
    EXPECT_TRUE(x.isViewable(id(panel)));

    // Hidden, the panel is forgotten by the window manager; shown again it joins every desktop anew.
    presenter->hide(panel);
    ASSERT_TRUE(waitFor([&] { return !x.isViewable(id(panel)); }, "the panel hidden"));
    switchToDesktop(1);
    ASSERT_TRUE(waitFor([&] { return x.isViewable(id(control)); }, "the ordinary window back with its desktop"));
    presenter->showWithoutFocus(panel);
    ASSERT_TRUE(waitFor([&] { return x.isViewable(id(panel)); }, "the panel shown again"));
    switchToDesktop(0);
    ASSERT_TRUE(waitFor([&] { return !x.isViewable(id(control)); }, "the ordinary window leaving again"));
    EXPECT_TRUE(x.isViewable(id(panel)));
    EXPECT_EQ(x.cardinal(id(panel), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
}

} // namespace
