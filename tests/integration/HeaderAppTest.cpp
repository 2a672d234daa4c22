// The panel header of the real program on the X display: a card dropped on a folder pill, the tag
// picker opened, used and closed, and the accessibility notice. Closing the picker by a click on
// another program needs a window manager to move the keyboard, so those tests start openbox.
#include "AccessibleTree.h"
#include "CaptureHarness.h"
#include "HeldKeys.h"
#include "OpenboxProcess.h"
#include "PersonInput.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace gloamer::test {
namespace {

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// The session's accessibility switch, through gdbus as a user would read and set it.
QString accessibilityEnabled()
{
    return run(QStringLiteral("gdbus"),
        {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
            "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
}

void setAccessibilityEnabled(bool on)
{
    run(QStringLiteral("gdbus"),
        {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
            "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", on ? "<true>" : "<false>"});
}

// The colour of the seeded folder: found on screen it marks the folder's pill.
constexpr QRgb folderDot = 0xffff00ff;
// The accent ground of "Allow Accessibility..." in the light appearance.
constexpr QRgb allowGround = 0xff2a6fe6;

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24
        && std::abs(qBlue(a) - qBlue(b)) < 24;
}

std::optional<QPoint> findColour(const QImage& image, const QRect& area, QRgb colour)
{
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (near(image.pixel(x, y), colour))
                return QPoint(x, y);
    return std::nullopt;
}

class HeaderAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        binary = qEnvironmentVariable("GLOAMER_BINARY");
        if (binary.isEmpty())
            GTEST_SKIP() << "GLOAMER_BINARY names no program";
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip", "gdbus");
        ASSERT_TRUE(home.isValid());
        // A key an earlier test left held down (its release lost to a program it stopped) would make no
        // press now.
        releaseHeldKeys();
        dataDir = home.path() + QStringLiteral("/data/Gloamer");
        QDir().mkpath(dataDir);
        QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        folderID = QUuid::createUuid();
        writeJson(QStringLiteral("folders.json"),
            QJsonArray{QJsonObject{{"id", folderID.toString(QUuid::WithoutBraces).toUpper()}, {"name", "Work"},
                {"colorHex", "ff00ff"}, {"items", QJsonArray{}}}});
        writeJson(QStringLiteral("tags.json"),
            QJsonArray{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {"name", "Recipes"}, {"colorHex", "30d158"}}});
    }

    void TearDown() override
    {
        clipOwner.stop();
        other.stop();
        if (app.process.state() != QProcess::NotRunning) {
            app.process.terminate();
            if (!app.process.waitForFinished(3000))
                app.stop();
        }
        setAccessibilityEnabled(true);
        stopWindowManager();
        setKeyAutoRepeat(true);
    }

    void writeJson(const QString& name, const QJsonArray& array)
    {
        QFile file(dataDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }

    void startApp()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        app.process.setProcessEnvironment(environment);
        ASSERT_TRUE(app.start(binary, {}));
        ASSERT_TRUE(waitFor(
            [&] {
                const QString probe
                    = QStringLiteral("header probe ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
                copyText(probe);
                return bool(waitFor([&] { return firstClip() == probe; }, "the probe in the history", 500));
            },
            "the program capturing a copy", 15000));
    }

    void startWindowManager()
    {
        GLOAMER_NEEDS_PROGRAMS("openbox");
        ASSERT_TRUE(windowManager.start(home.path() + QStringLiteral("/wm"))) << "openbox never managed the display";
    }

    void stopWindowManager() { windowManager.stop(); }

    void copyText(const QString& text)
    {
        clipOwner.stop();
        ASSERT_TRUE(clipOwner.start(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                QStringLiteral("-i")}));
        clipOwner.process.write(text.toUtf8());
        clipOwner.process.closeWriteChannel();
    }

    QJsonArray readArray(const QString& name) const
    {
        QFile file(dataDir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    QString firstClip() const
    {
        const QJsonArray clips = readArray(QStringLiteral("history.json"));
        return clips.isEmpty() ? QString() : clips.first().toObject().value(QStringLiteral("content")).toString();
    }

    // The widest visible window of the program: the panel (its popovers are smaller).
    std::optional<QRect> panelFrame() const
    {
        std::optional<QRect> widest;
        for (const QString& id : windowsOf(app.process.processId())) {
            const QRect frame = geometry(id);
            if (frame.width() > 1 && (!widest || frame.width() > widest->width()))
                widest = frame;
        }
        return widest && widest->width() > 600 ? widest : std::nullopt;
    }

    // A point of `frame`, on the screen, that no shown window of the program covers: a click there
    // reaches the other program wherever the window manager placed it, under the panel or a popover.
    std::optional<QPoint> pointOnlyOn(const QRect& frame) const
    {
        QList<QRect> covered;
        for (const QString& id : windowsOf(app.process.processId()))
            covered << geometry(id);
        const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
        const QRect inner = frame.adjusted(10, 10, -10, -10);
        const QPoint middle = frame.center();
        for (const QPoint& point : {middle, QPoint(middle.x(), inner.top()), inner.topLeft(), inner.topRight(),
                 QPoint(inner.left(), middle.y()), QPoint(inner.right(), middle.y()), inner.bottomLeft(),
                 inner.bottomRight(), QPoint(middle.x(), inner.bottom())})
            if (screenArea.contains(point)
                && std::none_of(covered.cbegin(), covered.cend(), [&](const QRect& r) { return r.contains(point); }))
                return point;
        return std::nullopt;
    }

    static QString describe(const QRect& r)
    {
        return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    }

    static QStringList windowsOf(qint64 pid)
    {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split(u'\n', Qt::SkipEmptyParts);
    }

    // Shown or not.
    static QStringList allWindowsOf(qint64 pid)
    {
        return xdotool({"search", "--pid", QString::number(pid)}).split(u'\n', Qt::SkipEmptyParts);
    }

    static QRect geometry(const QString& id)
    {
        QHash<QString, int> values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    void showPanel()
    {
        // A window manager that is still starting may swallow the chord: it is pressed again while the
        // panel stays away.
        QElapsedTimer sincePress;
        const auto press = [&] {
            xdotool({"key", "--clearmodifiers", "super+d"});
            sincePress.start();
        };
        press();
        ASSERT_TRUE(waitFor(
            [&] {
                if ((panel = panelFrame()).has_value())
                    return true;
                if (sincePress.elapsed() > 2500)
                    press();
                return false;
            },
            "the panel showing", 12000));
        // The slide is over once the window and the folder's dot in its header have both sat still for a
        // while: the easing's last few points are slow enough for two quick looks to see the same place.
        std::optional<QPoint> last;
        std::optional<QRect> lastFrame;
        QElapsedTimer stillFor;
        ASSERT_TRUE(waitFor(
            [&] {
                const std::optional<QRect> frame = panelFrame();
                if (!frame)
                    return false;
                const auto found = findColour(screen(), QRect(frame->x(), frame->y(), frame->width(), 90), folderDot);
                if (found != last || frame != lastFrame) {
                    last = found;
                    lastFrame = frame;
                    stillFor.start();
                    return false;
                }
                return found.has_value() && stillFor.elapsed() >= 200;
            },
            "the folder pill in the header", 10000));
        panel = lastFrame;
        dot = *last;
        keepScreenshot(QStringLiteral("header-xvfb.png"));
    }

    // With the switch off the onboarding window opens at launch, in the middle of the screen, where it
    // could take a click meant for another program: it is sent away with Escape.
    void dismissOnboarding()
    {
        const QStringList search{"search", "--onlyvisible", "--name", "^Welcome to Gloamer$"};
        if (!waitFor([&] { return !xdotool(search).isEmpty(); }, "the onboarding window at launch", 5000))
            return;
        sendOnboardingAway();
    }

    // Escape until the window is gone: a key typed while it is still taking the keyboard, or while it
    // changes page, can be lost.
    void sendOnboardingAway()
    {
        const QStringList search{"search", "--onlyvisible", "--name", "^Welcome to Gloamer$"};
        QElapsedTimer sinceEscape;
        EXPECT_TRUE(waitFor(
            [&] {
                if (xdotool(search).isEmpty())
                    return true;
                if (!sinceEscape.isValid() || sinceEscape.elapsed() > 1000) {
                    pressEscapeIn(search);
                    sinceEscape.start();
                }
                return false;
            },
            "the onboarding window dismissed", 10000));
    }

    void keepScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            screen().save(folder + QLatin1Char('/') + name);
    }

    // Where the header's controls are: the search field starts 22 points in from the panel's left edge
    // and is 420 wide; everything is centred on the folder dot's line.
    QPoint tagButton() const { return QPoint(panel->x() + 22 + 420 - 4 - 12, dot.y()); }
    QPoint leadingIcon() const { return QPoint(panel->x() + 22 + 10 + 7, dot.y()); }
    QPoint firstCard() const { return QPoint(panel->x() + 18 + 14 + 94, panel->y() + 17 + 44 + 18 + 14 + 94); }

    void click(const QPoint& at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        pause(60);
        xdotool({"click", "1"});
    }

    // The tag picker is open: a window of the program above the tag button.
    bool pickerOpen() const
    {
        for (const QString& id : windowsOf(app.process.processId()))
            if (isPickerFrame(geometry(id)))
                return true;
        return false;
    }
    bool isPickerFrame(const QRect& frame) const
    {
        return frame.width() > 100 && frame.width() < 400 && frame.bottom() < tagButton().y();
    }

    // The new-folder button: the last mark of the folder strip on the pills' middle line, before the
    // empty stretch that leads to the settings button.
    std::optional<QPoint> addButton() const
    {
        const QImage image = screen();
        const int y = dot.y() + 3; // the dot is found at its top; 8 points high
        // Marks (names, dots, the plus sign, the gear) as runs of dark pixels; runs less than 20 apart
        // belong to one mark.
        QList<std::pair<int, int>> marks;
        for (int x = dot.x(); x < panel->right() - 4; ++x) {
            if (qGray(image.pixel(x, y)) >= 170)
                continue;
            if (!marks.isEmpty() && x - marks.back().second < 20)
                marks.back().second = x;
            else
                marks.append({x, x});
        }
        qsizetype beforeWidestGap = -1;
        int widest = 0;
        for (qsizetype i = 0; i + 1 < marks.size(); ++i)
            if (const int gap = marks[i + 1].first - marks[i].second; gap > widest) {
                widest = gap;
                beforeWidestGap = i;
            }
        if (beforeWidestGap < 0)
            return std::nullopt;
        const auto [from, to] = marks[beforeWidestGap];
        return QPoint((from + to) / 2, y);
    }

    // The panel's own window (the widest of the program's).
    QString panelWindow() const
    {
        QString widest;
        int width = 0;
        for (const QString& id : windowsOf(app.process.processId()))
            if (const int w = geometry(id).width(); w > width) {
                width = w;
                widest = id;
            }
        return widest;
    }

    // The search field's text area, which changes when a letter lands in it.
    QImage searchField() const { return screen().copy(QRect(panel->x() + 22, dot.y() - 12, 420, 24)); }

    // The panel is on screen and holds the keyboard, and typing a letter lands in its search field,
    // not in the other program.
    void expectTheKeyboardInThePanel()
    {
        // Long enough for a panel that lost the keyboard to start hiding.
        pauseFor(1000);
        ASSERT_TRUE(panelFrame().has_value()) << "the panel stays";
        const QImage before = searchField();
        other.readLines();
        const qsizetype seen = other.lines.size();
        holdKey(QStringLiteral("k"));
        EXPECT_TRUE(waitFor([&] { return searchField() != before; }, "the letter in the search field"));
        pauseFor(300);
        other.readLines();
        EXPECT_EQ(other.lines.mid(seen).filter(QStringLiteral("key:")), QStringList())
            << "the other program got the letter";
        EXPECT_TRUE(panelFrame().has_value()) << "the panel stays";
    }

    // Escape until the panel is gone (the first may only leave the search field).
    void hidePanel()
    {
        for (int i = 0; i < 3 && panelFrame(); ++i) {
            holdKey(QStringLiteral("Escape"));
            waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding", 1000);
        }
        ASSERT_FALSE(panelFrame().has_value());
    }

    // A history file with these clips, newest first, written before the program starts.
    void seedClips(const QStringList& contents)
    {
        QJsonArray clips;
        // Dated a few minutes ago (seconds since 2001), so no retention setting takes them away.
        double date = double(QDateTime::currentSecsSinceEpoch() - 978307200 - 300);
        for (const QString& content : contents) {
            clips.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                {"content", content}, {"category", "text"}, {"renderType", "text"}, {"label", "Text"},
                {"displayValue", content}, {"big", false}, {"sourceAppName", "Editor"}, {"date", date},
                {"meta", QStringLiteral("%1 chars").arg(content.size())}});
            date -= 60;
        }
        writeJson(QStringLiteral("history.json"), clips);
    }

    QStringList clipContents() const
    {
        QStringList contents;
        for (const auto& value : readArray(QStringLiteral("history.json")))
            contents.append(value.toObject().value(QStringLiteral("content")).toString());
        return contents;
    }

    // Openbox, the program with three clips, and another program in front that a paste would reach.
    void startWithClipsOverAnotherProgram()
    {
        setKeyAutoRepeat(false);
        startWindowManager();
        seedClips(
            {QStringLiteral("alpha clip one"), QStringLiteral("alpha clip two"), QStringLiteral("alpha clip three")});
        startApp();
        ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    }

    bool panelHoldsTheKeyboard() const
    {
        const QString focused = xdotool({"getwindowfocus"});
        return !focused.isEmpty() && focused == panelWindow();
    }

    // The search field holds `expected`, read back as the user would: all of it selected and copied.
    testing::AssertionResult searchTextReadsBack(const QString& expected)
    {
        holdKey(QStringLiteral("ctrl+a"));
        holdKey(QStringLiteral("ctrl+c"));
        QString copied;
        if (waitFor(
                [&] {
                    copied = run(QStringLiteral("xclip"),
                        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
                    return copied == expected;
                },
                "the search text on the clipboard", 5000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
            << "the clipboard holds \"" << copied.toStdString() << "\", not \"" << expected.toStdString() << "\"";
    }

    // With the search text "a", which every clip matches, and the keyboard in the search field, every
    // kind of key edits the search text or does nothing: no clip leaves the history and none is pasted,
    // and the field ends up holding `expected`. Escape then hides the panel.
    void expectEveryKindOfKeyInTheSearchField(const QString& expected = QStringLiteral("cb"))
    {
        const QStringList clips = clipContents();
        other.readLines();
        const qsizetype seen = other.lines.size();
        const auto expectNoClipTouched = [&] {
            for (const QString& clip : clips)
                EXPECT_TRUE(clipContents().contains(clip)) << clip.toStdString() << " left the history";
            other.readLines();
            EXPECT_EQ(other.lines.mid(seen).filter(QStringLiteral("text:")).join(u'\n').toStdString(), "")
                << "a clip was pasted";
        };
        // While every clip is shown, the keys that would act on a selected one.
        for (const char* key : {"BackSpace", "Delete", "Return"})
            holdKey(QString::fromLatin1(key));
        expectNoClipTouched();
        const QImage withoutB = searchField();
        typeHeld(QStringLiteral("b"));
        ASSERT_TRUE(waitFor([&] { return searchField() != withoutB; }, "the letter in the search field"));
        holdKey(QStringLiteral("Left"));
        typeHeld(QStringLiteral("c"));
        holdKey(QStringLiteral("Right"));
        holdKey(QStringLiteral("Up"));
        EXPECT_TRUE(searchTextReadsBack(expected));
        expectNoClipTouched();
        ASSERT_TRUE(panelFrame().has_value()) << "the panel stays";
        holdKey(QStringLiteral("Escape"));
        EXPECT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "Escape hiding the panel"));
    }

    QString binary;
    QTemporaryDir home;
    QString dataDir;
    QUuid folderID;
    ClientProcess app;
    ClientProcess clipOwner;
    ClientProcess other;
    OpenboxProcess windowManager;
    std::optional<QRect> panel;
    QPoint dot;
};

