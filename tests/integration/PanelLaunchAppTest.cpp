// The real program as a new user meets it under a window manager (openbox): the first Super+D after a
// launch with a full history, the panel's window on the screen, and a save that failed before the
// panel was ever shown.
#include "CaptureHarness.h"

#include "model/ClipItem.h"
#include "stores/ClipStore.h"
#include "stores/RecordCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace gloamer::test {
namespace {

// Waits without blocking the test's own event loop.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Super+D as a person presses it: Super held, D pressed and held a moment, both let go.
void pressSuperD()
{
    xdotool({"keydown", "super"});
    pause(120);
    xdotool({"keydown", "d"});
    pause(150);
    xdotool({"keyup", "d"});
    xdotool({"keyup", "super"});
}

// A folder that not even root can rename nor write into while this stands (the file system's
// immutable flag); cleared again at the end, so that the folder can be removed.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        m_set = m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0
            && (flags |= FS_IMMUTABLE_FL, ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~ImmutableFolder()
    {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool isSet() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

// Whether an area of an image holds a drawing rather than one flat colour: enough of its pixels stand
// apart from its most common colour.
bool holdsDrawing(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 2)
        for (int x = inside.left(); x <= inside.right(); x += 2)
            ++counts[image.pixel(x, y)];
    if (counts.isEmpty())
        return false;
    const QRgb common = std::max_element(counts.cbegin(), counts.cend()).key();
    int apart = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        if (std::max({std::abs(qRed(c) - qRed(common)), std::abs(qGreen(c) - qGreen(common)),
                std::abs(qBlue(c) - qBlue(common))})
            > 40)
            apart += it.value();
    }
    return apart >= 20;
}

class PanelLaunchAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("openbox", "xdotool", "xclip", "xprop");
        ASSERT_TRUE(home.isValid());
        releaseHeldKeys();
        rootPropertiesBefore = xprop({"-root"});
        ASSERT_FALSE(rootPropertiesBefore.contains(QStringLiteral("_NET_SUPPORTING_WM_CHECK")))
            << "a window manager already runs here";

