#include "AccessibleTree.h"
#include "CaptureHarness.h"
#include "OpenboxProcess.h"
#include "WindowManagerProcess.h"
#include "OrcaReader.h"

#include "platform/FileDefaultsDomain.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveTextRecognition.h"
#include "stores/SettingsStore.h"
#include "stores/StoreWriter.h"
#include "stores/TagStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QStandardPaths>
#include <QUuid>

namespace gloamer::test {
namespace {

// The real program's settings window on the X display: opened from the tray menu, and a shortcut
// recorded by clicking it and typing the new chord, once a chord another client holds.
class SettingsAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xdotool", "trayer");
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
        seed();
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(binary, {}));
    }

    // What the program finds in its data folder when it starts.
    virtual void seed() { }

    QString dataFile(const QString& name) const { return home.path() + QStringLiteral("/data/Gloamer/") + name; }

    // Whether a data file of the program holds `text` (as the store wrote it, with JSON escapes).
    bool fileHolds(const QString& name, const QString& text) const
    {
        QFile file(dataFile(name));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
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

    // A stored data value ("privacy.ignoredApps"), decoded.
    QByteArray storedData(const QString& key) const
    {
        QFile file(home.path() + QStringLiteral("/config/com.brackenloft.gloamer/defaults.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString value = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("values"))
                                  .toObject()
                                  .value(key)
                                  .toObject()
                                  .value(QStringLiteral("value"))
                                  .toString();
        return QByteArray::fromBase64(value.toLatin1());
    }

    bool inHistory(const QString& content) const
    {
        QFile file(home.path() + QStringLiteral("/data/Gloamer/history.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const auto& value : QJsonDocument::fromJson(file.readAll()).array())
            if (value.toObject().value(QStringLiteral("content")).toString() == content)
                return true;
        return false;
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

    // What the screen shows in `area`, read by the program's own text recognition at twice the size.
    QString textIn(const QRect& area)
    {
        const QImage shot = screenArea(area);
        const auto lines = textRecognition.recognize(
            shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), {QStringLiteral("eng")});
        return lines ? lines->join(u' ') : QString();
    }

    // Opens the window from the tray menu and waits until it is in place; false when it never came.
    testing::AssertionResult openSettings(std::optional<QRect>& frame)
    {
        std::optional<QString> icon;
        if (!waitFor([&] { return (icon = trayIcon()).has_value(); }, "the tray icon", 15000))
            return testing::AssertionFailure() << "no tray icon";
        const std::size_t before = windows().size();
        xdotool({"mousemove", "--window", *icon, "5", "5"});
        xdotool({"click", "3"});
        if (!waitFor([&] { return windows().size() > before; }, "the tray menu open", 5000))
            return testing::AssertionFailure() << "no tray menu";
        // The menu: "Show / Hide Clipboard", a line, "Settings...".
        xdotool({"key", "Down", "Down", "Return"});
        if (!waitFor([&] { return (frame = settingsWindow()).has_value(); }, "the settings window", 10000))
            return testing::AssertionFailure() << "no settings window";
        // The window slides up into place, centred on the screen.
        const QRect place = centredOnScreen({760, 600});
        if (!waitFor([&] { return (frame = settingsWindow()) == place; }, "the window in place", 5000))
            return testing::AssertionFailure() << "the window kept moving";
        QImage shot;
        settle(*frame, shot);
        return testing::AssertionSuccess();
    }

    static QImage screenArea(const QRect& area)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    }

    // Waits until `area` shows the same twice running; `shot` is left with what it shows.
    static void settle(const QRect& area, QImage& shot)
    {
        waitFor(
            [&] {
                const QImage now = screenArea(area);
                const bool same = now == shot;
                shot = now;
                return same;
            },
            "the window settled", 3000);
    }

    // The content column, right of the sidebar: the pane or sub-page with its title.
    static QRect contentColumn(const QRect& frame)
    {
        return QRect(frame.topLeft() + QPoint(sidebarWidth, 0), QSize(frame.width() - sidebarWidth, frame.height()));
    }

    // Clicks at `at` and waits until the content column shows something else, then until the window
    // stands still. Only the column counts: the sidebar item or link row lights up under the pointer
    // before the click is handled, and on a loaded machine that first change can settle before the
    // new page is drawn.
    static testing::AssertionResult clickAndWaitForContent(const QRect& frame, const QPoint& at, const char* what)
    {
        const QImage before = screenArea(contentColumn(frame));
        const auto changed = [&] { return screenArea(contentColumn(frame)) != before; };
        click(at);
        // A click sent while a loaded X server is still mapping the window can be lost; choosing the
        // same item again is harmless, so it is sent once more before the wait gives up.
        if (!waitFor(changed, what, 4000)) {
            click(at);
            if (!waitFor(changed, what, 8000))
                return testing::AssertionFailure() << what << ": the content did not change";
        }
        QImage shot;
        settle(frame, shot);
        return testing::AssertionSuccess();
    }

    // Clicks a sidebar item and waits for its pane. Below the identity row: General, the "Clipboard"
    // heading, History, Autofill, Privacy, Shortcuts, each 28 points high.
    static testing::AssertionResult choosePane(const QRect& frame, int y)
    {
        return clickAndWaitForContent(frame, frame.topLeft() + QPoint(100, y), "the pane shown");
    }

    static void click(const QPoint& at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        xdotool({"click", "1"});
    }

    static constexpr int sidebarWidth = 210;

    QString binary;
    QTemporaryDir home;
    ClientProcess tray;
    ClientProcess app;
    // Each test loads its own engine and frees it, so none of it is left for the leak check at exit.
    LiveTextRecognition textRecognition;
};

TEST_F(SettingsAppTest, TheTrayOpensSettingsAndAClickThenAChordRecordsTheShortcut)
{
    std::optional<QRect> frame;
    ASSERT_TRUE(openSettings(frame));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-window.png")));
    ASSERT_TRUE(choosePane(*frame, 230));
    // The panel shortcut's chord button, at the trailing edge of the first group.
    const QPoint chordButton = frame->topLeft() + QPoint(frame->width() - 24 - 12 - 22 - 6 - 37, 108);
    const auto chordArea = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
            QRect(chordButton - QPoint(30, 10), QSize(60, 20)));
    };
    const auto record = [&](const char* chord, qint64 keyCode) {
        const QImage idle = chordArea();
        click(chordButton);
        ASSERT_TRUE(waitFor([&] { return chordArea() != idle; }, "the recorder waiting for keys", 5000));
        xdotool({"key", chord});
        // Key and modifiers are two values of the file, which may be read between their writes.
        ASSERT_TRUE(waitFor(
            [&] {
                return storedDefault(QStringLiteral("hotkey.keyCode")) == keyCode
                    && storedDefault(QStringLiteral("hotkey.modifiers")) == 768;
            },
            "the new chord stored", 5000));
    };

    // Super+Shift+J held by another client: the recorder's own grab still takes it, it is stored, and
    // the group says why it does nothing.
    LiveHotKeyRegistrar otherClient;
    auto held = otherClient.registerChord(38, 768, [] {});
    ASSERT_TRUE(held.has_value());
    record("super+shift+j", 38);
    // The content column's top, where the first group and its footer stand.
    const QRect firstGroup(frame->topLeft() + QPoint(210, 40), QSize(550, 200));
    const auto saysHeld = [&] { return textIn(firstGroup).contains(QStringLiteral("used by another application")); };
    EXPECT_TRUE(waitFor(saysHeld, "the failure line under the group", 5000));
    // The program's warning on its standard error names the chord as the settings write it.
    QString errors;
    EXPECT_TRUE(waitFor(
        [&] {
            errors += QString::fromUtf8(app.process.readAllStandardError());
            return errors.contains(QStringLiteral("Shift+Super+J is held by another program"));
        },
        "the warning naming the chord", 5000))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("keyCode="))) << errors.toStdString();

    record("super+shift+k", 40);
    EXPECT_TRUE(waitFor([&] { return !saysHeld(); }, "the failure line gone", 5000));

    // The new chord toggles the panel; the old one does nothing.
    const auto panelShown = [&] {
        for (const auto& [id, f] : windows())
            // The panel spans the screen's width less its margins; nothing else of the program is as wide.
            if (f.width() > 1000 && f.height() > 200)
                return true;
        return false;
    };
    xdotool({"key", "Escape"});
    ClientProcess target;
    ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready")));
    // Nobody holds the old chord any more: it reaches the focused window.
    xdotool({"key", "super+d"});
    EXPECT_TRUE(target.waitForLine(QStringLiteral("key:Meta+D")));
    EXPECT_FALSE(panelShown());
    xdotool({"key", "super+shift+k"});
    EXPECT_TRUE(waitFor(panelShown, "the panel shown by the new chord", 5000));
    xdotool({"key", "super+shift+k"});
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, "the panel hidden by the new chord", 5000));
}

