// Xfce goes dark by choosing a dark GTK theme, which its settings daemon publishes over XSETTINGS and
// nowhere else. The real daemon runs on an X display and a session bus of the test's own, as it sets
// the keyboard's repeat, X resources and an accessibility bus of its own on the display it runs on.

#include "ScratchDisplay.h"
#include "support/NeededPrograms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/linux/XSettingsTheme.h"

namespace gloamer::test {
namespace {

constexpr int kDeadlineMs = 20000;

class XfceTheme : public testing::Test {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS("Xvfb", "dbus-daemon", "xfsettingsd", "xfconf-query");
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(display.start());
        environment = display.environment(QProcessEnvironment::systemEnvironment());
        // The daemons keep their settings in the scratch folder, never in the user's.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            environment.insert(QString::fromLatin1(name), scratch.path());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.remove(QStringLiteral("SESSION_MANAGER"));

        // A bus that starts the desktop's services on request, as a session's does: xfconfd for the
        // settings, and the portal, which has no colour-scheme preference under Xfce.
        QProcess bus;
        bus.setProcessEnvironment(environment);
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        ASSERT_TRUE(bus.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << bus.readAllStandardError().toStdString();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), lines[0]);
        busPid = lines[1].toLongLong();
    }

    void TearDown() override
    {
        for (QProcess* process : {&reporter, &daemon}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
        // xfconfd and the portal end with their bus.
        if (busPid > 0)
            QProcess::execute(QStringLiteral("kill"), {QString::number(busPid)});
    }

    testing::AssertionResult chooseTheme(const QString& name)
    {
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(QStringLiteral("xfconf-query"),
            {"--channel", "xsettings", "--property", "/Net/ThemeName", "--create", "--type", "string", "--set", name});
        if (!query.waitForFinished(15000) || query.exitCode() != 0)
            return testing::AssertionFailure() << "xfconf-query failed: " << query.readAllStandardError().toStdString();
        return testing::AssertionSuccess();
    }

    void startProgram(QProcess& process, const QString& program, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(5000)) << program.toStdString();
    }

    // Waits until the appearance last reported is `expected`.
    testing::AssertionResult reported(const QByteArray& expected, std::string_view what)
    {
        return waitFor(
            [&] {
                while (reporter.canReadLine())
                    lastReport = reporter.readLine().trimmed();
                return lastReport == expected;
            },
            what, kDeadlineMs);
    }

    QTemporaryDir scratch;
    ScratchDisplay display;
    QProcessEnvironment environment;
    qint64 busPid = 0;
    QProcess daemon;
    QProcess reporter;
    QByteArray lastReport;
};

TEST_F(XfceTheme, ADarkGtkThemeChosenInXfceMakesTheAppearanceDarkAndIsFollowed)
{
    ASSERT_TRUE(chooseTheme(QStringLiteral("Adwaita-dark")));
    startProgram(reporter, QCoreApplication::applicationDirPath() + QStringLiteral("/appearance_reporter"), {});
    ASSERT_TRUE(reported("light", "the light appearance of a display with no settings daemon"));

    startProgram(daemon, QStringLiteral("xfsettingsd"), {"--disable-wm-check"});
    ASSERT_TRUE(reported("dark", "dark once xfsettingsd publishes Adwaita-dark"));

    ASSERT_TRUE(chooseTheme(QStringLiteral("Adwaita")));
    ASSERT_TRUE(reported("light", "light once the user chooses Adwaita"));
    ASSERT_TRUE(chooseTheme(QStringLiteral("Greybird-dark")));
    ASSERT_TRUE(reported("dark", "dark again once the user chooses Greybird-dark"));

    // Without its settings daemon the desktop states no theme: the palette decides again.
    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(5000));
    ASSERT_TRUE(reported("light", "light once xfsettingsd has quit"));
}

// MATE's BlackMATE is dark without saying so in its name: its own colours tell.
TEST_F(XfceTheme, ADarkThemeNamedLikeAnyOtherIsToldByItsColours)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/themes/BlackMATE/gtk-3.0/gtk.css"))) {
        if (inContinuousIntegration())
            GTEST_FAIL() << "needs the theme BlackMATE (mate-themes), which scripts/deps installs";
        GTEST_SKIP() << "needs the theme BlackMATE (mate-themes, scripts/deps installs it)";
    }
    ASSERT_TRUE(chooseTheme(QStringLiteral("Menta")));
    startProgram(daemon, QStringLiteral("xfsettingsd"), {"--disable-wm-check"});
    startProgram(reporter, QCoreApplication::applicationDirPath() + QStringLiteral("/appearance_reporter"), {});
    ASSERT_TRUE(reported("light", "light under MATE's Menta"));
    ASSERT_TRUE(chooseTheme(QStringLiteral("BlackMATE")));
    ASSERT_TRUE(reported("dark", "dark once the user chooses BlackMATE"));
}