        QDir().mkpath(home.filePath("openbox"));
        QProcessEnvironment wmEnvironment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            wmEnvironment.insert(variable, home.filePath("openbox"));
        windowManager.setProcessEnvironment(wmEnvironment);
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Openbox's stock configuration takes Super+D for itself (show the desktop); this one binds no
        // keys.
        const QString config = home.filePath("openbox/rc.xml");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
</openbox_config>
)");
        file.close();
        windowManager.start("openbox", {"--sm-disable", "--config-file", config});
        ASSERT_TRUE(windowManager.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return xprop({"-root"}).contains(QStringLiteral("_NET_SUPPORTING_WM_CHECK")); },
            "openbox managing the display", 10000));

        QDir().mkpath(dataDir());
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(
            home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void TearDown() override
    {
        clipOwner.stop();
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(3000))
                app.kill();
            app.waitForFinished(3000);
        }
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(5000))
                windowManager.kill();
            windowManager.waitForFinished(5000);
        }
        // The tests after this one expect a display without a window manager.
        const QString after = xprop({"-root"});
        for (const QString& line : after.split(u'\n')) {
            if (line.isEmpty() || line.front().isSpace())
                continue; // the rest of a value that spans lines
            const QString name = line.section(u'(', 0, 0).section(u':', 0, 0).trimmed();
            if (!name.isEmpty() && !rootPropertiesBefore.contains(name + u'('))
                QProcess::execute("xprop", {"-root", "-remove", name});
        }
    }

    static QString xprop(const QStringList& arguments)
    {
        QProcess p;
        p.start("xprop", arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString dataDir() const { return home.filePath("data/Gloamer"); }

    void writeHistory(int count)
    {
        QList<ClipItem> clips;
        clips.reserve(count);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            ClipItem clip;
            clip.id = QUuid::createUuid();
            // Notes and mails as people copy them: a paragraph or two each.
            const QString text = QStringLiteral("Clip number %1 of the history. ").arg(i)
                + QStringLiteral("The meeting moved to Thursday at ten; bring the quarterly figures, the draft of the "
                                 "supplier contract and the notes from the last review. ")
                      .repeated(10);
            clip.content = text;
            clip.displayValue = text;
            clip.label = QStringLiteral("Text");
            clip.sourceAppName = QStringLiteral("Editor");
            clip.date = now.addSecs(-60 * i);
            clips.append(clip);
        }
        QFile file(dataDir() + QStringLiteral("/history.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*RecordCodec::encodeClips(clips, &ClipStore::isWrittenToDisk));
    }

    // Starts the program on the home; its launch log goes with its output.
    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        environment.insert("QT_LOGGING_RULES", "gloamer.launch.debug=true");
        environment.insert("QT_FORCE_STDERR_LOGGING", "1");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(binary, {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    bool logged(const QString& text)
    {
        output += QString::fromUtf8(app.readAll());
        return output.contains(text);
    }

    QImage grab(const QRect& frame) const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(frame);
    }

    // The panel's frame once its window is on screen.
    std::optional<QRect> waitForPanel()
    {
        std::optional<QRect> frame;
        if (!waitFor([&] { return (frame = windowFrame(app.processId())).has_value(); }, "the panel showing", 10000))
            return std::nullopt;
        return frame;
    }

    // Waits until the panel has looked the same for a third of a second.
    QImage settled(const QRect& frame)
    {
        QImage image = grab(frame);
        QElapsedTimer unchanged;
        unchanged.start();
        waitFor(
            [&] {
                const QImage now = grab(frame);
                if (now != image) {
                    image = now;
                    unchanged.restart();
                }
                return unchanged.elapsed() > 330;
            },
            "the panel looking the same for a third of a second");
        return image;
    }

    void keepScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + name);
    }

    QString binary;
    QTemporaryDir home;
    QString rootPropertiesBefore;
    QProcess windowManager;
    QProcess app;
    QString output;
    ClientProcess clipOwner;
};

TEST_F(PanelLaunchAppTest, TheFirstSuperDAtLaunchShowsTheCardsInsideTheScreenAndNeverSaysTheHistoryIsEmpty)
{
    writeHistory(10000);
    // The user holds Super as the program starts and presses D the moment its hot keys are live: the
    // event loop turns once the launch is through, and the history decodes from then on.
    xdotool({"keydown", "super"});
    start();
    const bool launched = waitFor([&] { return logged("first event-loop turn"); }, "the launch through", 15000);
    if (launched) {
        xdotool({"keydown", "d"});
        pause(150);
        xdotool({"keyup", "d"});
    }
    xdotool({"keyup", "super"});
    ASSERT_TRUE(launched) << output.toStdString();
    const bool historyInAtPress = logged("history in");

    // From the chord until the cards are drawn, the strip's place on the screen is watched as fast as
    // it can be read. Three areas of the card row tell what it shows (the row lies 20 points above the
    // strip's bottom edge and is 228 points tall; the areas allow for the strip still rising): the
    // first card's square at its leading end; the middle, where the empty message would stand; and a
    // stretch left of the middle, which cards fill and the message leaves plain.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect planned(screen.x() + 12, screen.bottom() + 1 - 8 - 318, screen.width() - 24, 318);
    const QRect watched = planned.adjusted(0, 0, 0, 24) & screen;
    const int rowTop = 318 - 20 - 228;
    const QRect firstCard(18 + 14 + 20, rowTop + 14 + 40, 150, 110);
    const QRect middle(planned.width() / 2 - 150, rowTop + 40, 300, 160);
    const QRect besideMiddle(planned.width() / 2 - 420, rowTop + 40, 200, 160);
    int messageFrames = 0, cardFrames = 0, frames = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage strip = QGuiApplication::primaryScreen()
                                     ->grabWindow(0, watched.x(), watched.y(), watched.width(), watched.height())
                                     .toImage();
            ++frames;
            const bool cards = holdsDrawing(strip, firstCard);
            messageFrames += !cards && holdsDrawing(strip, middle) && !holdsDrawing(strip, besideMiddle);
            cardFrames = cards ? cardFrames + 1 : 0;
            return cardFrames >= 2;
        },
        "the cards drawn", 10000));
    EXPECT_EQ(messageFrames, 0) << messageFrames << " of " << frames << " frames showed the empty message; the "
                                << "history was " << (historyInAtPress ? "in" : "still loading") << " at the chord";
    EXPECT_TRUE(logged("history in"));

    // Once risen, the strip lies inside the screen, 12 points from its sides and 8 above its bottom.
    std::optional<QRect> frame;
    waitFor([&] { return (frame = windowFrame(app.processId())) == planned; }, "the panel in its place");
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, planned);
    EXPECT_LE(frame->bottom() + 1, screen.bottom() + 1 - 8);
    settled(*frame);
    keepScreenshot(QStringLiteral("panel-launch-openbox.png"));
}