TEST_F(SettingsAppTest, CopiesInAnIgnoredAppAreNotCapturedUntilItIsRemoved)
{
    ClientProcess target;
    ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready")));
    const QString targetWindow = visibleWindows(target.process.processId()).value(0);
    ASSERT_FALSE(targetWindow.isEmpty());

    std::optional<QRect> frame;
    ASSERT_TRUE(openSettings(frame));
    ASSERT_TRUE(choosePane(*frame, 202));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-privacy.png")));
    // The list's add row is the lowest white band of the column, under the rows already listed. It is
    // found on the screen rather than assumed, so a description that wraps once more moves no click.
    const QImage pane = screenArea(*frame);
    int bandTop = -1, bandBottom = -1;
    for (int y = pane.height() - 1; y >= 0; --y) {
        if (pane.pixel(600, y) == qRgb(255, 255, 255)) {
            bandBottom = bandBottom < 0 ? y : bandBottom;
            bandTop = y;
        } else if (bandBottom >= 0) {
            if (bandBottom - bandTop >= 15)
                break;
            bandTop = bandBottom = -1;
        }
    }
    ASSERT_GE(bandTop, 0) << "no white row in the Privacy pane";
    const QPoint addRow = frame->topLeft() + QPoint(284, (bandTop + bandBottom) / 2);
    // The menu is a window of the program that was not there before the click.
    QSet<QString> known;
    for (const auto& [id, f] : windows())
        known.insert(id);
    const auto menuOpen = [&] {
        for (const auto& [id, f] : windows())
            if (!known.contains(id) && f.height() > 20)
                return true;
        return false;
    };
    click(addRow);
    // As with the sidebar, a click a loaded server lost is sent once more; a menu already open is
    // seen before that.
    if (!waitFor(menuOpen, "the Add App menu open", 4000))
        click(addRow);
    if (!waitFor(menuOpen, "the Add App menu open", 8000)) {
        QString seen;
        for (const auto& [id, f] : windows())
            seen += QStringLiteral(" %1:%2x%3+%4+%5").arg(id).arg(f.width()).arg(f.height()).arg(f.x()).arg(f.y());
        const QString shot = QDir::temp().filePath(QStringLiteral("gloamer-settings-privacy-no-menu.png"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        FAIL() << "no Add App menu after two clicks at " << addRow.x() << "," << addRow.y() << "; windows:"
               << seen.toStdString() << "; the pane reads: " << textIn(contentColumn(*frame)).toStdString()
               << "; the screen: " << shot.toStdString();
    }
    // The running applications sorted by name: the test client's is first.
    xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(
        waitFor([&] { return storedData(QStringLiteral("privacy.ignoredApps")).contains("capture_test_client"); },
            "the client's application ignored", 5000));

    // `text` copied while `window` holds the focus; returns once the program has looked at the clipboard.
    ClientProcess owner;
    const auto copyIn = [&](const QString& window, const QString& text) {
        xdotool({"windowfocus", "--sync", window});
        owner.stop();
        owner.lines.clear();
        ASSERT_TRUE(owner.start(HarnessPaths::client(), {QStringLiteral("copy"), text}));
        // Only listings after the clipboard was set are reported.
        ASSERT_TRUE(owner.waitForLine(QStringLiteral("listed"), 10000));
    };
    // Another client: a window of this test.
    QLineEdit elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
    elsewhere.resize(300, 40);
    elsewhere.move(40, 700);
    elsewhere.show();
    ASSERT_TRUE(waitFor([&] { return elsewhere.isVisible() && elsewhere.winId() != 0; }, "the other window", 5000));
    const QString elsewhereWindow = QString::number(elsewhere.winId());

    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString ignored = QStringLiteral("copied in the ignored app ") + tag;
    const QString captured = QStringLiteral("copied elsewhere ") + tag;
    copyIn(targetWindow, ignored);
    copyIn(elsewhereWindow, captured);
    ASSERT_TRUE(waitFor([&] { return inHistory(captured); }, "the copy made elsewhere in the history", 10000));
    EXPECT_FALSE(inHistory(ignored));

    // Removed from the list by its row's own button, which names the application it removes. The rows
    // the program seeded (the password managers installed on this machine) may fill the list's height
    // and hold the new row below it: the list is scrolled down over it, as a user would, until the row
    // is there.
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
    const auto removeButton = [&]() -> std::optional<AccessibleNode> {
        for (const AccessibleNode& node : reader.showingIn(QStringLiteral("Gloamer Settings")))
            if (node.role == QLatin1String("push button") && node.name.startsWith(QLatin1String("Remove "))
                && node.name.contains(QLatin1String("capture_test_client"), Qt::CaseInsensitive))
                return node;
        return std::nullopt;
    };
    const QPoint inList(frame->x() + 400, addRow.y() - 24);
    std::optional<AccessibleNode> remove;
    ASSERT_TRUE(waitFor(
        [&] {
            if ((remove = removeButton()))
                return true;
            xdotool({"mousemove", QString::number(inList.x()), QString::number(inList.y())});
            xdotool({"click", "5"});
            return false;
        },
        "the client's row and its remove button", 15000))
        << describeTree(reader.showingIn(QStringLiteral("Gloamer Settings"))).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*remove));
    ASSERT_TRUE(
        waitFor([&] { return !storedData(QStringLiteral("privacy.ignoredApps")).contains("capture_test_client"); },
            "the client's application no longer ignored", 5000));
    const QString again = QStringLiteral("copied in the app again ") + tag;
    copyIn(targetWindow, again);
    EXPECT_TRUE(waitFor([&] { return inHistory(again); }, "the copy in the history", 10000));
}

