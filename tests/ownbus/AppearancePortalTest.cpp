// The live appearance against a stand-in desktop portal: the colour-scheme, contrast and animation
// settings it reads at start, the changes the portal announces, and the palette deciding when no
// portal runs. The session bus is this program's own and starts nothing (on-own-bus.sh), so no portal
// of the system ever holds the name the stand-in takes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include "platform/linux/LiveAppearance.h"

using namespace gloamer;

namespace {

constexpr int kDeadlineMs = 5000;
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> values; // "namespace/key" -> value

    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        values.insert(nameSpace + '/' + key, value);
        emit SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        const auto it = values.constFind(nameSpace + '/' + key);
        if (it == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // The first version of the interface wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

class AppearancePortal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    void startPortal()
    {
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        ASSERT_TRUE(portalBus->isConnected());
        ASSERT_TRUE(portalBus->registerObject(
            kPortalPath, &settings, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalBus->registerService(kPortalService));
    }

    void TearDown() override
    {
        if (portalBus) {
            portalBus->unregisterService(kPortalService);
            portalBus->unregisterObject(kPortalPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        }
    }

    FakePortalSettings settings;
    std::unique_ptr<QDBusConnection> portalBus;
};

TEST_F(AppearancePortal, ReadsThePortalAndFollowsItsChanges)
{
    settings.values.insert("org.freedesktop.appearance/color-scheme", QVariant::fromValue(uint(1)));
    settings.values.insert("org.gnome.desktop.interface/enable-animations", false);
    startPortal();

    LiveAppearance appearance;
    QTRY_VERIFY_WITH_TIMEOUT(appearance.current().isDark() && appearance.reduceMotion(), kDeadlineMs);
    EXPECT_TRUE(appearance.portalAvailable());
    EXPECT_FALSE(appearance.increasedContrast());
    EXPECT_FALSE(appearance.reduceTransparency());

    QSignalSpy spy(&appearance, &Appearance::changed);
    settings.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
    ASSERT_TRUE(spy.wait(kDeadlineMs));
    EXPECT_FALSE(appearance.isDark());

    settings.change("org.freedesktop.appearance", "contrast", QVariant::fromValue(uint(1)));
    QTRY_VERIFY_WITH_TIMEOUT(appearance.increasedContrast(), kDeadlineMs);

    // A setting the seam does not follow changes nothing.
    const int before = spy.count();
    settings.change("org.gnome.desktop.interface", "cursor-size", QVariant::fromValue(24));
    settings.change("org.freedesktop.appearance", "contrast", QVariant::fromValue(uint(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!appearance.increasedContrast(), kDeadlineMs);
    EXPECT_EQ(spy.count(), before + 1);
}

// A browser, a GTK form or the program itself asking for the portal first makes a bus that knows the
// system's portal start it, and that portal then holds the name for as long as the bus lives. Asked
// the same way here, the tests' bus starts nothing, and the stand-in still takes the name and is read.
TEST_F(AppearancePortal, TheStandInIsReadEvenAfterAnotherProgramAskedForThePortal)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    ask << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, kDeadlineMs);
    EXPECT_EQ(answer.errorName().toStdString(), "org.freedesktop.DBus.Error.ServiceUnknown")
        << "the bus started a portal of the system, or tried to: " << answer.errorMessage().toStdString();
    EXPECT_EQ(bus.interface()->activatableServiceNames().value().join(u' ').toStdString(), "org.freedesktop.DBus")
        << "the bus would start these services of the system";

    settings.values.insert("org.freedesktop.appearance/color-scheme", QVariant::fromValue(uint(1)));
    ASSERT_NO_FATAL_FAILURE(startPortal());
    LiveAppearance appearance;
    QTRY_VERIFY_WITH_TIMEOUT(appearance.current().isDark(), kDeadlineMs);
}

TEST_F(AppearancePortal, PaletteDecidesWithoutAPortalPreference)
{
    // The portal runs but has no preference (0): the palette decides, and its changes are followed.
    settings.values.insert("org.freedesktop.appearance/color-scheme", QVariant::fromValue(uint(0)));
    startPortal();
    const QPalette original = QApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, QColor("#f0f0f0"));
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);

    LiveAppearance appearance;
    QTRY_VERIFY_WITH_TIMEOUT(appearance.portalAvailable(), kDeadlineMs);
    EXPECT_FALSE(appearance.isDark());

    QPalette dark;
    dark.setColor(QPalette::Window, QColor("#202020"));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QTRY_VERIFY_WITH_TIMEOUT(appearance.isDark(), kDeadlineMs);

    // Once the portal states a preference it wins over the palette.
    settings.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
    QTRY_VERIFY_WITH_TIMEOUT(!appearance.isDark(), kDeadlineMs);
    QApplication::setPalette(original);
}

} // namespace

#include "AppearancePortalTest.moc"