// Xfce's and MATE's only way to ask for more contrast is a high-contrast theme: GTK's HighContrast, as
// Xfce's Appearance offers it, and MATE's ContrastHigh; choosing another takes it back.
TEST_F(XfceTheme, AHighContrastThemeAsksForIncreasedContrast)
{
    ASSERT_TRUE(chooseTheme(QStringLiteral("HighContrast")));
    startProgram(daemon, QStringLiteral("xfsettingsd"), {"--disable-wm-check"});
    startProgram(reporter, QCoreApplication::applicationDirPath() + QStringLiteral("/appearance_reporter"), {});
    ASSERT_TRUE(reported("light contrast", "increased contrast under Xfce's HighContrast"));
    ASSERT_TRUE(chooseTheme(QStringLiteral("Adwaita")));
    ASSERT_TRUE(reported("light", "no more than usual once the user chooses Adwaita"));
    ASSERT_TRUE(chooseTheme(QStringLiteral("ContrastHigh")));
    ASSERT_TRUE(reported("light contrast", "increased contrast under MATE's ContrastHigh"));
}

// A theme's sheet as themes write them: imports, comments, colours naming colours, and functions of
// colours that are left unread.
TEST(GtkThemeColours, WindowColoursDecideFollowingImportsAndReferences)
{
    QTemporaryDir roots;
    ASSERT_TRUE(roots.isValid());
    const auto theme = [&](const QString& root, const QString& name, const QHash<QString, QByteArray>& files) {
        const QString folder = roots.path() + u'/' + root + u'/' + name + QStringLiteral("/gtk-3.0");
        QDir().mkpath(folder);
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(folder + u'/' + it.key());
            file.open(QIODevice::WriteOnly);
            file.write(it.value());
        }
    };
    theme("a", "Night",
        {{"gtk.css", "/* @define-color theme_bg_color #ffffff; */\n@import url(\"main.css\");\n"},
            {"main.css", "@define-color bg_color #3b3b3e;\n@define-color fg_color #ffffff;\n"
                         "@define-color theme_bg_color @bg_color;\n@define-color theme_fg_color @fg_color;\n"}});
    theme("a", "Day", {{"gtk.css", "@define-color theme_bg_color #f6f5f4; @define-color theme_fg_color black;"}});
    theme("a", "Shaded", {{"gtk.css", "@define-color theme_bg_color shade(#000000, 1.1); @define-color fg_color #fff;"}});
    theme("a", "Looping", {{"gtk.css", "@import url(\"gtk.css\"); @define-color theme_bg_color @theme_fg_color;"}});
    // The first root holding a theme of the name decides, as GTK finds it first.
    theme("a", "Twice", {{"gtk.css", "@define-color bg_color #111111; @define-color fg_color #eeeeee;"}});
    theme("b", "Twice", {{"gtk.css", "@define-color bg_color #eeeeee; @define-color fg_color #111111;"}});
    const QStringList both{roots.path() + QStringLiteral("/a"), roots.path() + QStringLiteral("/b")};

    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Night"), both), std::optional(true));
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Day"), both), std::optional(false));
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Shaded"), both), std::nullopt);
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Looping"), both), std::nullopt);
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Twice"), both), std::optional(true));
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Twice"), {both[1]}), std::optional(false));
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("Missing"), both), std::nullopt);
    EXPECT_EQ(themeColoursAreDark(QStringLiteral("../a/Night"), both), std::nullopt);
}

// How often each file of a folder is opened while `read` runs, as the kernel reports the opens.
QHash<QString, int> opensDuring(const QString& folder, const std::function<void()>& read)
{
    QHash<QString, int> opens;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return opens;
    // Closes between the opens keep the kernel from folding repeated opens into one notice.
    if (::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        ::close(watch);
        return opens;
    }
    read();
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                opens[QStringLiteral("(more than the kernel could report)")] = 1 << 20;
            else if ((event->mask & IN_OPEN) && event->len > 0)
                ++opens[QString::fromUtf8(event->name)];
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return opens;
}