// Values the program learned in earlier runs, in its own store files: the Remembered values page lists
// them for their field and, through its picker, by kind; a row's delete forgets the value in the
// program's store, which writes the file; the Dismissed fields page re-enables a field.
class SettingsLearnedValuesAppTest : public SettingsAppTest {
protected:
    static inline const QString deliverySignature = QStringLiteral("firefox|shop.example.com|lb=Delivery street|role=");
    static inline const QString subjectSignature = QStringLiteral("firefox|mail.example.com|lb=Subject|role=");
    // Where things stand in the window, in points from its top-left corner.
    static constexpr int autofillItemY = 174;
    static constexpr int rememberedLinkY = 319;
    static constexpr int dismissedLinkY = 359;
    static constexpr int titleY = 34;
    static constexpr int backButtonX = 246;
    static constexpr int pickerY = 76;
    static constexpr int forFieldSegmentX = 287;
    static constexpr int byKindSegmentX = 394;
    static constexpr int firstRowY = 125;
    static constexpr int listTop = 95;
    static constexpr int listBottom = 330;
    static constexpr int dismissedTop = 60;
    static constexpr int dismissedRowY = 89;
    static constexpr int reenableX = 684;

    void seed() override
    {
        QDir().mkpath(dataFile({}));
        StoreWriter writer;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SuggestionStore suggestions(dataFile(QStringLiteral("suggestions.json")), writer);
        suggestions.setEntries({{deliverySignature,
            {{QStringLiteral("Quartzite Harbour"), 5, now, std::nullopt},
                {QStringLiteral("Marmalade Orchard"), 2, now.addDays(-2), true}}}});
        suggestions.setBlockedSignatures({subjectSignature});
        suggestions.save();
        SemanticRoleStore roles(dataFile(QStringLiteral("roles.json")), writer);
        roles.setRoles({{SemanticRole::organization,
            {RoleValue{QStringLiteral("Heronsgate Works"), 3, now, {QStringLiteral("a"), QStringLiteral("b")}, {}}}}});
        roles.save();
        writer.flush();
    }
};

TEST_F(SettingsLearnedValuesAppTest, ThePagesListTheProgramsLearnedValuesAndForgetThem)
{
    ASSERT_TRUE(fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("Quartzite Harbour")));
    std::optional<QRect> frame;
    ASSERT_TRUE(openSettings(frame));
    ASSERT_TRUE(choosePane(*frame, autofillItemY));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-autofill.png")));

    // "Remembered values", the first row of the pane's second group.
    ASSERT_TRUE(clickAndWaitForContent(*frame, frame->topLeft() + QPoint(400, rememberedLinkY), "the page opened"));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-remembered.png")));
    const QRect list = contentColumn(*frame).adjusted(0, listTop, 0, -(frame->height() - listBottom));
    const QString listed = textIn(list);
    EXPECT_TRUE(listed.contains(QStringLiteral("Quartzite"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Marmalade"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("Heronsgate"))) << listed.toStdString();

    // By kind, through the picker's second segment.
    ASSERT_TRUE(clickAndWaitForContent(*frame, frame->topLeft() + QPoint(byKindSegmentX, pickerY), "by kind shown"));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-by-kind.png")));
    const QString byKind = textIn(list);
    EXPECT_TRUE(byKind.contains(QStringLiteral("Heronsgate"))) << byKind.toStdString();
    EXPECT_FALSE(byKind.contains(QStringLiteral("Quartzite"))) << byKind.toStdString();

    // Back to the field's values: the first row (most uses) is deleted by its remove button, which shows
    // while the pointer is over the row.
    ASSERT_TRUE(clickAndWaitForContent(*frame, frame->topLeft() + QPoint(forFieldSegmentX, pickerY), "for a field"));
    const QPoint firstRow = frame->topLeft() + QPoint(400, firstRowY);
    xdotool({"mousemove", QString::number(firstRow.x()), QString::number(firstRow.y())});
    click(frame->topLeft() + QPoint(frame->width() - 24 - 12 - 11, firstRowY));
    ASSERT_TRUE(
        waitFor([&] { return !fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("Quartzite Harbour")); },
            "the value forgotten in the file", 10000));
    EXPECT_TRUE(fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("Marmalade Orchard")));
    EXPECT_TRUE(fileHolds(QStringLiteral("roles.json"), QStringLiteral("Heronsgate Works")));
    EXPECT_TRUE(waitFor([&] { return !textIn(list).contains(QStringLiteral("Quartzite")); }, "the row gone", 5000));

    // The Dismissed fields page over the same store: "Re-enable" on its one row.
    ASSERT_TRUE(clickAndWaitForContent(*frame, frame->topLeft() + QPoint(backButtonX, titleY), "back on Autofill"));
    ASSERT_TRUE(clickAndWaitForContent(*frame, frame->topLeft() + QPoint(400, dismissedLinkY), "dismissed shown"));
    screenArea(*frame).save(QDir::temp().filePath(QStringLiteral("gloamer-settings-dismissed.png")));
    // No picker here: the list starts right under the title.
    const QRect fields = contentColumn(*frame).adjusted(0, dismissedTop, 0, -(frame->height() - listBottom));
    EXPECT_TRUE(textIn(fields).contains(QStringLiteral("Subject")));
    click(frame->topLeft() + QPoint(reenableX, dismissedRowY));
    EXPECT_TRUE(waitFor([&] { return !fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("lb=Subject")); },
        "the field re-enabled in the file", 10000));
}

// The settings window as a screen reader reads it, over the accessibility bus, with two tags and many
// remembered values in the program's stores. Every step is taken through what the reader is told.
class SettingsReaderAppTest : public SettingsAppTest {
protected:
    static inline const QString emailSignature = QStringLiteral("firefox|shop.example.com|lb=Email|role=");
    static constexpr int rememberedCount = 122;

