// The island and Fill All of the real program on the X display, over the Qt form client: values are
// seeded into the program's store for the form's own field signatures before it starts, then the
// island is driven by keys, pointer and the magic-paste chord, and Fill All by its chord and keys.
#include "AccessibleTree.h"
#include "CaptureHarness.h"
#include "SessionSwitches.h"
#include "OpenboxProcess.h"
#include "OrcaReader.h"
#include "SplitMonitors.h"

#include "app/AppDelegate.h"
#include "app/ClipboardModule.h"
#include "core/AppIconProvider.h"
#include "design/AppFont.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FocusedFieldSource.h"
#include "notch/FillAllController.h"
#include "notch/IslandState.h"
#include "notch/NotchSuggestionController.h"
#include "platform/FileDefaultsDomain.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveAnnouncer.h"
#include "platform/linux/LiveGlobalKeyMonitor.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveKeyboardLayouts.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "stores/StoreWriter.h"
#include "suggestions/SuggestionStore.h"
#include "support/LogCapture.h"
#include "support/NeededPrograms.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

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

QString clipboardText()
{
    return run(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
}

// The window holding the keyboard, as the X server answers.
QString focusedWindow()
{
    return xdotool({"getwindowfocus"});
}

qint64 pidOfWindow(const QString& window)
{
    return xdotool({"getwindowpid", window}).toLongLong();
}

struct Shown {
    QString id;
    QRect frame;
};

// Sends a client message of `type` about `window` to `to`, with two data words.
void sendClientMessage(Window to, const QString& window, const char* type, long first, long second, long mask)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window.toULong());
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, to ? to : event.xclient.window, False, mask, &event);
    XFlush(display);
}

// Asks a window to close, as a window manager's close button does.
void askToClose(const QString& window)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    sendClientMessage(0, window, "WM_PROTOCOLS", long(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime,
        NoEventMask);
}

// Asks the window manager to close a window, as a pager or a task bar does.
void askWindowManagerToClose(const QString& window)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    sendClientMessage(DefaultRootWindow(display), window, "_NET_CLOSE_WINDOW", CurrentTime, 2,
        SubstructureRedirectMask | SubstructureNotifyMask);
}

// A window's bounding or input shape as the X server holds it.
QRegion serverShape(const QString& window, int kind)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(display, Window(window.toULong()), kind, &count, &ordering);
    QRegion shape;
    for (int i = 0; i < count; ++i)
        shape += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    if (rectangles)
        XFree(rectangles);
    return shape;
}