// A theme in ~/.themes is any file the user downloaded: a sheet importing itself, or two sheets importing
// each other, is read once a file, and a theme of very many sheets only in part.
TEST(GtkThemeColours, EachSheetIsReadOnceAndTheWholeReadIsBounded)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/Mirror/gtk-3.0");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    QByteArray selfImports;
    for (int i = 0; i < 8; ++i)
        selfImports += "@import url(\"gtk.css\");\n";
    ASSERT_NO_FATAL_FAILURE(
        write(QStringLiteral("gtk.css"), selfImports + "@import url('colours.css');\n" + selfImports));
    ASSERT_NO_FATAL_FAILURE(write(QStringLiteral("colours.css"),
        "@import url(\"gtk.css\");\n@define-color theme_bg_color #202020;\n@define-color theme_fg_color #f0f0f0;\n"));

    std::optional<bool> dark;
    QHash<QString, int> opens
        = opensDuring(folder, [&] { dark = themeColoursAreDark(QStringLiteral("Mirror"), {root.path()}); });
    EXPECT_EQ(dark, std::optional(true));
    EXPECT_EQ(opens, (QHash<QString, int>{{"gtk.css", 1}, {"colours.css", 1}}));

    // Three hundred sheets.
    QByteArray all;
    for (int i = 0; i < 300; ++i)
        all += "@import url(\"part" + QByteArray::number(i) + ".css\");\n";
    ASSERT_NO_FATAL_FAILURE(write(QStringLiteral("gtk.css"), all));
    for (int i = 0; i < 300; ++i)
        ASSERT_NO_FATAL_FAILURE(write(QStringLiteral("part%1.css").arg(i), "@define-color bg_color #ffffff;\n"));
    opens = opensDuring(folder, [&] { dark = themeColoursAreDark(QStringLiteral("Mirror"), {root.path()}); });
    int total = 0;
    for (int count : std::as_const(opens)) {
        EXPECT_EQ(count, 1);
        total += count;
    }
    EXPECT_LT(total, 300) << "every sheet of the theme was read";
}

TEST(XSettingsThemeName, HighContrastThemesAreToldByName)
{
    for (const char* name :
        {"HighContrast", "HighContrastInverse", "ContrastHigh", "ContrastHighInverse", "High-Contrast"})
        EXPECT_TRUE(themeNameIsHighContrast(QString::fromUtf8(name))) << name;
    for (const char* name : {"Adwaita", "Adwaita-dark", "Contrast", "HighSierra", ""})
        EXPECT_FALSE(themeNameIsHighContrast(QString::fromUtf8(name))) << name;
}

TEST(XSettingsThemeName, DarkIsAWordOfTheName)
{
    const std::pair<const char*, bool> cases[] = {
        {"Adwaita-dark", true},
        {"Greybird-dark", true},
        {"Arc-Dark", true},
        {"Yaru dark", true},
        {"Materia-dark-compact", true},
        {"Adwaita", false},
        {"Arc-Darker", false},
        {"Darkroom", false},
        {"", false},
    };
    for (const auto& [name, dark] : cases)
        EXPECT_EQ(themeNameIsDark(QString::fromUtf8(name)), dark) << name;
}

// The property comes from another client: what it declares must never be read past its end.
TEST(XSettingsThemeName, ReadsTheStringSettingAndRefusesMalformedProperties)
{
    const auto setting = [](char type, const QByteArray& name, const QByteArray& value) {
        QByteArray bytes;
        bytes += type;
        bytes += '\0';
        bytes += char(name.size() & 0xff);
        bytes += char(name.size() >> 8);
        bytes += name + QByteArray((4 - name.size() % 4) % 4, '\0');
        bytes += QByteArray(4, '\0'); // last-change serial
        bytes += value;
        return bytes;
    };
    const auto string = [](const QByteArray& text) {
        return QByteArray(1, char(text.size())) + QByteArray(3, '\0') + text + QByteArray((4 - text.size() % 4) % 4, '\0');
    };
    const QByteArray header = QByteArray("\0\0\0\0", 4) + QByteArray("\1\0\0\0", 4) + QByteArray("\2\0\0\0", 4);
    const QByteArray property = header + setting(0, "Net/DoubleClickTime", QByteArray("\x90\x01\0\0", 4))
        + setting(1, "Net/ThemeName", string("Adwaita-dark"));
    EXPECT_EQ(xsettingsString(property, "Net/ThemeName").value_or(QString()), QStringLiteral("Adwaita-dark"));
    EXPECT_FALSE(xsettingsString(property, "Net/IconThemeName").has_value());

    for (qsizetype cut = 0; cut < property.size(); ++cut)
        EXPECT_FALSE(xsettingsString(property.left(cut), "Net/ThemeName").has_value()) << "cut at " << cut;
    QByteArray oversized = property;
    // The theme name's declared length, past the end.
    oversized[property.indexOf("Net/ThemeName") + 16 + 4 + 1] = char(0x7f);
    EXPECT_FALSE(xsettingsString(oversized, "Net/ThemeName").has_value());
    EXPECT_FALSE(xsettingsString(QByteArray("\7") + property.mid(1), "Net/ThemeName").has_value());
}

} // namespace
} // namespace gloamer::test