    void seed() override
    {
        QDir().mkpath(dataFile({}));
        StoreWriter writer;
        TagStore tags(dataFile(QStringLiteral("tags.json")), writer);
        tags.add(QStringLiteral("Work"), QStringLiteral("5e9eff"));
        tags.add(QStringLiteral("Home"), QStringLiteral("ff6482"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SuggestionStore suggestions(dataFile(QStringLiteral("suggestions.json")), writer);
        SuggestionStore::Entries entries;
        auto& values = entries[emailSignature];
        // Ranked by uses: person1 first.
        for (int i = 1; i <= rememberedCount; ++i)
            values.append({QStringLiteral("person%1@example.com").arg(i), 500 - i, now, std::nullopt});
        suggestions.setEntries(entries);
        suggestions.setBlockedSignatures({QStringLiteral("firefox|mail.example.com|lb=Subject|role=")});
        suggestions.save();
        SemanticRoleStore roles(dataFile(QStringLiteral("roles.json")), writer);
        roles.setRoles({{SemanticRole::organization,
            {RoleValue{QStringLiteral("Heronsgate Works"), 3, now, {QStringLiteral("a"), QStringLiteral("b")}, {}}}}});
        roles.save();
        writer.flush();
        // Two ignored applications of the user's own, each row with its own remove button, on every
        // machine (those with password managers installed have more).
        const QString config = home.path() + QStringLiteral("/config/com.brackenloft.gloamer");
        QDir().mkpath(config);
        FileDefaultsDomain defaults(config + QStringLiteral("/defaults.json"));
        SettingsStore::persistIgnoredApps({{QStringLiteral("org.example.Diary"), QStringLiteral("Diary")},
                                              {QStringLiteral("org.example.Ledger"), QStringLiteral("Ledger")}},
            defaults);
    }

    void SetUp() override
    {
        SettingsAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::optional<QRect> frame;
        ASSERT_TRUE(openSettings(frame));
        reader = std::make_unique<AccessibleApp>(app.process.processId());
        ASSERT_TRUE(
            waitFor([&] { return reader->found() && !settings().empty(); }, "the program on the reader's bus", 15000));
    }

    std::vector<AccessibleNode> settings() const { return reader->showingIn(QStringLiteral("Gloamer Settings")); }

    // Presses the control named `name` (a sidebar entry, a link row, a back button) and waits until
    // the content column's title reads `title`.
    testing::AssertionResult go(const QString& name, const QString& title) const
    {
        std::optional<AccessibleNode> control;
        for (const AccessibleNode& node : settings())
            if (node.name == name && node.takesFocusOrClick() && !node.actions.isEmpty()) {
                control = node;
                break;
            }
        if (!control)
            return testing::AssertionFailure() << "nothing to press named " << name.toStdString() << "\n"
                                               << describeTree(settings()).toStdString();
        if (!AccessibleApp::press(*control))
            return testing::AssertionFailure() << "could not press " << control->label().toStdString();
        if (!waitFor([&] { return shownTitle() == title; }, "the page's title", 5000))
            return testing::AssertionFailure()
                << "the title reads " << shownTitle().toStdString() << ", not " << title.toStdString();
        return testing::AssertionSuccess();
    }

    // The content column's title: the one heading or label written in the pane-title place, right of
    // the sidebar's tab list.
    QString shownTitle() const
    {
        const std::vector<AccessibleNode> nodes = settings();
        for (const AccessibleNode& node : nodes) {
            if (node.role != QLatin1String("heading") && node.role != QLatin1String("label"))
                continue;
            bool inSidebar = false;
            for (int up = node.parent; up >= 0 && !inSidebar; up = nodes[std::size_t(up)].parent)
                inSidebar = nodes[std::size_t(up)].name == QLatin1String("Settings")
                    || nodes[std::size_t(up)].role == QLatin1String("page tab list");
            static const QStringList titles{"General", "History", "Tags", "Autofill", "Remembered values",
                "Dismissed fields", "Privacy", "Shortcuts", "Advanced"};
            if (!inSidebar && titles.contains(node.name))
                return node.name;
        }
        return {};
    }

    // The control the keyboard is on as the reader names it ("page tab 'Shortcuts'"), "sidebar" before
    // an entry of the sidebar; empty when it is on nothing in the window.
    QString focusedControl() const
    {
        const std::vector<AccessibleNode> nodes = settings();
        for (const AccessibleNode& node : nodes) {
            if (!node.has(QStringLiteral("focused")))
                continue;
            const bool inSidebar = node.parent >= 0
                && nodes[std::size_t(node.parent)].role == QLatin1String("page tab list")
                && nodes[std::size_t(node.parent)].name == QLatin1String("Settings");
            return (inSidebar ? QStringLiteral("sidebar ") : QString()) + node.label();
        }
        return {};
    }

    testing::AssertionResult focusLandsOn(const QString& control, const char* what) const
    {
        QString now;
        if (waitFor([&] { return (now = focusedControl()) == control; }, what, 5000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
            << what << ": the keyboard is on " << now.toStdString() << ", not " << control.toStdString();
    }

    testing::AssertionResult pressNamed(const QString& name) const
    {
        for (const AccessibleNode& node : settings())
            if (node.name == name && node.takesFocusOrClick() && !node.actions.isEmpty())
                return AccessibleApp::press(node)
                    ? testing::AssertionSuccess()
                    : testing::AssertionFailure() << "could not press " << name.toStdString();
        return testing::AssertionFailure() << "nothing to press named " << name.toStdString();
    }

    std::unique_ptr<AccessibleApp> reader;
};

// After each move that takes away or brings in what the keyboard was on, the reader hears the pane or
// page that is shown, never another pane's entry.
TEST_F(SettingsReaderAppTest, TheKeyboardLandsOnWhatIsShownAfterEachMove)
{
    // Shown again with the pane it was closed on, the window puts the keyboard on that pane's entry.
    ASSERT_TRUE(go(QStringLiteral("Shortcuts"), QStringLiteral("Shortcuts")));
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(pressNamed(QStringLiteral("Close")));
        ASSERT_TRUE(waitFor([&] { return !settingsWindow(); }, "the window hidden", 5000));
        std::optional<QRect> frame;
        ASSERT_TRUE(openSettings(frame));
        EXPECT_TRUE(focusLandsOn(QStringLiteral("sidebar page tab 'Shortcuts'"), "the window shown again"))
            << describeTree(settings()).toStdString();
    }

    // A page opened from a pane takes the keyboard, on its first control.
    struct Page {
        const char* pane;
        const char* page;
        const char* first;
    };
    for (const Page& page :
        {Page{"History", "Tags", "Back to History"}, Page{"Autofill", "Remembered values", "Back to Autofill"}}) {
        SCOPED_TRACE(page.page);
        ASSERT_TRUE(go(QString::fromLatin1(page.pane), QString::fromLatin1(page.pane)));
        ASSERT_TRUE(go(QString::fromLatin1(page.page), QString::fromLatin1(page.page)));
        QString now;
        EXPECT_TRUE(waitFor(
            [&] {
                now = focusedControl();
                return !now.isEmpty() && !now.startsWith(QLatin1String("sidebar"))
                    && now != QLatin1String("push button '") + QLatin1String(page.first) + u'\'';
            },
            "the keyboard in the page", 5000))
            << now.toStdString() << "\n"
            << describeTree(settings()).toStdString();
    }

    // The tabs of the remembered values: Tab reaches the chosen one, Left and Right take the keyboard
    // and the choice along together.
    const auto onTab = [&](const QString& start) {
        for (const AccessibleNode& node : settings())
            if (node.has(QStringLiteral("focused")))
                return node.role == QLatin1String("page tab") && node.name.startsWith(start)
                    && node.has(QStringLiteral("selected"));
        return false;
    };
    const auto close = findNode(settings(), QStringLiteral("push button"), QStringLiteral("Close"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(AccessibleApp::grabFocus(*close));
    ASSERT_TRUE(focusLandsOn(close->label(), "the keyboard on Close"));
    xdotool({"key", "Tab"});
    EXPECT_TRUE(waitFor([&] { return onTab(QStringLiteral("For a field")); }, "the keyboard on the chosen tab"))
        << focusedControl().toStdString() << "\n"
        << describeTree(settings()).toStdString();
    xdotool({"key", "Right"});
    EXPECT_TRUE(waitFor([&] { return onTab(QStringLiteral("By kind")); }, "the keyboard on the next tab"))
        << focusedControl().toStdString();
    xdotool({"key", "Left"});
    EXPECT_TRUE(waitFor([&] { return onTab(QStringLiteral("For a field")); }, "the keyboard back on the first tab"))
        << focusedControl().toStdString();

    // Resetting a recorded shortcut hides its reset button; the keyboard goes back to the shortcut.
    ASSERT_TRUE(go(QStringLiteral("Shortcuts"), QStringLiteral("Shortcuts")));
    std::optional<AccessibleNode> chord;
    for (const AccessibleNode& node : settings())
        if (node.role == QLatin1String("push button") && node.name.startsWith(QLatin1String("Magic paste:")))
            chord = node;
    ASSERT_TRUE(chord) << describeTree(settings()).toStdString();
    ASSERT_TRUE(AccessibleApp::grabFocus(*chord));
    ASSERT_TRUE(focusLandsOn(chord->label(), "the keyboard on the shortcut"));
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor(
        [&] {
            return findNode(settings(), QStringLiteral("push button"), QStringLiteral("Magic paste: Press keys..."))
                .has_value();
        },
        "the recorder waiting for keys"));
    xdotool({"key", "super+shift+k"});
    const QString reset = QStringLiteral("Reset Magic paste to default");
    std::optional<AccessibleNode> resetButton;
    ASSERT_TRUE(
        waitFor([&] { return (resetButton = findNode(settings(), QStringLiteral("push button"), reset)).has_value(); },
            "the reset button shown"))
        << describeTree(settings()).toStdString();
    ASSERT_TRUE(AccessibleApp::grabFocus(*resetButton));
    ASSERT_TRUE(focusLandsOn(resetButton->label(), "the keyboard on the reset button"));
    xdotool({"key", "space"});
    EXPECT_TRUE(focusLandsOn(chord->label(), "the shortcut reset")) << describeTree(settings()).toStdString();
}

// The same under a window manager that chooses where the keyboard goes when a window closes, with
// another program's window open beside the settings.
class SettingsReaderUnderOpenboxAppTest : public SettingsReaderAppTest {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS("openbox");
        SettingsReaderAppTest::SetUp();
    }

    void seed() override
    {
        SettingsReaderAppTest::seed();
        ASSERT_TRUE(windowManager.start(home.path() + QStringLiteral("/wm"))) << "openbox never managed the display";
        ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(other.waitForLine(QStringLiteral("ready")));
    }

    void TearDown() override
    {
        SettingsReaderAppTest::TearDown();
        other.stop();
        windowManager.stop();
    }

    OpenboxProcess windowManager;
    ClientProcess other;
};

TEST_F(SettingsReaderUnderOpenboxAppTest, EscapeOnTheExportDialogGivesTheKeyboardBackToExport)
{
    ASSERT_TRUE(go(QStringLiteral("Advanced"), QStringLiteral("Advanced")));
    const auto exportButton = findNode(settings(), QStringLiteral("push button"), QStringLiteral("Export..."));
    ASSERT_TRUE(exportButton) << describeTree(settings()).toStdString();
    ASSERT_TRUE(AccessibleApp::grabFocus(*exportButton));
    ASSERT_TRUE(focusLandsOn(exportButton->label(), "the keyboard on Export"));
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor(
        [&] {
            for (const AccessibleNode& node : reader->showing())
                if (node.parent < 0 && node.role != QLatin1String("frame") && node.has(QStringLiteral("active")))
                    return true;
            return false;
        },
        "the file dialog open and active", 10000))
        << describeTree(reader->showing()).toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(focusLandsOn(exportButton->label(), "the file dialog closed"))
        << describeTree(reader->showing()).toStdString();
    EXPECT_EQ(xdotool({"getactivewindow", "getwindowpid"}).toStdString(),
        QString::number(app.process.processId()).toStdString());
}

// The history's keeping time: its button says what it sets, and its menu which choice holds.
TEST_F(SettingsReaderAppTest, TheKeepingTimeSaysWhatItSetsAndWhichChoiceHolds)
{
    ASSERT_TRUE(go(QStringLiteral("History"), QStringLiteral("History")));
    const auto button
        = findNode(settings(), QStringLiteral("push button"), QStringLiteral("Keep history for: 30 days"));
    ASSERT_TRUE(button) << describeTree(settings()).toStdString();
    // Opened from the keyboard: the menu runs a loop of its own, which a press over the bus would wait
    // out.
    ASSERT_TRUE(AccessibleApp::grabFocus(*button));
    ASSERT_TRUE(focusLandsOn(button->label(), "the keyboard on the button"));
    xdotool({"key", "space"});
    std::vector<AccessibleNode> nodes;
    const auto choices = [&] {
        QStringList found;
        for (const AccessibleNode& node : nodes)
            if (node.role.contains(QLatin1String("menu item")))
                found << node.name + (node.has(QStringLiteral("checked")) ? QStringLiteral(" (checked)") : QString());
        return found.join(u',');
    };
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = reader->showing();
            return !choices().isEmpty();
        },
        "the menu on the reader's bus"))
        << describeTree(nodes).toStdString();
    EXPECT_EQ(choices().toStdString(), "Forever,90 days,30 days (checked),7 days") << describeTree(nodes).toStdString();
    xdotool({"key", "Escape"});
}