// The program's mapped windows with their frames.
std::vector<Shown> shownWindows(qint64 pid)
{
    std::vector<Shown> shown;
    for (const QString& id : visibleWindows(pid)) {
        QHash<QString, int> values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        const QRect frame(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
        if (frame.width() > 1 && frame.height() > 1)
            shown.push_back({id, frame});
    }
    return shown;
}

struct Dot {
    QPoint at;
    int brightness = 0;
};

// The island's page dots as the screen shows them: lit spots in the island's black between the value
// row and the hover actions (the island hangs from the top edge: no top panel on this display). The
// selected one is the brightest.
std::vector<Dot> pageDots(const QRect& island)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
    const int left = std::max(0, island.center().x() - 80);
    const int right = std::min(shot.width() - 1, island.center().x() + 80);
    constexpr int lit = 40;
    int bestRow = -1;
    int bestCount = 0;
    for (int y = island.top() + 35; y <= island.top() + 52 && y < shot.height(); ++y) {
        int count = 0;
        for (int x = left; x <= right; ++x)
            count += grey(x, y) > lit;
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    std::vector<Dot> dots;
    if (bestRow < 0)
        return dots;
    for (int x = left; x <= right; ++x) {
        if (grey(x, bestRow) <= lit)
            continue;
        const int start = x;
        int brightest = 0;
        while (x <= right && grey(x, bestRow) > lit)
            brightest = std::max(brightest, grey(x++, bestRow));
        dots.push_back({QPoint((start + x - 1) / 2, bestRow), brightest});
    }
    return dots;
}

// Which dot is drawn as selected; -1 when the dots are not all there.
int selectedDot(const QRect& island, std::size_t count)
{
    const std::vector<Dot> dots = pageDots(island);
    if (dots.size() != count)
        return -1;
    const auto brightest = std::max_element(
        dots.begin(), dots.end(), [](const Dot& a, const Dot& b) { return a.brightness < b.brightness; });
    return int(brightest - dots.begin());
}

class IslandAppFixture : public ProgramFixture {
protected:
    // Starts the form (five fields, plus `extra`), reads its fields over the accessibility bus as the
    // program will, seeds `values` (per field, in tree order, each with its use count) and starts the
    // program.
    void startWith(int extra, const std::vector<std::vector<std::pair<QString, int>>>& values)
    {
        startWith(HarnessPaths::client(), {QStringLiteral("form"), QString::number(extra)}, values);
    }
    // The same with the GTK 3 form (run by Debian's python3; three readable fields) or the Qt one.
    void startForm(bool gtk, const std::vector<std::vector<std::pair<QString, int>>>& values)
    {
        if (!gtk) {
            startWith(0, values);
            return;
        }
        GLOAMER_NEEDS_PROGRAMS("/usr/bin/python3");
        startWith(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3")}, values);
    }
    // `focusedFirst`: the label of the field the form focuses as it starts.
    void startWith(const QString& program, const QStringList& arguments,
        const std::vector<std::vector<std::pair<QString, int>>>& values,
        const QString& focusedFirst = QStringLiteral("First name:"))
    {
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip", "xwininfo");
        releaseHeldKeys();
        ASSERT_TRUE(form.start(program, arguments));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000));
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "the session accessibility bus to answer", 10000));
        scheduler = std::make_unique<LiveScheduler>();
        frontmost = std::make_unique<LiveFrontmostApplication>(*scheduler);
        accessibility = std::make_unique<LiveAccessibility>();
        chromium = std::make_unique<ChromiumAccessibility>(*accessibility);
        source = std::make_unique<FocusedFieldSource>(*accessibility, *frontmost, trust, *chromium, *scheduler);
        // A Qt client joins the accessibility bus about a second after it starts.
        ASSERT_TRUE(waitFor([&] { return focusedLabel() == focusedFirst; }, "the first field focused", 10000));
        formWindow = focusedWindow();
        const std::optional<FocusedField> focused = source->currentField();
        ASSERT_TRUE(focused);
        const FieldEnumeration fields = source->enumerateFrontmostFields();
        ASSERT_GE(fields.fields.size(), values.size());

        QDir().mkpath(dataDir());
        QFile::setPermissions(dataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            StoreWriter writer;
            SuggestionStore store(dataDir() + QStringLiteral("/suggestions.json"), writer);
            for (std::size_t i = 0; i < values.size(); ++i) {
                ASSERT_TRUE(fields.fields[i].context) << "field " << i << " was not read";
                for (const auto& [value, uses] : values[i])
                    for (int use = 0; use < uses; ++use)
                        // The island reads the focused field; Fill All walks the window.
                        store.record(values.size() == 1 ? focused->context : *fields.fields[i].context, value,
                            LearnSource::Explicit);
            }
            writer.flush();
        }
        launch(home.path() + QStringLiteral("/run"));
        // The readiness probes went through xclip; the form keeps the keyboard.
        ASSERT_EQ(focusedWindow(), formWindow);
    }

    void TearDown() override
    {
        form.stop();
        other.stop();
        ProgramFixture::TearDown();
        stopWindowManager();
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
    }

    std::optional<QString> focusedLabel()
    {
        const auto field = source->currentField();
        return field ? field->context.fieldLabel : std::nullopt;
    }

    // The island: the program's window along the top edge.
    std::optional<Shown> island() const
    {
        for (const Shown& window : shownWindows(app.process.processId()))
            if (window.frame.top() == 0 && window.frame.width() < 1512)
                return window;
        return std::nullopt;
    }
    // The Fill All panel: the program's 480-wide window.
    std::optional<Shown> fillAllPanel() const
    {
        for (const Shown& window : shownWindows(app.process.processId()))
            if (window.frame.width() == 480)
                return window;
        return std::nullopt;
    }

    void keepScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(folder + QLatin1Char('/') + name);
    }

    void pointAt(const QPoint& at)
    {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        pause(80);
    }

    void startWindowManager()
    {
        GLOAMER_NEEDS_PROGRAMS("openbox");
        ASSERT_TRUE(windowManager.start(home.path() + QStringLiteral("/wm"))) << "openbox never managed the display";
    }

    void stopWindowManager() { windowManager.stop(); }

    ClientProcess form;
    ClientProcess other;
    OpenboxProcess windowManager;
    QProcess compositor;
    QString formWindow;
    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveScheduler> scheduler;
    std::unique_ptr<LiveFrontmostApplication> frontmost;
    std::unique_ptr<LiveAccessibility> accessibility;
    std::unique_ptr<ChromiumAccessibility> chromium;
    std::unique_ptr<FocusedFieldSource> source;
};

using IslandAppTest = IslandAppFixture;

struct ClientCase {
    const char* name;
    bool gtk;
    bool windowManager;
    bool compositor = false;
};

// The same road in a Qt form, in a GTK 3 one and in the Qt form under a window manager.
class IslandClientsTest : public IslandAppFixture, public testing::WithParamInterface<ClientCase> { };

TEST_P(IslandClientsTest, TheIslandOffersTheValuesWithoutTakingTheKeyboard)
{
    const ClientCase client = GetParam();
    if (client.compositor) {
        GLOAMER_NEEDS_PROGRAMS("xcompmgr");
        compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(5000));
        Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
        const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
        ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, selection) != None; }, "xcompmgr", 10000));
    }
    if (client.windowManager) {
        startWindowManager();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    const std::vector<std::vector<std::pair<QString, int>>> values{{{"Johnson", 3}, {"Jolene", 2}, {"Jack", 1}}};
    startForm(client.gtk, values);
    if (IsSkipped() || HasFatalFailure())
        return;
    copyText(QStringLiteral("the user's copy"));
    // Into the first field again: it is empty and three values are remembered for it.
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    const Shown shown = *island();
    EXPECT_NEAR(shown.frame.center().x(), 1512 / 2, 2);
    EXPECT_TRUE(run("xwininfo", {"-id", shown.id}).contains("Override Redirect State: yes"));
    // Grown open with its three page dots, the first selected.
    EXPECT_TRUE(waitFor([&] { return selectedDot(shown.frame, 3) == 0; }, "the first of three dots selected", 10000));
    keepScreenshot(QStringLiteral("island-%1-xvfb.png").arg(client.name));
    // Under a compositing manager the window's shape leaves room for the glow around the outline, which
    // alone takes the pointer; bare, both are the outline.
    const QRegion input = serverShape(shown.id, ShapeInput);
    const QRegion bounding = serverShape(shown.id, ShapeBounding);
    EXPECT_TRUE((input - bounding).isEmpty());
    EXPECT_EQ(bounding != input, client.compositor);
    EXPECT_EQ(focusedWindow(), formWindow);

    // Hovering and a wheel step there and back act without focus.
    pointAt(shown.frame.center());
    xdotool({"click", "5"});
    pause(150);
    xdotool({"click", "4"});
    pause(150);
    keepScreenshot(QStringLiteral("island-hover-%1-xvfb.png").arg(client.name));
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_EQ(focusedLabel(), QStringLiteral("First name:"));

    // A click on the third dot selects the third value, one on the first goes back; neither takes focus.
    const std::vector<Dot> dots = pageDots(shown.frame);
    ASSERT_EQ(dots.size(), 3u);
    pointAt(dots[2].at);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return selectedDot(shown.frame, 3) == 2; }, "the third dot selected", 10000));
    keepScreenshot(QStringLiteral("island-dot-%1-xvfb.png").arg(client.name));
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_EQ(focusedLabel(), QStringLiteral("First name:"));
    pointAt(dots[0].at);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return selectedDot(shown.frame, 3) == 0; }, "the first dot selected again", 10000));
    EXPECT_EQ(focusedWindow(), formWindow);

    // Right steps to the second value; the magic-paste chord writes it and leaves the clipboard alone.
    pointAt(QPoint(20, 900));
    ASSERT_TRUE(key("Right"));
    pause(100);
    ASSERT_TRUE(key("super+shift+v"));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:first=Jolene"), 10000));
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_TRUE(waitFor([] { return clipboardText() == QStringLiteral("the user's copy"); }, "the copy back", 10000));
}

