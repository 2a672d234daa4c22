#include "CaptureHarness.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

// The real program's settings window on the X display: opened from the tray menu, and a shortcut
// recorded by clicking it and typing the new chord.
class SettingsAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        for (const char* tool : {"xdotool", "trayer"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(tray.start(QStringLiteral("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "false"}));
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(binary, {}));
    }

    void TearDown() override
    {
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            if (!app.process.waitForFinished(3000))
                app.stop();
        }
        tray.stop();
    }

    static QString xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The visible windows of the program with their frames.
    std::vector<std::pair<QString, QRect>> windows() const
    {
        std::vector<std::pair<QString, QRect>> found;
        const QStringList ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(app.process.processId())})
                                    .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            QHash<QString, int> values;
            for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            }
            found.emplace_back(
                id, QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")));
        }
        return found;
    }

    std::optional<QRect> settingsWindow() const
    {
        for (const auto& [id, frame] : windows())
            if (frame.width() == 760 && frame.height() == 600)
                return frame;
        return std::nullopt;
    }

    std::optional<QString> trayIcon() const
    {
        for (const auto& [id, frame] : windows())
            if (frame.width() > 1 && frame.width() <= 64 && frame.height() <= 64)
                return id;
        return std::nullopt;
    }

    std::optional<qint64> storedDefault(const QString& key) const
    {
        QFile file(home.path() + QStringLiteral("/config/com.brackenloft.gloamer/defaults.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // {"format": 1, "values": {"<key>": {"type": "int", "value": 40}}}
        const QJsonValue value = QJsonDocument::fromJson(file.readAll())
                                     .object()
                                     .value(QStringLiteral("values"))
                                     .toObject()
                                     .value(key)
                                     .toObject()
                                     .value(QStringLiteral("value"));
        if (!value.isDouble())
            return std::nullopt;
        return qint64(value.toDouble());
    }

    static void click(const QPoint& at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        xdotool({"click", "1"});
    }

    QString binary;
    QTemporaryDir home;
    ClientProcess tray;
    ClientProcess app;
};

TEST_F(SettingsAppTest, TheTrayOpensSettingsAndAClickThenAChordRecordsTheShortcut)
{
    std::optional<QString> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, "the tray icon", 15000));
    const std::size_t before = windows().size();
    xdotool({"mousemove", "--window", *icon, "5", "5"});
    xdotool({"click", "3"});
    ASSERT_TRUE(waitFor([&] { return windows().size() > before; }, "the tray menu open", 5000));
    // The menu: "Show / Hide Clipboard", a line, "Settings...".
    xdotool({"key", "Down", "Down", "Return"});
    std::optional<QRect> frame;
    ASSERT_TRUE(waitFor([&] { return (frame = settingsWindow()).has_value(); }, "the settings window", 10000));
    // The window slides up into place: wait until its frame stays put.
    std::optional<QRect> previous;
    ASSERT_TRUE(waitFor(
        [&] {
            previous = frame;
            frame = settingsWindow();
            return frame && frame == previous;
        },
        "the window in place", 5000));
    QImage shot;
    waitFor(
        [&] {
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame);
            const bool same = now == shot;
            shot = now;
            return same;
        },
        "the window settled", 3000);
    shot.save(QDir::temp().filePath(QStringLiteral("gloamer-settings-window.png")));

    // The Shortcuts item of the sidebar: General, the "Clipboard" heading, History, Autofill, Privacy,
    // Shortcuts, each 28 points high below the identity row.
    const auto windowImage = [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame); };
    click(frame->topLeft() + QPoint(100, 230));
    ASSERT_TRUE(waitFor([&] { return windowImage() != shot; }, "the Shortcuts pane", 5000));
    waitFor(
        [&] {
            const QImage now = windowImage();
            const bool same = now == shot;
            shot = now;
            return same;
        },
        "the pane settled", 3000);
    // The panel shortcut's chord button, at the trailing edge of the first group.
    const QPoint chordButton = frame->topLeft() + QPoint(frame->width() - 24 - 12 - 22 - 6 - 37, 108);
    const auto chordArea = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
            QRect(chordButton - QPoint(30, 10), QSize(60, 20)));
    };
    const QImage idle = chordArea();
    click(chordButton);
    ASSERT_TRUE(waitFor([&] { return chordArea() != idle; }, "the recorder waiting for keys", 5000));
    xdotool({"key", "super+shift+k"});
    ASSERT_TRUE(
        waitFor([&] { return storedDefault(QStringLiteral("hotkey.keyCode")) == 40; }, "the new chord stored", 5000));
    EXPECT_EQ(storedDefault(QStringLiteral("hotkey.modifiers")), 768);

    // The new chord toggles the panel; the old one does nothing.
    const auto panelShown = [&] {
        for (const auto& [id, f] : windows())
            // The panel spans the screen's width less its margins; nothing else of the program is as wide.
            if (f.width() > 1000 && f.height() > 200)
                return true;
        return false;
    };
    xdotool({"key", "Escape"});
    xdotool({"key", "super+shift+k"});
    EXPECT_TRUE(waitFor(panelShown, "the panel shown by the new chord", 5000));
}

} // namespace
} // namespace gloamer::test