TEST_F(SettingsReaderAppTest, EveryPaneAndPageNamesEachControlAndSaysWhichPaneIsOpen)
{
    struct Step {
        const char* press; // what the reader presses to get there
        const char* title;
        const char* pane; // the sidebar entry that must read as selected
    };
    const Step steps[] = {
        {nullptr, "General", "General"},
        {"History", "History", "History"},
        {"Tags", "Tags", "History"},
        {"Back to History", "History", "History"},
        {"Autofill", "Autofill", "Autofill"},
        {"Remembered values", "Remembered values", "Autofill"},
        {"Back to Autofill", "Autofill", "Autofill"},
        {"Dismissed fields", "Dismissed fields", "Autofill"},
        {"Privacy", "Privacy", "Privacy"},
        {"Shortcuts", "Shortcuts", "Shortcuts"},
        {"Advanced", "Advanced", "Advanced"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        if (step.press)
            ASSERT_TRUE(go(QString::fromLatin1(step.press), QString::fromLatin1(step.title)));
        else
            ASSERT_TRUE(waitFor([&] { return shownTitle() == QLatin1String(step.title); }, "the first pane"));
        const std::vector<AccessibleNode> nodes = settings();
        EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
        // The sidebar's entries are the tabs of the list named "Settings".
        QStringList selected;
        for (const AccessibleNode& node : nodes)
            if (node.has(QStringLiteral("selected")) && node.parent >= 0
                && nodes[std::size_t(node.parent)].name == QLatin1String("Settings"))
                selected << node.name;
        EXPECT_EQ(selected.join(u',').toStdString(), step.pane) << describeTree(nodes).toStdString();
        EXPECT_TRUE(findNode(nodes, QStringLiteral("heading"), QString::fromLatin1(step.title)))
            << "the title is no heading";
        // Painted badges ("Allowed") are text to a reader, not parts of the layout.
        for (const AccessibleNode& node : nodes)
            if (node.name == QLatin1String("Allowed"))
                EXPECT_NE(node.role.toStdString(), "filler") << describeTree(nodes).toStdString();
        if (step.pane == std::string_view(step.title) && step.pane != std::string_view("General")
            && step.pane != std::string_view("Advanced"))
            EXPECT_TRUE(findNode(nodes, QStringLiteral("heading"), QStringLiteral("Clipboard")))
                << "the sidebar's section header is no heading";
    }
    // The window itself.
    const std::vector<AccessibleNode> nodes = settings();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().role, QStringLiteral("frame"));
}