TEST_F(HeaderAppTest, ACardDraggedOntoAFolderPillIsFiledThere)
{
    startApp();
    const QString content
        = QStringLiteral("filed by drag ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    copyText(content);
    ASSERT_TRUE(waitFor([&] { return firstClip() == content; }, "the copy in the history"));
    showPanel();

    const QPoint from = firstCard();
    const QPoint to = dot + QPoint(12, 0);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        pause(40);
    }
    for (int i = 0; i < 6; ++i) {
        xdotool({"mousemove", QString::number(to.x() + i % 2), QString::number(to.y())});
        pause(80);
    }
    keepScreenshot(QStringLiteral("header-drop-xvfb.png"));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray folders = readArray(QStringLiteral("folders.json"));
            const QJsonArray items = folders.first().toObject().value(QStringLiteral("items")).toArray();
            return items.size() == 1 && items.first().toObject().value(QStringLiteral("content")).toString() == content;
        },
        "the clip filed in folders.json", 10000));
}

TEST_F(HeaderAppTest, ThePickerFiltersByATagAndEscapeGivesTheSearchFieldTheKeyboard)
{
    startApp();
    showPanel();
    const QRect cards(panel->x() + 18, panel->y() + 80, 600, 200);
    const QImage before = screen().copy(cards);
    click(tagButton());
    ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening"));
    keepScreenshot(QStringLiteral("picker-xvfb.png"));
    xdotool({"type", "--delay", "30", "recip"});
    xdotool({"key", "Return"});
    // No clip carries the tag: the cards make way for the empty state.
    ASSERT_TRUE(waitFor([&] { return screen().copy(cards) != before; }, "the row filtered by the tag"));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !pickerOpen(); }, "the picker closing"));
    EXPECT_TRUE(panelFrame().has_value()) << "the panel stays";
    // The keyboard is in the search field: typed text lands there (and matches nothing).
    const QImage filtered = screen().copy(QRect(panel->x() + 22, dot.y() - 12, 420, 24));
    xdotool({"type", "--delay", "30", "zq"});
    EXPECT_TRUE(waitFor([&] { return screen().copy(QRect(panel->x() + 22, dot.y() - 12, 420, 24)) != filtered; },
        "typing reaching the search field"));
}