INSTANTIATE_TEST_SUITE_P(Clients, IslandClientsTest,
    testing::Values(ClientCase{"qt", false, false}, ClientCase{"gtk3", true, false}, ClientCase{"openbox", false, true},
        ClientCase{"xcompmgr", false, false, true}),
    [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

TEST_F(IslandAppTest, TypingPastEveryValueParksTheIslandAndErasingBringsItBack)
{
    startWith(0, {{{"Johnson", 3}, {"Jolene", 2}, {"Jack", 1}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    ASSERT_TRUE(key("x"));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:first=x"), 10000));
    EXPECT_TRUE(waitFor([&] { return !island().has_value(); }, "the island parked", 10000));
    ASSERT_TRUE(key("BackSpace"));
    EXPECT_TRUE(waitFor([&] { return island().has_value(); }, "the island back", 10000));
    EXPECT_EQ(focusedWindow(), formWindow);
}

// The island as a screen reader reads it: a window that says it is one and what it is, holding the value
// on offer and the keys that fill it as text.
TEST_F(IslandAppTest, AReaderIsToldTheValueOnOfferAndTheKeysThatFillIt)
{
    startWith(0, {{{"Johnson", 3}, {"Jolene", 2}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    std::vector<AccessibleNode> nodes;
    EXPECT_TRUE(waitFor(
        [&] {
            nodes = reader.showingIn(QStringLiteral("Gloamer suggestion"));
            return bool(findNode(nodes, QString(), QStringLiteral("Johnson")));
        },
        "the value on offer on the reader's bus", 10000))
        << describeTree(reader.showing()).toStdString();
    const std::vector<AccessibleNode> all = reader.showing();
    EXPECT_EQ(readerFaults(all).join(u'\n').toStdString(), std::string()) << describeTree(all).toStdString();
    ASSERT_FALSE(nodes.empty()) << describeTree(all).toStdString();
    EXPECT_EQ(nodes.front().role, QStringLiteral("frame"));
    const auto value = findNode(nodes, QString(), QStringLiteral("Johnson"));
    ASSERT_TRUE(value) << describeTree(nodes).toStdString();
    EXPECT_EQ(value->description, QStringLiteral("Value 1 of 2"));
    const auto keys = findNode(nodes, value->role, QStringLiteral("Super"), true);
    ASSERT_TRUE(keys) << describeTree(nodes).toStdString();
    EXPECT_TRUE(keys->name.endsWith(QLatin1String("V"))) << keys->name.toStdString();
    // A step to the next value is read there too.
    ASSERT_TRUE(key("Right"));
    EXPECT_TRUE(waitFor(
        [&] {
            return bool(
                findNode(reader.showingIn(QStringLiteral("Gloamer suggestion")), QString(), QStringLiteral("Jolene")));
        },
        "the next value on the reader's bus"))
        << describeTree(reader.showing()).toStdString();
    EXPECT_EQ(focusedWindow(), formWindow);
}

// The island never takes the keyboard, so a screen reader following the focus never reads it: Orca,
// running beside the program, speaks each value an arrow key steps to, with its place among the values,
// and the keyboard stays in the form.
TEST_F(IslandAppTest, OrcaSpeaksTheValueEachArrowKeyStepsTo)
{
    GLOAMER_NEEDS_PROGRAMS(OrcaReader::python, "orca", "speech-dispatcher", OrcaReader::speechModule);
    OrcaReader orca;
    ASSERT_TRUE(orca.start());
    startWith(0, {{{"Bristol", 3}, {"Bath", 2}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    const QRect frame = island()->frame;
    ASSERT_TRUE(waitFor([&] { return selectedDot(frame, 2) == 0; }, "the first of two dots selected", 10000));

    ASSERT_TRUE(key("Right"));
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Value 2 of 2"), QStringLiteral("Bath")}));
    ASSERT_TRUE(key("Left"));
    EXPECT_TRUE(orca.waitForSpeech({QStringLiteral("Value 1 of 2"), QStringLiteral("Bristol")}));
    EXPECT_EQ(focusedWindow(), formWindow);
}

struct HeldChordCase {
    const char* name;
    bool gtk;
    bool island; // the island shows for the field when the chord comes
    int holdMs = 300; // how long V stays down
};

// The magic-paste chord held as people hold it, a third of a second, or long, a few seconds: while its
// key is down, its grab holds the keyboard and any key sent goes back to the program. The value goes
// into the field once the chord is let go, however long it was held, the user's copy is back on the
// clipboard, and the keyboard is the field's again, no key left down.
class MagicChordHeld : public IslandAppFixture, public testing::WithParamInterface<HeldChordCase> { };

TEST_P(MagicChordHeld, TheValueIsTypedOnceTheChordIsLetGo)
{
    const HeldChordCase client = GetParam();
    const std::vector<std::vector<std::pair<QString, int>>> values{{{"Johnson", 1}}};
    startForm(client.gtk, values);
    if (IsSkipped() || HasFatalFailure())
        return;
    if (client.island) {
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(key("shift+Tab"));
        ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    }
    copyText(QStringLiteral("the user's copy"));
    form.lines.clear();
    std::thread chord = holdChord({XK_Super_L, XK_Shift_L, XK_v}, client.holdMs);
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:first=Johnson"), 10000 + client.holdMs))
        << form.lines.join(u'|').toStdString();
    chord.join();
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_TRUE(waitFor([] { return clipboardText() == QStringLiteral("the user's copy"); }, "the copy back", 10000));
    const std::pair<const char*, const char*> edits[] = {
        {"BackSpace", "Johnso"}, {"Left", "Johnso"}, {"x", "Johnsxo"}, {"Delete", "Johnsx"}};
    for (const auto& [keyName, value] : edits) {
        ASSERT_TRUE(key(QString::fromLatin1(keyName)));
        if (QString::fromLatin1(keyName) != u"Left") {
            EXPECT_TRUE(form.waitForLine(QStringLiteral("field:first=") + QString::fromLatin1(value), 10000))
                << keyName << ": " << form.lines.join(u'|').toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, MagicChordHeld,
    testing::Values(HeldChordCase{"gtk3", true, false}, HeldChordCase{"gtk3_island", true, true},
        HeldChordCase{"qt", false, false}, HeldChordCase{"gtk3_held_1300ms", true, false, 1300},
        HeldChordCase{"gtk3_island_held_3s", true, true, 3000}, HeldChordCase{"qt_held_1300ms", false, false, 1300},
        HeldChordCase{"qt_held_3s", false, false, 3000}),
    [](const testing::TestParamInfo<HeldChordCase>& info) { return std::string(info.param.name); });

// Closing the window the island serves sends the keyboard back to the desktop with no word on the
// accessibility bus: the island goes with the window, its closing animation done within a second, on a
// bare display and under a window manager.
class IslandServedWindowClosing : public IslandAppFixture, public testing::WithParamInterface<bool> { };

TEST_P(IslandServedWindowClosing, TheIslandGoesWithTheWindow)
{
    if (GetParam()) {
        startWindowManager();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    startWith(0, {{{"Johnson", 3}, {"Jolene", 2}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
    const QRect frame = island()->frame;
    ASSERT_TRUE(waitFor([&] { return selectedDot(frame, 2) == 0; }, "the island grown open", 10000));

    QElapsedTimer sinceClose;
    sinceClose.start();
    askToClose(formWindow);
    ASSERT_TRUE(form.process.waitForFinished(5000)) << "the form did not close";
    EXPECT_TRUE(waitFor([&] { return !island().has_value(); }, "the island gone", 3000));
    EXPECT_LT(sinceClose.elapsed(), 1000);
    // And it stays away.
    pause(500);
    EXPECT_FALSE(island().has_value());
}

INSTANTIATE_TEST_SUITE_P(Desktops, IslandServedWindowClosing, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "openbox" : "bare"); });

// The last window of the desktop closing, as the window manager closes it or as its process ends: the
// keyboard falls to the bare desktop and the window manager may leave its active-window property naming
// the closed window, whose id the next form often gets again. Across three forms, a value typed into
// the first is offered in the next one's e-mail field, goes with that form, and is offered again in the
// form after it.
enum class Closing { windowManager, processEnd };

class IslandAcrossClosedForms : public IslandAppFixture, public testing::WithParamInterface<Closing> {
protected:
    // The GTK 3 form, its e-mail field focused from the start; its window, as the X server names it.
    QString openForm()
    {
        form.stop();
        form.lines.clear();
        [&] {
            ASSERT_TRUE(form.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("3"),
                    QStringLiteral("0"), QStringLiteral("email")}));
            ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000));
        }();
        return focusedWindow();
    }

    void close(const QString& window, Closing how)
    {
        if (how == Closing::processEnd)
            form.process.kill();
        else
            askWindowManagerToClose(window);
        ASSERT_TRUE(form.process.waitForFinished(5000)) << "the form did not close";
    }

    bool learned(const QString& value) const
    {
        QFile file(dataDir() + QStringLiteral("/suggestions.json"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(value.toUtf8());
    }

    // The island offers the value in the field focused as the form opened, with no other focus change
    // to prompt a read.
    void expectOffered(const char* which)
    {
        EXPECT_TRUE(waitFor([&] { return island().has_value(); }, which, 8000));
    }

    void expectGoneWith(const QString& window, Closing how)
    {
        QElapsedTimer sinceClose;
        sinceClose.start();
        close(window, how);
        EXPECT_TRUE(waitFor([&] { return !island().has_value(); }, "the island gone with its window", 3000));
        EXPECT_LT(sinceClose.elapsed(), 1500);
        // And it stays away.
        pause(1000);
        EXPECT_FALSE(island().has_value());
    }
};

TEST_P(IslandAcrossClosedForms, TheIslandGoesWithTheLastWindowAndComesBackInTheNextForm)
{
    GLOAMER_NEEDS_PROGRAMS("/usr/bin/python3");
    startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    launch(home.path() + QStringLiteral("/run"));
    if (HasFatalFailure())
        return;

    const QString first = openForm();
    if (HasFatalFailure())
        return;
    xdotool({"type", "--delay", "30", "ada@example.org"});
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=ada@example.org"), 5000));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(waitFor([&] { return learned(QStringLiteral("ada@example.org")); }, "the typed value learned", 8000));
    close(first, GetParam());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == 0; }, "the keyboard on the desktop", 5000));

    const QString second = openForm();
    if (HasFatalFailure())
        return;
    expectOffered("the island in the second form");
    expectGoneWith(second, GetParam());

    const QString third = openForm();
    if (HasFatalFailure())
        return;
    expectOffered("the island in the third form");
    // With one value the island offers no arrows and takes no key: typing and erasing reach the form,
    // the island stays, and it goes with this window too.
    ASSERT_TRUE(key("x"));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email=x"), 5000));
    ASSERT_TRUE(key("BackSpace"));
    ASSERT_TRUE(form.waitForLine(QStringLiteral("field:email="), 5000));
    EXPECT_TRUE(island().has_value());
    expectGoneWith(third, GetParam());
    // Whether the case this is about came up: the next form under the closed one's id.
    RecordProperty("reusedWindowIds", int(second == first) + int(third == second));
}

INSTANTIATE_TEST_SUITE_P(Closings, IslandAcrossClosedForms, testing::Values(Closing::windowManager, Closing::processEnd),
    [](const testing::TestParamInfo<Closing>& info) {
        return std::string(info.param == Closing::windowManager ? "netCloseWindow" : "processEnd");
    });

// The program's own objects in this process over the live display, accessibility bus and key monitor,
// so that a test can open the log's verbose gate, which the real program keeps closed.
class IslandInProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        GLOAMER_NEEDS_PROGRAMS("xdotool");
        releaseHeldKeys();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(form.start(HarnessPaths::client(), {QStringLiteral("form"), QStringLiteral("0")}));
        ASSERT_TRUE(form.waitForLine(QStringLiteral("ready"), 15000));
        delegate = std::make_unique<AppDelegate>(AppEnvironment{
            .dataDirectory = dir.path(),
            .testRun = true,
            .platform =
                Platform{
                    .scheduler = scheduler,
                    .notifications = notifications,
                    .defaults = defaults,
                    .hotKeys = hotKeys,
                    .windows = windows,
                    .screens = &screens,
                    .frontmost = &frontmost,
                    .pasteboard = &pasteboard,
                    .keys = &keys,
                    .accessibilityTrust = &trust,
                    .keyboardLayouts = &keyboardLayouts,
                    .announcer = &announcer,
                    .accessibility = &accessibility,
                    .keyMonitor = &keyMonitor,
                    .clipboardReader = &clipboardReader,
                },
            .appIcons = appIcons,
            .fonts = fonts,
            .isAppInstalled = [](const QString&) { return true; },
            .desktopDirectory = dir.filePath(QStringLiteral("Desktop")),
            .temporaryDirectory = dir.filePath(QStringLiteral("tmp")),
        });
        delegate->launch();
        module = delegate->clipboardModule();
        ASSERT_TRUE(module);
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted() && module->fields(); }, "the accessibility bus", 10000));
        ASSERT_TRUE(waitFor(
            [&] {
                const auto field = module->fields()->currentField();
                return field && field->context.fieldLabel == QStringLiteral("First name:");
            },
            "the first field focused", 10000));
    }

    void TearDown() override
    {
        DebugLog::shared().setVerboseGate(&DebugLog::standardGate);
        delegate.reset();
        form.stop();
    }

    // Remembers the values for the focused field.
    void seed(const std::vector<std::pair<QString, int>>& values)
    {
        const auto field = module->fields()->currentField();
        ASSERT_TRUE(field);
        for (const auto& [value, uses] : values)
            for (int use = 0; use < uses; ++use)
                delegate->suggestionStore().record(field->context, value, LearnSource::Explicit);
    }

    QTemporaryDir dir;
    ClientProcess form;
    LiveScheduler scheduler;
    NotificationCenter notifications;
    FileDefaultsDomain defaults{dir.filePath(QStringLiteral("defaults"))};
    AppIconProvider appIcons{nullptr, true};
    FontLibrary fonts{[] { return AppFont::registerDirectory(QStringLiteral(GLOAMER_STAGED_FONTS_DIR)); }};
    LiveScreens screens;
    LiveWindowPresenter windows{screens};
    LiveHotKeyRegistrar hotKeys;
    LiveFrontmostApplication frontmost{scheduler};
    LivePasteboard pasteboard;
    LiveKeySender keys;
    LiveAccessibilityTrust trust;
    LiveKeyboardLayouts keyboardLayouts;
    LiveAnnouncer announcer;
    LiveAccessibility accessibility;
    LiveGlobalKeyMonitor keyMonitor;
    LiveClipboardReader clipboardReader;
    std::unique_ptr<AppDelegate> delegate;
    ClipboardModule* module = nullptr;
};

// The island watches every key typed into the field; none of them, nor what the field holds, may reach
// the log, even with the verbose gate open.
TEST_F(IslandInProcessTest, TypingWithTheLogGateOpenLeavesNoCharacterOrKeyInTheLog)
{
    seed({{"Qvist", 3}, {"Qvarn", 2}, {"Quill", 1}});
    DebugLog::shared().setVerboseGate([] { return true; });
    const LogCapture log;
    NotchSuggestionController& island = *module->island();
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("shift+Tab"));
    ASSERT_TRUE(waitFor([&] { return island.isVisible() && island.state().arrowsLive(); }, "the island", 10000));
    ASSERT_TRUE(key("Right"));
    EXPECT_TRUE(waitFor([&] { return island.state().index() == 1; }, "the second value", 10000));
    // Typing lets the arrows go and narrows the values to what the field holds; a letter no value has
    // parks the island, erasing brings it back.
    xdotool({"type", "--delay", "40", "Qv"});
    EXPECT_TRUE(waitFor([&] { return island.state().typed() == QStringLiteral("Qv"); }, "the values narrowed", 10000));
    xdotool({"type", "z"});
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:first=Qvz"), 10000));
    EXPECT_TRUE(waitFor([&] { return island.isParked(); }, "the island parked", 10000));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(key("BackSpace"));
    EXPECT_TRUE(waitFor([&] { return island.isVisible() && island.state().arrowsLive(); }, "the arrows back", 10000));

    const QStringList messages = log.messages();
    EXPECT_TRUE(messages.filter(QStringLiteral("typing read len=")).size() >= 2) << "the gate let the watching through";
    for (const QString& message : messages) {
        for (const char* typed : {"Qv", "vz", "Qvist", "Qvarn", "Quill"})
            EXPECT_FALSE(message.contains(QLatin1String(typed))) << message.toStdString();
        for (const char* word : {"keycode", "key code", "keysym", "scancode"})
            EXPECT_FALSE(message.contains(QLatin1String(word), Qt::CaseInsensitive)) << message.toStdString();
    }
}

// A result that needs reading stays until the user presses a key, also when the fill's own keys are
// still on their way to the key monitor as it shows.
TEST_F(IslandInProcessTest, AFillResultThatNeedsReadingStaysUntilTheUserPressesAKey)
{
    seed({{"Ada", 1}});
    FillAllController& fillAll = *module->fillAll();
    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAll.isShown() && fillAll.state().phase == FillAllPhase::preview; },
        "the preview", 10000));
    // As a fill goes: the form gets the keyboard back, the filler selects and pastes, and the row's
    // value was not taken.
    fillAll.beginFilling();
    ASSERT_TRUE(waitFor([&] { return !QGuiApplication::focusWindow(); }, "the form holding the keyboard", 10000));
    ASSERT_EQ(keys.send(SyntheticChord::selectAll()), KeySendResult::Sent);
    ASSERT_EQ(keys.send(SyntheticChord::paste()), KeySendResult::Sent);
    fillAll.showResult({{0, FillRowOutcome::ValueNotTaken}}, FillReport{{FillRowOutcome::ValueNotTaken}, std::nullopt});
    ASSERT_TRUE(FillAllController::resultNeedsReading(FillReport{{FillRowOutcome::ValueNotTaken}, std::nullopt}));
    pause(1500);
    EXPECT_TRUE(fillAll.isShown());
    EXPECT_EQ(fillAll.state().phase, FillAllPhase::result);

    ASSERT_TRUE(key("x"));
    EXPECT_TRUE(waitFor([&] { return !fillAll.isShown(); }, "the result closed by the key", 10000));
}

// Two monitors side by side, the form on one and the pointer resting on the other: the island, the
// Fill All preview and the clipboard panel open on the form's monitor, the one the user types on.
TEST_F(IslandAppTest, TheIslandFillAllAndThePanelOpenOnTheMonitorOfTheForm)
{
    GLOAMER_NEEDS_PROGRAMS("xrandr");
    SplitMonitors monitors;
    std::string why;
    if (!monitors.split(&why))
        GTEST_SKIP() << why;
    const int half = monitors.half();
    startForm(true, {{{"Ada", 2}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto monitorOf = [half](const QRect& frame) { return frame.center().x() < half ? "left" : "right"; };
    for (const char* formSide : {"right", "left"}) {
        SCOPED_TRACE(formSide);
        const bool right = QLatin1String(formSide) == QLatin1String("right");
        xdotool({"windowmove", "--sync", formWindow, QString::number(right ? half + 100 : 100), "200"});
        pointAt(QPoint(right ? half / 2 : half + half / 2, 700));
        // Without a window manager nothing hands the keyboard back once the panel has closed.
        xdotool({"windowfocus", "--sync", formWindow});
        ASSERT_TRUE(waitFor([&] { return focusedWindow() == formWindow; }, "the form holding the keyboard", 10000));

        // Into the first field again: the island offers its value.
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(key("shift+Tab"));
        ASSERT_TRUE(waitFor([&] { return island().has_value(); }, "the island", 10000));
        EXPECT_STREQ(monitorOf(island()->frame), formSide);
        keepScreenshot(QStringLiteral("monitors-island-form-%1-xvfb.png").arg(formSide));

        ASSERT_TRUE(key("super+shift+d"));
        ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
        EXPECT_STREQ(monitorOf(fillAllPanel()->frame), formSide);
        keepScreenshot(QStringLiteral("monitors-fill-all-form-%1-xvfb.png").arg(formSide));
        ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == app.process.processId(); },
            "the preview holding the keyboard", 10000));
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the preview closed", 10000));
        ASSERT_TRUE(waitFor([&] { return focusedWindow() == formWindow; }, "the keyboard back in the form", 10000));

        // The clipboard panel: the strip along the bottom of one monitor.
        const auto panel = [&]() -> std::optional<Shown> {
            for (const Shown& window : shownWindows(app.process.processId()))
                if (window.frame.width() == half - 24)
                    return window;
            return std::nullopt;
        };
        ASSERT_TRUE(key("super+d"));
        ASSERT_TRUE(waitFor([&] { return panel().has_value(); }, "the panel", 10000));
        EXPECT_STREQ(monitorOf(panel()->frame), formSide);
        keepScreenshot(QStringLiteral("monitors-panel-form-%1-xvfb.png").arg(formSide));
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(waitFor([&] { return !panel().has_value(); }, "the panel closed", 10000));
    }
}

using FillAllAppTest = IslandAppFixture;

// Ten fields with a value each: Down, Space and Return leave out the second and fill the other nine.
TEST_F(FillAllAppTest, TheChordPreviewsAndFillsNineOfTenFields)
{
    const QStringList values{
        "Ada", "ada@example.org", "London", "United Kingdom", "4420794600", "one", "two", "three", "four", "five"};
    std::vector<std::vector<std::pair<QString, int>>> seeded;
    for (const QString& value : values)
        seeded.push_back({{value, 1}});
    startWith(5, seeded);
    if (IsSkipped() || HasFatalFailure())
        return;
    copyText(QStringLiteral("the user's copy"));
    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == app.process.processId(); },
        "the preview holding the keyboard", 10000));
    keepScreenshot(QStringLiteral("fill-all-preview-xvfb.png"));
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("space"));
    form.lines.clear();
    ASSERT_TRUE(key("Return"));
    const QStringList names{
        "first", "email", "city", "country", "phone", "extra1", "extra2", "extra3", "extra4", "extra5"};
    for (int i = 0; i < names.size(); ++i) {
        if (i == 1)
            continue;
        EXPECT_TRUE(form.waitForLine(QStringLiteral("field:%1=%2").arg(names[i], values[i]), 6000))
            << names[i].toStdString();
    }
    keepScreenshot(QStringLiteral("fill-all-result-xvfb.png"));
    EXPECT_FALSE(form.lines.contains(QStringLiteral("field:email=ada@example.org")));
    EXPECT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the result closing by itself", 10000));
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's copy"));
}