// With the keyboard on a list, the reader hears the list by its name, and each entry of it as one.
TEST_F(SettingsReaderAppTest, AListHoldingTheKeyboardReadsAsAListOfEntries)
{
    struct Place {
        const char* pane;
        const char* page;
        const char* list;
    };
    for (const Place& place : {Place{"History", "Tags", "Tags"},
             Place{"Autofill", "Remembered values", "Remembered values"},
             Place{"Autofill", "Dismissed fields", "Dismissed fields"}}) {
        SCOPED_TRACE(place.page);
        ASSERT_TRUE(go(QString::fromLatin1(place.pane), QString::fromLatin1(place.pane)));
        ASSERT_TRUE(go(QString::fromLatin1(place.page), QString::fromLatin1(place.page)));
        const auto list = findNode(settings(), QStringLiteral("list"), QString::fromLatin1(place.list));
        ASSERT_TRUE(list) << describeTree(settings()).toStdString();
        ASSERT_TRUE(AccessibleApp::grabFocus(*list));
        ASSERT_TRUE(focusLandsOn(list->label(), "the keyboard on the list")) << describeTree(settings()).toStdString();
        const std::vector<AccessibleNode> nodes = settings();
        EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
        int entries = 0;
        for (const AccessibleNode& node : nodes)
            if (node.role == QLatin1String("list item") && node.parent >= 0
                && nodes[std::size_t(node.parent)].label() == list->label())
                ++entries;
        EXPECT_GT(entries, 0) << describeTree(nodes).toStdString();
    }
}

// The windows the settings open: each reads as a window, names every control and puts the keyboard on
// a named control; Cancel closes it.
TEST_F(SettingsReaderAppTest, TheWindowsTheSettingsOpenNameEachControl)
{
    struct Opened {
        const char* pane;
        const char* button;
        const char* window;
        const char* keyboardOn; // the control the keyboard is on when it opens
    };
    for (const Opened& opened : {Opened{"Advanced", "Report...", "Report a Bug", "text 'What went wrong?'"},
             Opened{"History", "Clear...", "Clear all clipboard history?", "push button 'Cancel'"}}) {
        SCOPED_TRACE(opened.window);
        const QString window = QString::fromLatin1(opened.window);
        ASSERT_TRUE(go(QString::fromLatin1(opened.pane), QString::fromLatin1(opened.pane)));
        ASSERT_TRUE(pressNamed(QString::fromLatin1(opened.button)));
        std::vector<AccessibleNode> nodes;
        QString focused;
        EXPECT_TRUE(waitFor(
            [&] {
                nodes = reader->showingIn(window);
                focused.clear();
                for (const AccessibleNode& node : nodes)
                    if (node.parent >= 0 && node.has(QStringLiteral("focused")))
                        focused += (focused.isEmpty() ? QString() : QStringLiteral(", ")) + node.label();
                return focused == QLatin1String(opened.keyboardOn);
            },
            "the window open with the keyboard in it", 10000))
            << "the keyboard is on " << focused.toStdString() << "\n"
            << describeTree(reader->showing()).toStdString();
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
        const auto cancel = findNode(nodes, QStringLiteral("push button"), QStringLiteral("Cancel"));
        ASSERT_TRUE(cancel) << describeTree(nodes).toStdString();
        ASSERT_TRUE(AccessibleApp::press(*cancel));
        ASSERT_TRUE(waitFor([&] { return reader->showingIn(window).empty(); }, "the window closed", 5000));
    }
}