TEST_F(HeaderAppTest, HashInTheCardRowOpensThePickerAndEscapeLeavesTheCaretAtTheEndOfTheSearch)
{
    startApp();
    const QString content = QStringLiteral("xy ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    copyText(content);
    ASSERT_TRUE(waitFor([&] { return firstClip() == content; }, "the copy in the history"));
    showPanel();
    // Typed in the row, the text goes to the search; Down hands the keyboard back to the row, where
    // "#" after a blank opens the picker instead of being typed.
    xdotool({"type", "--delay", "30", "xy "});
    xdotool({"key", "Down"});
    const QRect cards(panel->x() + 18, panel->y() + 80, 600, 200);
    pause(200);
    const QImage before = screen().copy(cards);
    xdotool({"type", "#"});
    ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening on #"));
    xdotool({"type", "--delay", "30", "recip"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return screen().copy(cards) != before; }, "the row filtered by the tag"));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !pickerOpen(); }, "the picker closing"));
    // Keyboard in the search field, caret after its text, nothing selected: a typed letter lands at
    // the end, and the field's text is what the clipboard then gets from it.
    pause(150);
    xdotool({"type", "q"});
    pause(100);
    xdotool({"key", "ctrl+a", "ctrl+c"});
    EXPECT_TRUE(waitFor(
        [] {
            return run(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})
                == QStringLiteral("xy q");
        },
        "the search text read back as xy q", 5000));
}