TEST_F(PanelLaunchAppTest, ASaveThatFailedBeforeTheFirstShowIsInTheHeaderAtTheFirstSuperD)
{
    // A data folder that refuses the history file. The tests run as root, whom a read-only folder
    // does not stop, and a folder standing where the file belongs is set aside: an immutable one
    // can be neither set aside nor replaced, so its save fails all the same.
    ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/history.json")));
    const ImmutableFolder immutable(dataDir() + QStringLiteral("/history.json"));
    if (!immutable.isSet())
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";
    start();
    ASSERT_TRUE(waitFor([&] { return logged("first event-loop turn"); }, "the launch through", 15000))
        << output.toStdString();
    // Something copied before the panel was ever shown: its save fails without a trace on disk (no
    // file is begun beside a folder), so what shows the copy was taken in is its owner: xclip counts
    // the readings of the text it served (not those of its list of types), and the program stores
    // what it read at once. The owner stays: one that went away meanwhile would void the copy. The
    // clipboard is watched from a moment after launch, so a copy made before is missed: copies are
    // made until one is read.
    ASSERT_TRUE(waitFor(
        [&] {
            clipOwner.stop();
            if (!clipOwner.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                        QStringLiteral("-i")}))
                return false;
            clipOwner.process.write(
                (QStringLiteral("copied at login ") + QUuid::createUuid().toString(QUuid::WithoutBraces)).toUtf8());
            clipOwner.process.closeWriteChannel();
            QByteArray said;
            return bool(waitFor(
                [&] {
                    said += clipOwner.process.readAllStandardError();
                    return said.contains("selection request number 2");
                },
                "the copy read", 1000));
        },
        "a copy read by the program", 15000));
    EXPECT_TRUE(QFileInfo(dataDir() + QStringLiteral("/history.json")).isDir()) << "the folder was replaced";
    EXPECT_TRUE(QDir(dataDir()).entryList({QStringLiteral("*history.json.*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "a file was left beside the folder";

    pressSuperD();
    const std::optional<QRect> frame = waitForPanel();
    ASSERT_TRUE(frame);
    const QImage panel = settled(*frame);
    keepScreenshot(QStringLiteral("panel-save-failed-openbox.png"));
    // The warning stands at the header's trailing end, left of the settings button: the only
    // strongly coloured thing there.
    const QRect trailing(frame->width() - 18 - 110, 17, 110, 40);
    int coloured = 0;
    for (int y = trailing.top(); y <= trailing.bottom(); ++y)
        for (int x = trailing.left(); x <= trailing.right(); ++x) {
            const QColor c = panel.pixelColor(x, y);
            coloured += c.hsvSaturation() > 120 && c.value() > 80;
        }
    EXPECT_GT(coloured, 10) << "no save warning in the header";
}

} // namespace
} // namespace gloamer::test