// A new user with only a screen reader: which pane is open, the colour of the tag "Work", one value
// among many forgotten, the three shortcuts told apart.
TEST_F(SettingsReaderAppTest, ANewUserWithAScreenReaderFindsTheirWay)
{
    ASSERT_TRUE(go(QStringLiteral("History"), QStringLiteral("History")));
    ASSERT_TRUE(go(QStringLiteral("Tags"), QStringLiteral("Tags")));
    std::vector<AccessibleNode> nodes = settings();
    QStringList open;
    for (const AccessibleNode& node : nodes)
        if (node.has(QStringLiteral("selected")) && node.takesFocusOrClick())
            open << node.name;
    EXPECT_EQ(open.join(u',').toStdString(), "History") << "which pane is open";

    // "Change color of Work", then a colour of the palette by its name.
    std::optional<AccessibleNode> swatch;
    for (const AccessibleNode& node : nodes)
        if (node.takesFocusOrClick() && node.name.contains(QLatin1String("Work"))
            && node.name.contains(QLatin1String("colo"), Qt::CaseInsensitive))
            swatch = node;
    ASSERT_TRUE(swatch) << describeTree(nodes).toStdString();
    EXPECT_TRUE(findNode(nodes, QString(), QStringLiteral("Delete tag Work")));
    EXPECT_TRUE(findNode(nodes, QString(), QStringLiteral("Delete tag Home")));
    // The colours open as a popup of their own in the tree: each a choice by its name, the tag's own
    // checked and holding the keyboard; Tab moves along, Space chooses.
    const QString colours = QStringLiteral("Colors for Work");
    ASSERT_TRUE(AccessibleApp::press(*swatch));
    ASSERT_TRUE(waitFor([&] { return !reader->showingIn(colours).empty(); }, "the colours on the reader's bus"))
        << describeTree(reader->showing()).toStdString();
    nodes = reader->showingIn(colours);
    EXPECT_EQ(nodes.front().role, QStringLiteral("dialog"));
    EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
    QStringList choices;
    QStringList checked;
    for (const AccessibleNode& node : nodes)
        if (node.role == QLatin1String("radio button")) {
            choices << node.name;
            if (node.has(QStringLiteral("checked")))
                checked << node.name;
        }
    EXPECT_EQ(choices.join(u',').toStdString(), "Blue,Pink,Green,Yellow,Purple,Orange,Light blue,Red")
        << describeTree(nodes).toStdString();
    EXPECT_EQ(checked.join(u',').toStdString(), "Blue");
    const auto focusedIs = [&](const QString& name) {
        const auto node = findNode(reader->showingIn(colours), QStringLiteral("radio button"), name);
        return node && node->has(QStringLiteral("focused"));
    };
    EXPECT_TRUE(waitFor([&] { return focusedIs(QStringLiteral("Blue")); }, "the keyboard on the tag's colour"));
    xdotool({"key", "Tab", "Tab"});
    ASSERT_TRUE(waitFor([&] { return focusedIs(QStringLiteral("Green")); }, "the keyboard on Green"))
        << describeTree(reader->showingIn(colours)).toStdString();
    xdotool({"key", "space"});
    EXPECT_TRUE(waitFor([&] { return fileHolds(QStringLiteral("tags.json"), QStringLiteral("30d158")); },
        "the tag recoloured green in the file", 10000));
    // After a pick the keyboard is back on the swatch that opened the colours; from there the colours
    // open again, and Return picks as Space does.
    const QString swatchName = swatch->name;
    const auto swatchFocused = [&] {
        const auto node = findNode(settings(), QString(), swatchName);
        return node && node->has(QStringLiteral("focused"));
    };
    EXPECT_TRUE(waitFor(swatchFocused, "the keyboard back on the swatch")) << describeTree(settings()).toStdString();
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor([&] { return focusedIs(QStringLiteral("Green")); }, "the colours open again on Green"))
        << describeTree(reader->showing()).toStdString();
    xdotool({"key", "Tab"});
    ASSERT_TRUE(waitFor([&] { return focusedIs(QStringLiteral("Yellow")); }, "the keyboard on Yellow"));
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitFor([&] { return fileHolds(QStringLiteral("tags.json"), QStringLiteral("ffd60a")); },
        "the tag recoloured yellow in the file", 10000));
    EXPECT_TRUE(waitFor(swatchFocused, "the keyboard back on the swatch after Return"))
        << describeTree(settings()).toStdString();

    // One value among 122: its own forget button.
    ASSERT_TRUE(go(QStringLiteral("Autofill"), QStringLiteral("Autofill")));
    ASSERT_TRUE(go(QStringLiteral("Remembered values"), QStringLiteral("Remembered values")));
    nodes = settings();
    const auto picker = findNode(nodes, QStringLiteral("page tab list"), QStringLiteral("Show values remembered"));
    EXPECT_TRUE(picker) << describeTree(nodes).toStdString();
    std::optional<AccessibleNode> forget;
    for (const AccessibleNode& node : nodes)
        if (node.takesFocusOrClick() && node.name.contains(QLatin1String("person3@example.com")))
            forget = node;
    ASSERT_TRUE(forget) << describeTree(nodes).toStdString();
    EXPECT_TRUE(forget->name.startsWith(QLatin1String("Forget"))) << forget->name.toStdString();
    ASSERT_TRUE(AccessibleApp::press(*forget));
    EXPECT_TRUE(waitFor(
        [&] { return !fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("\"person3@example.com\"")); },
        "the value forgotten in the file", 10000));
    EXPECT_TRUE(fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("\"person2@example.com\"")));
    EXPECT_TRUE(fileHolds(QStringLiteral("suggestions.json"), QStringLiteral("\"person4@example.com\"")));

    // The three shortcuts, each named by what it does.
    ASSERT_TRUE(go(QStringLiteral("Shortcuts"), QStringLiteral("Shortcuts")));
    nodes = settings();
    for (const char* action : {"Show or hide Gloamer", "Magic paste", "Fill All"}) {
        int count = 0;
        for (const AccessibleNode& node : nodes)
            if (node.role == QLatin1String("push button") && node.name.startsWith(QString::fromLatin1(action) + u':'))
                ++count;
        EXPECT_EQ(count, 1) << action << "\n" << describeTree(nodes).toStdString();
    }
}