TEST_F(HeaderAppTest, UnderAWindowManagerAClickOnAnotherProgramClosesThePickerAndHidesThePanel)
{
    startWindowManager();
    startApp();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QStringList otherWindows = windowsOf(other.process.processId());
    ASSERT_FALSE(otherWindows.isEmpty());
    const QRect otherFrame = geometry(otherWindows.front());

    showPanel();
    // A click on a card closes the picker and the panel stays.
    click(tagButton());
    ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening"));
    click(firstCard());
    ASSERT_TRUE(waitFor([&] { return !pickerOpen(); }, "the picker closing on a card click"));
    pause(300);
    EXPECT_TRUE(panelFrame().has_value()) << "the panel stays after a click inside";

    // A click on the other program: it gets the keyboard, the picker and the panel go.
    click(tagButton());
    ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening again"));
    const std::optional<QPoint> outside = pointOnlyOn(otherFrame);
    ASSERT_TRUE(outside) << "the other program at " << describe(otherFrame).toStdString()
                         << " lies under the program's windows";
    click(*outside);
    EXPECT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding"))
        << "clicked at " << outside->x() << "," << outside->y() << " on the other program at "
        << describe(otherFrame).toStdString();
    EXPECT_FALSE(pickerOpen());
    EXPECT_TRUE(otherWindows.contains(xdotool({"getactivewindow"}))) << "the other program has the keyboard";
}