// The preview as a screen reader reads it: a window with its title, each field a named check box (the
// one left out unchecked), the row the keys act on selected, and the footer's hint. As the keys act, the
// reader is told: the keyboard is on a row (from the opening on), a row ticked or cleared, a row's value
// switched.
TEST_F(FillAllAppTest, AReaderIsToldEachRowOfThePreviewAndWhichOneTheKeysActOn)
{
    startWith(0, {{{"Ada", 1}}, {{"ada@example.org", 1}}, {{"London", 2}, {"Paris", 1}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    AccessibleApp reader(app.process.processId());
    ASSERT_TRUE(waitFor([&] { return reader.found(); }, "the program on the reader's bus", 15000));
    const QString focus = QStringLiteral("focus:");
    const QString focused = QStringLiteral("object:state-changed:focused");
    const QString checked = QStringLiteral("object:state-changed:checked");
    const QString renamed = QStringLiteral("object:property-change:accessible-name");
    AccessibleEvents heard({focus, focused, checked, renamed});
    // Each key and what the reader must hear of it: events of these kinds (a change of state with this
    // detail) from the row whose name ends so. The first key opens the preview.
    const struct {
        const char* key;
        QStringList types;
        int detail;
        const char* row;
    } steps[]{{"super+shift+d", {focus, focused}, 1, ", Ada"}, {"Down", {focus, focused}, 1, ", ada@example.org"},
        {"space", {checked}, 0, ", ada@example.org"}, {"Down", {focus, focused}, 1, ", London"},
        {"Right", {renamed}, 0, ", Paris"}};
    const auto hear = [&](const auto& step) {
        SCOPED_TRACE(step.key);
        const auto told = [&] {
            for (const QString& type : step.types)
                if (std::none_of(heard.events.begin(), heard.events.end(), [&](const AccessibleEvents::Event& event) {
                        return event.pid == app.process.processId() && event.type == type
                            && (!type.contains(QLatin1String("state-changed")) || event.detail1 == step.detail)
                            && event.role == QLatin1String("check box") && event.name.endsWith(QLatin1String(step.row));
                    }))
                    return false;
            return true;
        };
        EXPECT_TRUE(waitFor(told, "the reader told of the row", 5000)) << [&] {
            QStringList seen;
            for (const AccessibleEvents::Event& event : heard.events)
                seen << QStringLiteral("%1 %2 '%3' %4").arg(event.type, event.role, event.name).arg(event.detail1);
            return seen.join(u'\n').toStdString();
        }();
    };
    heard.events.clear();
    ASSERT_TRUE(key(steps[0].key));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == app.process.processId(); },
        "the preview holding the keyboard", 10000));
    hear(steps[0]);
    for (std::size_t i = 1; i < 3; ++i) {
        heard.events.clear();
        ASSERT_TRUE(key(steps[i].key));
        hear(steps[i]);
    }
    const auto rows = [&](std::vector<AccessibleNode>& nodes) {
        std::vector<AccessibleNode> found;
        nodes = reader.showingIn(QStringLiteral("Fill All"));
        for (const AccessibleNode& node : nodes)
            if (node.role == QLatin1String("check box"))
                found.push_back(node);
        return found;
    };
    std::vector<AccessibleNode> nodes;
    std::vector<AccessibleNode> shown;
    ASSERT_TRUE(waitFor(
        [&] {
            shown = rows(nodes);
            return shown.size() >= 3 && !shown[1].has(QStringLiteral("checked"));
        },
        "the rows, the second left out"))
        << describeTree(reader.showing()).toStdString();
    EXPECT_EQ(readerFaults(nodes).join(u'\n').toStdString(), std::string()) << describeTree(nodes).toStdString();
    EXPECT_EQ(nodes.front().role, QStringLiteral("frame"));
    EXPECT_TRUE(findNode(nodes, QStringLiteral("heading"), QStringLiteral("Fill All")));
    EXPECT_TRUE(shown[0].name.endsWith(QLatin1String(", Ada"))) << shown[0].name.toStdString();
    EXPECT_TRUE(shown[1].name.endsWith(QLatin1String(", ada@example.org"))) << shown[1].name.toStdString();
    EXPECT_TRUE(shown[0].has(QStringLiteral("checked")));
    QStringList selected;
    for (const AccessibleNode& row : shown)
        if (row.has(QStringLiteral("selected")))
            selected << row.name;
    EXPECT_EQ(selected.join(u'|').toStdString(), shown[1].name.toStdString());
    for (std::size_t i = 3; i < std::size(steps); ++i) {
        heard.events.clear();
        ASSERT_TRUE(key(steps[i].key));
        hear(steps[i]);
    }
    ASSERT_TRUE(key("Escape"));
}