// The program started while another holds Super+D.
class SuperDTakenAppTest : public SettingsAppTest {
protected:
    // Waits for the launch's message naming Super+D and what it does in the program; `nodes` is left
    // with what the program shows then.
    testing::AssertionResult launchSaysSuperDIsTaken(std::vector<AccessibleNode>& nodes, int timeoutMs)
    {
        AccessibleApp reader(app.process.processId());
        const auto said = [&](const char* text) {
            return findNode(nodes, QString(), QString::fromUtf8(text), true).has_value();
        };
        if (waitFor(
                [&] {
                    nodes = reader.found() ? reader.showing() : std::vector<AccessibleNode>();
                    return said("Super+D is used by another application")
                        && said("Super+D shows and hides the clipboard panel");
                },
                "the message at the launch", timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << describeTree(nodes).toStdString();
    }
};

// Orca itself beside the program, started before it as a user's reader is, and the settings used from
// the keyboard alone: what it speaks after each key is what a blind user learns of it.
class SettingsOrcaAppTest : public SettingsReaderAppTest {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS(OrcaReader::python, "orca", "speech-dispatcher", OrcaReader::speechModule);
        SettingsReaderAppTest::SetUp();
    }

    void seed() override
    {
        SettingsReaderAppTest::seed();
        ASSERT_TRUE(orca.start());
    }

    // The control named `name` that the keyboard can reach (not the row's label of the same name).
    std::optional<AccessibleNode> control(const QString& name, bool startsWith = false) const
    {
        for (const AccessibleNode& node : settings())
            if ((startsWith ? node.name.startsWith(name) : node.name == name) && node.takesFocusOrClick()
                && node.role != QLatin1String("label"))
                return node;
        return std::nullopt;
    }

    // Puts the keyboard on `node` and waits until Orca has named it.
    testing::AssertionResult focusOn(const AccessibleNode& node)
    {
        if (!AccessibleApp::grabFocus(node))
            return testing::AssertionFailure() << "could not focus " << node.label().toStdString();
        if (auto landed = focusLandsOn(node.label(), "the keyboard on the control"); !landed)
            return landed;
        return orca.waitForSpeech({node.name});
    }

    OrcaReader orca;
};

// A switch flipped with Space keeps the keyboard and is heard with its new state, both ways; a switch
// the desktop refuses to flip is heard refused (the program runs from its build folder, which no login
// may start); the transparency is heard as the share of the slider's travel, in steps of 5.
TEST_F(SettingsOrcaAppTest, ASwitchKeepsTheKeyboardAndIsHeardWithItsNewStateOrItsRefusal)
{
    ASSERT_TRUE(waitFor([&] { return shownTitle() == QLatin1String("General"); }, "the first pane"));
    const auto login = control(QStringLiteral("Open at login"));
    ASSERT_TRUE(login) << describeTree(settings()).toStdString();
    ASSERT_TRUE(focusOn(*login));
    xdotool({"key", "space"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Install it before turning on Open at login")}));
    EXPECT_TRUE(focusLandsOn(login->label(), "the keyboard after the refusal"));
    EXPECT_EQ(shownTitle().toStdString(), "General");

    ASSERT_TRUE(go(QStringLiteral("History"), QStringLiteral("History")));
    const auto slider = control(QStringLiteral("Transparency"));
    ASSERT_TRUE(slider) << describeTree(settings()).toStdString();
    ASSERT_TRUE(AccessibleApp::grabFocus(*slider));
    // The panel's opacity of 0.5 stands 47% along the slider's 0.15 to 0.9.
    EXPECT_TRUE(orca.waitForSpeechMatching(QRegularExpression(QStringLiteral("Transparency.*\\b47\\b"))));
    xdotool({"key", "Right"});
    EXPECT_TRUE(orca.waitForSpeechMatching(QRegularExpression(QStringLiteral("^spoken: 52(\\D|$)"))));

    const auto reveal = control(QStringLiteral("Show secrets in full"));
    ASSERT_TRUE(reveal) << describeTree(settings()).toStdString();
    ASSERT_TRUE(focusOn(*reveal));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        xdotool({"key", "space"});
        EXPECT_TRUE(orca.waitForSpeechMatching(QRegularExpression(
            on ? QStringLiteral("^(?!.*not checked).*Show secrets in full.* checked")
               : QStringLiteral("Show secrets in full.* not checked"))));
        EXPECT_TRUE(focusLandsOn(reveal->label(), "the keyboard after Space")) << describeTree(settings()).toStdString();
        EXPECT_EQ(shownTitle().toStdString(), "History");
    }
}

// The shortcut recorder by ear: recording is heard starting, the chord it takes is heard, and so is a
// chord it refuses and a recording left with Escape.
TEST_F(SettingsOrcaAppTest, TheShortcutRecorderIsHeardAtEachStep)
{
    ASSERT_TRUE(go(QStringLiteral("Shortcuts"), QStringLiteral("Shortcuts")));
    const auto chord = control(QStringLiteral("Show or hide Gloamer:"), true);
    ASSERT_TRUE(chord) << describeTree(settings()).toStdString();
    ASSERT_TRUE(focusOn(*chord));

    const auto record = [&] {
        xdotool({"key", "space"});
        return orca.waitForSpeech({QStringLiteral("Recording Show or hide Gloamer")});
    };
    ASSERT_TRUE(record());
    xdotool({"key", "super+shift+k"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Show or hide Gloamer is now"), QStringLiteral("K")}));

    ASSERT_TRUE(record());
    xdotool({"key", "k"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Needs a modifier")}));

    ASSERT_TRUE(record());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Show or hide Gloamer stays")}));
    EXPECT_TRUE(waitFor(
        [&] { return focusedControl().startsWith(QLatin1String("push button 'Show or hide Gloamer:")); },
        "the keyboard still on the shortcut"))
        << focusedControl().toStdString();
}

// The welcome window, opened from the General pane, is heard with its heading and what it explains,
// not only its title and the button the keyboard lands on.
TEST_F(SettingsOrcaAppTest, TheWelcomeWindowIsHeardWithItsHeadingAndExplanation)
{
    const auto show = control(QStringLiteral("Show..."));
    ASSERT_TRUE(show) << describeTree(settings()).toStdString();
    ASSERT_TRUE(focusOn(*show));
    xdotool({"key", "space"});
    EXPECT_TRUE(orca.waitForSpeech(
        {QStringLiteral("One keystroke fills the form"), QStringLiteral("To fill a form, Gloamer has to see it")}));
}

// Another program holds the panel's chord before the program starts, as KWin and a stock Openbox
// keep Super+D for showing the desktop.
class TakenChordAppTest : public SuperDTakenAppTest {
protected:
    void seed() override
    {
        holder = std::make_unique<LiveHotKeyRegistrar>();
        auto registration = holder->registerChord(2, 256, [] {});
        ASSERT_TRUE(registration.has_value());
        held = std::move(*registration);
    }

    std::unique_ptr<LiveHotKeyRegistrar> holder;
    HotKeyRegistration held;
};

TEST_F(TakenChordAppTest, TheLaunchSaysWhichChordIsTakenAndWhereToChooseAnotherWithoutHoldingTheProgramUp)
{
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(launchSaysSuperDIsTaken(nodes, 20000));
    const auto said = [&](const QString& text) { return findNode(nodes, QString(), text, true).has_value(); };
    EXPECT_TRUE(said(QStringLiteral("Settings > Shortcuts"))) << describeTree(nodes).toStdString();
    // Only the chord another program holds: the others were registered.
    EXPECT_FALSE(said(QStringLiteral("Shift+Super"))) << describeTree(nodes).toStdString();

    // The message waits for no answer: the tray menu and the settings work while it is shown.
    std::optional<QRect> frame;
    EXPECT_TRUE(openSettings(frame));
}

// Cinnamon keeps Super+D for showing the desktop with a grab that never makes the program's own fail:
// the launch and the standard error say so all the same, as under KWin.
class CinnamonAppTest : public SuperDTakenAppTest {
protected:
    void seed() override
    {
        GLOAMER_NEEDS_PROGRAMS("cinnamon");
        ASSERT_TRUE(cinnamon.start(WindowManagerProcess::Kind::cinnamon, home.path() + QStringLiteral("/cinnamon")))
            << "Cinnamon never managed the display";
    }

    WindowManagerProcess cinnamon;
};

TEST_F(CinnamonAppTest, TheLaunchAndTheStandardErrorSayThatSuperDIsTaken)
{
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(launchSaysSuperDIsTaken(nodes, 30000));
    QString errors;
    EXPECT_TRUE(waitFor(
        [&] {
            errors += QString::fromUtf8(app.process.readAllStandardError());
            return errors.contains(QStringLiteral("Super+D is held by another program"));
        },
        "the warning naming the chord", 5000))
        << errors.toStdString();
}

} // namespace
} // namespace gloamer::test