// On a loaded machine the program may ask for the keyboard for the picker only after the person has
// already clicked another program: the window manager is stopped while the picker opens and the click
// is made, so it hears the click before the program's request every time.
TEST_F(HeaderAppTest, UnderAWindowManagerAnsweringLateAClickOnAnotherProgramHidesThePanelWithThePicker)
{
    GLOAMER_NEEDS_PROGRAMS("xprop");
    startWindowManager();
    startApp();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QStringList otherWindows = windowsOf(other.process.processId());
    ASSERT_FALSE(otherWindows.isEmpty());
    const QRect otherFrame = geometry(otherWindows.front());
    showPanel();
    ASSERT_TRUE(waitFor([&] { return windowsOf(app.process.processId()).contains(xdotool({"getwindowfocus"})); },
        "the panel holding the keyboard"));
    // The picker is not on the screen yet when the click is made.
    const std::optional<QPoint> outside = pointOnlyOn(otherFrame);
    ASSERT_TRUE(outside) << "the other program at " << describe(otherFrame).toStdString()
                         << " lies under the program's windows";
    const QStringList madeBefore = allWindowsOf(app.process.processId());
    windowManager.pause();
    holdKey(QStringLiteral("numbersign"));
    // The program is showing the picker once its window names the panel as the window it belongs to:
    // Qt writes that just before it asks for the window to be shown, a request the stopped window
    // manager holds.
    const bool showing = waitFor(
        [&] {
            for (const QString& id : allWindowsOf(app.process.processId()))
                if (!madeBefore.contains(id) && isPickerFrame(geometry(id))) {
                    QProcess xprop;
                    xprop.start(
                        QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_TRANSIENT_FOR")});
                    xprop.waitForFinished(5000);
                    if (xprop.readAllStandardOutput().contains("window id"))
                        return true;
                }
            return false;
        },
        "the picker's window asked to be shown");
    // xdotool waits for the X server to have taken the click before it returns.
    click(*outside);
    windowManager.resume();
    ASSERT_TRUE(showing);
    EXPECT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding"));
    EXPECT_FALSE(pickerOpen());
    EXPECT_TRUE(waitFor(
        [&] { return otherWindows.contains(xdotool({"getwindowfocus"})); }, "the other program holding the keyboard"));
}

TEST_F(HeaderAppTest, UnderAWindowManagerAClickOnAnotherProgramWithTheHelpOpenHidesThePanel)
{
    setAccessibilityEnabled(false);
    ASSERT_TRUE(waitFor([] { return accessibilityEnabled().contains("false"); }, "accessibility switched off"));
    startWindowManager();
    startApp();
    dismissOnboarding();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QStringList otherWindows = windowsOf(other.process.processId());
    ASSERT_FALSE(otherWindows.isEmpty());
    const QRect otherFrame = geometry(otherWindows.front());

    showPanel();
    click(leadingIcon());
    ASSERT_TRUE(
        waitFor([&] { return findColour(screen(), QRect(panel->x(), dot.y(), 420, 260), allowGround).has_value(); },
            "the help opening"));
    const std::optional<QPoint> outside = pointOnlyOn(otherFrame);
    ASSERT_TRUE(outside) << "the other program at " << describe(otherFrame).toStdString()
                         << " lies under the program's windows";
    click(*outside);
    EXPECT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding"))
        << "clicked at " << outside->x() << "," << outside->y() << " on the other program at "
        << describe(otherFrame).toStdString();
    EXPECT_TRUE(otherWindows.contains(xdotool({"getactivewindow"}))) << "the other program has the keyboard";
}

TEST_F(HeaderAppTest, AllowAccessibilityTurnsTheSwitchOnAndTheNoticeGoes)
{
    setAccessibilityEnabled(false);
    ASSERT_TRUE(waitFor([] { return accessibilityEnabled().contains("false"); }, "accessibility switched off"));
    startApp();
    showPanel();
    const QRect icon(leadingIcon() - QPoint(9, 9), QSize(18, 18));
    const QImage warning = screen().copy(icon);
    click(leadingIcon());
    std::optional<QPoint> allow;
    ASSERT_TRUE(waitFor(
        [&] {
            allow = findColour(screen(), QRect(panel->x(), dot.y(), 420, 260), allowGround);
            return allow.has_value();
        },
        "the help with its Allow Accessibility button"));
    keepScreenshot(QStringLiteral("help-xvfb.png"));
    click(*allow + QPoint(8, 4));
    EXPECT_TRUE(waitFor([] { return accessibilityEnabled().contains("true"); }, "gdbus reading IsEnabled true"));
    // The stage is cleared for the onboarding window, which carries the grant from here.
    EXPECT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding"));
    EXPECT_TRUE(waitFor(
        [] {
            return !xdotool({"search", "--onlyvisible", "--name", "^Welcome to Gloamer$"}).isEmpty();
        },
        "the onboarding window"));
    // It comes to the front again when it reaches "You're all set", which would cover the header: it
    // is sent away with Escape before the panel is looked at again.
    sendOnboardingAway();
    // The notice is gone: the panel opens again with the magnifier where the warning was.
    showPanel();
    EXPECT_TRUE(waitFor([&] { return screen().copy(icon) != warning; }, "the warning gone"));
}

// With another program in front and a window manager that hands the keyboard on when one of the
// program's windows goes, closing the picker with Escape leaves the panel on screen with the keyboard.
TEST_F(HeaderAppTest, UnderAWindowManagerEscapeInThePickerKeepsThePanelAndTheKeyboard)
{
    // A late key release would let the server repeat Escape into the panel once the picker is gone.
    setKeyAutoRepeat(false);
    startWindowManager();
    startApp();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    // The race it lost came out differently from one try to the next: a few tries.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        showPanel();
        ASSERT_TRUE(waitFor([&] { return windowsOf(app.process.processId()).contains(xdotool({"getwindowfocus"})); },
            "the panel holding the keyboard"));
        holdKey(QStringLiteral("numbersign"));
        ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening on #"));
        ASSERT_TRUE(
            waitFor([&] { return xdotool({"getwindowfocus"}) != panelWindow(); }, "the picker taking the keyboard"));
        pauseFor(600);
        holdKey(QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return !pickerOpen(); }, "the picker closing"));
        expectTheKeyboardInThePanel();
        if (HasFailure())
            return;
        hidePanel();
    }
}