TEST_F(FillAllAppTest, EscapeClosesThePreviewAndHandsTheKeyboardBack)
{
    startWith(0, {{{"Ada", 1}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    ASSERT_TRUE(waitFor([&] { return focusedWindow() != formWindow; }, "the preview holding the keyboard", 10000));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the preview closed", 10000));
    EXPECT_TRUE(waitFor([&] { return focusedWindow() == formWindow; }, "the keyboard back in the form", 10000));
}

// Under a window manager, a click into another client takes the keyboard there: the preview closes and
// does not take it back.
TEST_F(FillAllAppTest, AClickIntoAnotherClientClosesThePreviewAndKeepsItsFocus)
{
    startWindowManager();
    if (IsSkipped() || HasFatalFailure())
        return;
    startWith(0, {{{"Ada", 1}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(other.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(other.waitForLine(QStringLiteral("ready"), 10000));
    const QString otherWindow = focusedWindow();
    const std::optional<QRect> otherFrame = windowFrame(other.process.processId());
    ASSERT_TRUE(otherFrame);
    xdotool({"windowactivate", "--sync", formWindow});
    ASSERT_TRUE(waitFor([&] { return focusedWindow() == formWindow; }, "the form active", 10000));
    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    pointAt(otherFrame->center());
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the preview closed", 10000));
    pause(300);
    EXPECT_EQ(focusedWindow(), otherWindow);
}

// A GTK 3 grid lists its bottom row first; the preview shows the fields as they stand, top to bottom:
// Space on the first row leaves out First name, the top one.
TEST_F(FillAllAppTest, AGtk3GridIsPreviewedTopToBottom)
{
    // Seeded in the order the window lists its fields.
    startForm(true, {{{"Paris", 1}}, {{"ada@example.org", 1}}, {{"Ada", 1}}});
    if (IsSkipped() || HasFatalFailure())
        return;
    QStringList listed;
    for (const EnumeratedField& field : source->enumerateFrontmostFields().fields)
        listed << (field.context ? field.context->fieldLabel.value_or(QStringLiteral("-")) : QStringLiteral("?"));
    ASSERT_EQ(listed, (QStringList{"City", "Email:", "First name:"})) << "GTK 3 no longer lists its grid bottom up";

    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == app.process.processId(); },
        "the preview holding the keyboard", 10000));
    keepScreenshot(QStringLiteral("fill-all-gtk3-preview-xvfb.png"));
    ASSERT_TRUE(key("space"));
    form.lines.clear();
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:email=ada@example.org"), 6000));
    EXPECT_TRUE(form.waitForLine(QStringLiteral("field:city=Paris"), 6000));
    EXPECT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the result closing by itself", 10000));
    EXPECT_FALSE(form.lines.contains(QStringLiteral("field:first=Ada")));
}

// GTK 4 moves no focus when asked over accessibility: with the focus in the middle one of three fields,
// the two others are written where they stand, and every ticked row fills.
TEST_F(FillAllAppTest, EveryRowOfAGtk4FormFillsWhereverTheFocusIs)
{
    GLOAMER_NEEDS_PROGRAMS("/usr/bin/python3");
    // Seeded in the order the window lists its fields.
    startWith(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py"), QStringLiteral("4"),
            QStringLiteral("2"), QStringLiteral("extra1")},
        {{{"Grace", 1}}, {{"Hopper", 1}}, {{"Arlington", 1}}}, QStringLiteral("Extra 1:"));
    if (IsSkipped() || HasFatalFailure())
        return;
    QStringList listed;
    for (const EnumeratedField& field : source->enumerateFrontmostFields().fields)
        listed << (field.context ? field.context->fieldLabel.value_or(QStringLiteral("-")) : QStringLiteral("?"));
    ASSERT_EQ(listed, (QStringList{"Name:", "Extra 1:", "Extra 2:"}));
    copyText(QStringLiteral("the user's copy"));

    ASSERT_TRUE(key("super+shift+d"));
    ASSERT_TRUE(waitFor([&] { return fillAllPanel().has_value(); }, "the preview", 10000));
    ASSERT_TRUE(waitFor([&] { return pidOfWindow(focusedWindow()) == app.process.processId(); },
        "the preview holding the keyboard", 10000));
    keepScreenshot(QStringLiteral("fill-all-gtk4-preview-xvfb.png"));
    form.lines.clear();
    ASSERT_TRUE(key("Return"));
    const std::pair<const char*, const char*> filled[]
        = {{"name", "Grace"}, {"extra1", "Hopper"}, {"extra2", "Arlington"}};
    for (const auto& [name, value] : filled)
        EXPECT_TRUE(form.waitForLine(QStringLiteral("field:%1=%2").arg(name, value), 6000)) << name;
    // Only a result without a skipped row closes by itself.
    EXPECT_TRUE(waitFor([&] { return !fillAllPanel().has_value(); }, "the result closing by itself", 10000));
    form.process.write("values\n");
    ASSERT_TRUE(form.waitForLine(QStringLiteral("values end"), 5000));
    for (const auto& [name, value] : filled)
        EXPECT_TRUE(form.lines.contains(QStringLiteral("value:%1=%2").arg(name, value))) << name;
    EXPECT_EQ(focusedWindow(), formWindow);
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's copy"));
}

} // namespace
} // namespace gloamer::test