// The same for the New Folder alert, whether it creates the folder or is cancelled.
TEST_F(HeaderAppTest, UnderAWindowManagerTheNewFolderAlertGivesThePanelTheKeyboardBack)
{
    // The closing key is let go by a second xdotool, which a loaded machine may start so late that the
    // server repeats the key, and the repeats reach the panel, which has the keyboard by then: a
    // repeated Escape hides it, as it would for a person holding Escape down.
    setKeyAutoRepeat(false);
    startWindowManager();
    startApp();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QStringList alertWindow{"search", "--onlyvisible", "--name", "^New Folder$"};
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "Create" : "Cancel");
        showPanel();
        ASSERT_TRUE(waitFor([&] { return windowsOf(app.process.processId()).contains(xdotool({"getwindowfocus"})); },
            "the panel holding the keyboard"));
        const std::optional<QPoint> add = addButton();
        ASSERT_TRUE(add) << "the new-folder button on the screen";
        clickAt(*add);
        ASSERT_TRUE(waitFor([&] { return !xdotool(alertWindow).isEmpty(); }, "the New Folder alert", 10000));
        pauseFor(300);
        typeHeld(create ? QStringLiteral("errands") : QStringLiteral("zz"));
        holdKey(create ? QStringLiteral("Return") : QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return xdotool(alertWindow).isEmpty(); }, "the alert closing"));
        if (create)
            EXPECT_TRUE(waitFor([&] { return readArray(QStringLiteral("folders.json")).size() == 2; },
                "the new folder in folders.json"));
        expectTheKeyboardInThePanel();
        if (HasFailure())
            return;
        hidePanel();
    }
}

// On a loaded machine the window manager answers late. When the alert closes it passes the keyboard
// on by its own rules, never to the panel, and only then hears the panel ask for it: the panel keeps
// the keyboard all the same, after Create, Escape and Cancel. The window manager is stopped while the
// alert closes and goes on a while later, which is that order every time.
TEST_F(HeaderAppTest, UnderAWindowManagerAnsweringLateTheNewFolderAlertLeavesThePanelTheKeyboard)
{
    // Repeats of a closing key held too long would reach the panel (see above).
    setKeyAutoRepeat(false);
    startWindowManager();
    startApp();
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QStringList alertWindow{"search", "--onlyvisible", "--name", "^New Folder$"};
    struct Close {
        const char* name;
        const char* typed;
        QStringList keys;
        qsizetype folders;
    };
    const Close closes[] = {
        {"Create", "errands", {"Return"}, 2},
        {"Escape", "zz", {"Escape"}, 2},
        // From the name field to the Cancel button, which Space presses.
        {"Cancel", "yy", {"Tab", "Tab", "space"}, 2},
    };
    for (const Close& close : closes) {
        SCOPED_TRACE(close.name);
        showPanel();
        ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
        const std::optional<QPoint> add = addButton();
        ASSERT_TRUE(add) << "the new-folder button on the screen";
        clickAt(*add);
        ASSERT_TRUE(waitFor([&] { return !xdotool(alertWindow).isEmpty(); }, "the New Folder alert", 10000));
        ASSERT_TRUE(waitFor(
            [&] {
                return !panelHoldsTheKeyboard()
                    && windowsOf(app.process.processId()).contains(xdotool({"getwindowfocus"}));
            },
            "the alert holding the keyboard"));
        typeHeld(QString::fromLatin1(close.typed));
        const QStringList keys = close.keys;
        for (qsizetype i = 0; i + 1 < keys.size(); ++i)
            holdKey(keys[i]);
        windowManager.pause();
        holdKey(keys.back());
        const bool closed = waitFor([&] { return xdotool(alertWindow).isEmpty(); }, "the alert closing", 15000);
        // Far longer than the program waits for the keyboard to come back from the window manager.
        pauseFor(800);
        windowManager.resume();
        ASSERT_TRUE(closed);
        EXPECT_TRUE(waitFor([&] { return readArray(QStringLiteral("folders.json")).size() == close.folders; },
            "the folders in folders.json"));
        expectTheKeyboardInThePanel();
        if (HasFailure())
            return;
        hidePanel();
    }
}

// Popups over the panel, each opened and closed as a person does it, and clicks on the folder pills.
// The search field has the keyboard before; after, it has it again, and every kind of key acts on the
// search, none on a clip nobody sees selected.
class PopupKeysAppTest;
struct Popup {
    const char* name;
    void (PopupKeysAppTest::*openAndClose)();
    // The search text the keys leave: BackSpace takes the "a" typed before the popup.
    const char* searchAfter = "cb";
};

void PrintTo(const Popup& popup, std::ostream* out)
{
    *out << popup.name;
}

class PopupKeysAppTest : public HeaderAppTest, public testing::WithParamInterface<Popup> {
public:
    void newFolderClosedWithEscape()
    {
        newFolder([] { holdKey(QStringLiteral("Escape")); });
    }
    void newFolderCancelled()
    {
        newFolder([] {
            // From the name field to the Cancel button, which Space presses.
            holdKey(QStringLiteral("Tab"));
            holdKey(QStringLiteral("Tab"));
            holdKey(QStringLiteral("space"));
        });
    }
    void newFolderCreated()
    {
        newFolder([] {
            typeHeld(QStringLiteral("errands"));
            holdKey(QStringLiteral("Return"));
        });
        EXPECT_TRUE(waitFor(
            [&] { return readArray(QStringLiteral("folders.json")).size() == 2; }, "the new folder in folders.json"));
    }
    void renameFolderClosedWithEscape()
    {
        folderMenuItem(QStringList{"Down"});
        alert(QStringLiteral("Rename Folder"), [] { holdKey(QStringLiteral("Escape")); });
    }
    void deleteFolderClosedWithItsDefaultCancel()
    {
        folderMenuItem(QStringList{"Down", "Down"});
        alert(QStringLiteral("Delete Work?"), [] { holdKey(QStringLiteral("Return")); });
        EXPECT_EQ(readArray(QStringLiteral("folders.json")).size(), 1) << "the folder stays";
    }
    void newTagClosedWithEscape()
    {
        // Paste, Copy, Tags; in Tags the seeded tag, then New Tag...
        cardMenu();
        for (const char* key : {"Down", "Down", "Down", "Right", "Down", "Return"})
            holdKey(QString::fromLatin1(key));
        alert(QStringLiteral("New Tag"), [] { holdKey(QStringLiteral("Escape")); });
    }
    void cardMenuClosedWithEscape()
    {
        const qsizetype windows = windowsOf(app.process.processId()).size();
        cardMenu();
        holdKey(QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return windowsOf(app.process.processId()).size() == windows; }, "the menu closing"));
    }
    // A click on the pill of the folder shown, with the search text on screen.
    void historyPillClicked() { clickAt(historyPill()); }
    // Away to the empty folder and back, one click each.
    void folderPillThenHistoryPillClicked()
    {
        clickAtAndWaitForTheRow(dot + QPoint(12, 3), "the empty folder shown");
        clickAtAndWaitForTheRow(historyPill(), "the history shown again");
    }
    void tagPickerClosedWithEscape()
    {
        clickAt(tagButton());
        ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening"));
        pauseFor(300);
        holdKey(QStringLiteral("Escape"));
        ASSERT_TRUE(waitFor([&] { return !pickerOpen(); }, "the picker closing"));
    }

protected:
    static QStringList windowNamed(const QString& title)
    {
        return QStringList{"search", "--onlyvisible", "--name",
            QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')};
    }

    // Waits for the alert, lets it settle, closes it with `close` and waits until it is gone.
    void alert(const QString& title, const std::function<void()>& close)
    {
        const QStringList search = windowNamed(title);
        ASSERT_TRUE(waitFor([&] { return !xdotool(search).isEmpty(); }, "the alert opening", 10000));
        pauseFor(300);
        close();
        ASSERT_TRUE(waitFor([&] { return xdotool(search).isEmpty(); }, "the alert closing"));
    }

    void newFolder(const std::function<void()>& close)
    {
        const std::optional<QPoint> add = addButton();
        ASSERT_TRUE(add) << "the new-folder button on the screen";
        clickAt(*add);
        alert(QStringLiteral("New Folder"), close);
    }

    void openMenu(const QPoint& at)
    {
        const qsizetype windows = windowsOf(app.process.processId()).size();
        clickAt(at, 3);
        ASSERT_TRUE(waitFor([&] { return windowsOf(app.process.processId()).size() > windows; }, "the menu opening"));
        pauseFor(200);
    }

    void folderMenuItem(const QStringList& keys)
    {
        openMenu(dot + QPoint(12, 3));
        for (const QString& key : keys)
            holdKey(key);
        holdKey(QStringLiteral("Return"));
    }

    void cardMenu() { openMenu(firstCard()); }

    // Inside the History pill, left of the folder's: its label is wide enough whichever is active.
    QPoint historyPill() const { return dot + QPoint(-80, 3); }

    void clickAtAndWaitForTheRow(const QPoint& at, const char* what)
    {
        const QRect row(panel->x(), firstCard().y() - 80, panel->width() / 2, 160);
        const QImage before = screen().copy(row);
        clickAt(at);
        ASSERT_TRUE(waitFor([&] { return screen().copy(row) != before; }, what));
    }
};

TEST_P(PopupKeysAppTest, AfterThePopupClosesEveryKeyActsOnTheSearchNotOnAClip)
{
    startWithClipsOverAnotherProgram();
    showPanel();
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
    const QImage empty = searchField();
    typeHeld(QStringLiteral("a"));
    ASSERT_TRUE(waitFor([&] { return searchField() != empty; }, "the letter in the search field"));
    (this->*GetParam().openAndClose)();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard again"));
    expectEveryKindOfKeyInTheSearchField(QString::fromLatin1(GetParam().searchAfter));
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupKeysAppTest,
    testing::Values(Popup{"NewFolderEscape", &PopupKeysAppTest::newFolderClosedWithEscape},
        Popup{"NewFolderCancel", &PopupKeysAppTest::newFolderCancelled},
        // The new folder opens, empty, and the search field keeps the keyboard.
        Popup{"NewFolderCreate", &PopupKeysAppTest::newFolderCreated},
        Popup{"RenameFolderEscape", &PopupKeysAppTest::renameFolderClosedWithEscape},
        Popup{"DeleteFolderReturn", &PopupKeysAppTest::deleteFolderClosedWithItsDefaultCancel},
        Popup{"NewTagEscape", &PopupKeysAppTest::newTagClosedWithEscape},
        Popup{"CardMenuEscape", &PopupKeysAppTest::cardMenuClosedWithEscape},
        Popup{"TagPickerEscape", &PopupKeysAppTest::tagPickerClosedWithEscape},
        Popup{"HistoryPillClick", &PopupKeysAppTest::historyPillClicked},
        Popup{"FolderPillThenHistoryPillClick", &PopupKeysAppTest::folderPillThenHistoryPillClicked}),
    [](const testing::TestParamInfo<Popup>& info) { return std::string(info.param.name); });

// The hot key twice while an alert is open over the panel: the first hides the panel and cancels the
// alert with it, the second brings back a panel that takes every kind of key.
TEST_F(HeaderAppTest, UnderAWindowManagerTheHotKeyTwiceOverAnOpenAlertGivesAUsablePanel)
{
    startWithClipsOverAnotherProgram();
    const QStringList alertWindow{"search", "--onlyvisible", "--name", "^New Folder$"};
    showPanel();
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
    const std::optional<QPoint> add = addButton();
    ASSERT_TRUE(add) << "the new-folder button on the screen";
    clickAt(*add);
    ASSERT_TRUE(waitFor([&] { return !xdotool(alertWindow).isEmpty(); }, "the New Folder alert", 10000));
    pauseFor(300);
    typeHeld(QStringLiteral("errands"));
    holdKey(QStringLiteral("super+d"));
    ASSERT_TRUE(waitFor([&] { return !panelFrame().has_value(); }, "the panel hiding"));
    EXPECT_TRUE(waitFor([&] { return xdotool(alertWindow).isEmpty(); }, "the alert going with the panel"));
    showPanel();
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard again"));
    // The panel opens on the card row; a letter takes the keyboard to the search field.
    const QImage empty = searchField();
    typeHeld(QStringLiteral("a"));
    ASSERT_TRUE(waitFor([&] { return searchField() != empty; }, "the letter in the search field"));
    expectEveryKindOfKeyInTheSearchField();
    EXPECT_EQ(readArray(QStringLiteral("folders.json")).size(), 1) << "the cancelled alert made no folder";
}

// The picker opened by no key or click of the person's (a reader's action on the tag button), after an
// alert gave the panel its keyboard back: nothing the person did since asks for the keyboard to stay
// where it is, and the picker takes it.
TEST_F(HeaderAppTest, UnderAWindowManagerThePickerOpenedByAReaderAfterAnAlertTakesTheKeyboard)
{
    startWithClipsOverAnotherProgram();
    AccessibleApp reader(app.process.processId());
    const QStringList alertWindow{"search", "--onlyvisible", "--name", "^New Folder$"};
    showPanel();
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
    const std::optional<QPoint> add = addButton();
    ASSERT_TRUE(add) << "the new-folder button on the screen";
    clickAt(*add);
    ASSERT_TRUE(waitFor([&] { return !xdotool(alertWindow).isEmpty(); }, "the New Folder alert", 10000));
    pauseFor(300);
    holdKey(QStringLiteral("Escape"));
    ASSERT_TRUE(waitFor([&] { return xdotool(alertWindow).isEmpty(); }, "the alert closing"));
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard again"));

    std::optional<AccessibleNode> button;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!reader.found())
                return false;
            button = findNode(reader.showingIn(QStringLiteral("Gloamer")), QStringLiteral("push button"),
                QStringLiteral("Filter by tags"));
            return button.has_value();
        },
        "the tag button on the reader's bus", 15000))
        << describeTree(reader.showing()).toStdString();
    ASSERT_TRUE(AccessibleApp::press(*button));
    ASSERT_TRUE(waitFor([&] { return pickerOpen(); }, "the tag picker opening"));
    EXPECT_TRUE(waitFor(
        [&] {
            const QString focus = xdotool({"getwindowfocus"});
            return focus != panelWindow() && windowsOf(app.process.processId()).contains(focus);
        },
        "the picker taking the keyboard"))
        << "the keyboard is with " << xdotool({"getwindowname", xdotool({"getwindowfocus"})}).toStdString();
}

} // namespace
} // namespace gloamer::test
