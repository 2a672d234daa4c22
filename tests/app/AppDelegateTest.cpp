#include "AppTestWorld.h"
#include "support/LogCapture.h"

#include "app/AppDelegate.h"
#include "app/AppPanelActions.h"
#include "app/SuiteContext.h"
#include "panel/PanelActions.h"
#include "support/TestSupport.h"
#include "settings/SettingsView.h"
#include "stores/StoreWriter.h"
#include "app/ClipboardModule.h"
#include "app/CaptureWiring.h"
#include "stores/HistoryPreload.h"
#include "stores/RecordCodec.h"
#include "stores/StoreTestSupport.h"
#include "app/GloamerApp.h"
#include "app/TrayMenu.h"
#include "app/ModuleRegistry.h"
#include "app/PasswordManagerWatch.h"
#include "stores/ClipImageStore.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SettingsStore.h"
#include "stores/TagStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace gloamer {
namespace {

using test::NotificationLog;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearDataDirectory(); }

    AppDelegate& launch()
    {
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        return *delegate;
    }

    test::TestEnvironment sim;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchActivatesTheClipboardModuleWithItsThreeHotKeys)
{
    launch();
    EXPECT_TRUE(delegate->isLaunched());
    EXPECT_TRUE(sim.accessory.isAccessory());
    ASSERT_NE(delegate->clipboardModule(), nullptr);
    EXPECT_TRUE(delegate->clipboardModule()->isActive());
    EXPECT_EQ(delegate->activeModules().size(), 1u);
    EXPECT_EQ(sim.hotKeys.registeredChords().size(), 3u);
    EXPECT_TRUE(delegate->registry()->isObserving());
}

// A password manager installed while the program runs (days on a desktop that is never logged out) is
// ignored once its files have landed, without a restart: copies, fields and learning all ask the list.
TEST_F(AppDelegateTest, APasswordManagerInstalledWhileItRunsIsIgnoredWithoutARestart)
{
    launch();
    sim.scheduler.runDue();
    ASSERT_TRUE(sim.applications.isWatched());
    EXPECT_FALSE(delegate->settings().isIgnoredApp(QStringLiteral("info.olasagasti.revelation")));
    sim.applications.installEntry({.id = QStringLiteral("info.olasagasti.revelation"),
        .name = QStringLiteral("Revelation"),
        .genericName = QStringLiteral("Password Manager"),
        .comment = QStringLiteral("Organize and secure your passwords"),
        .executable = QStringLiteral("revelation")});
    sim.scheduler.advance(PasswordManagerWatch::settleTime);
    EXPECT_TRUE(delegate->settings().isIgnoredApp(QStringLiteral("info.olasagasti.revelation")));
    EXPECT_TRUE(delegate->settings().isIgnoredApp(QStringLiteral("revelation")));
    EXPECT_EQ(delegate->settings().ignoredApps().last(),
        (IgnoredApp{QStringLiteral("info.olasagasti.revelation"), QStringLiteral("Revelation")}));
    delegate.reset();
    EXPECT_FALSE(sim.applications.isWatched());
}

TEST_F(AppDelegateTest, WithTheModuleSwitchedOffLaunchStillBuildsItButRegistersNoHotKey)
{
    sim.defaults.setBool("module.clipboard.enabled", false);
    launch();
    ASSERT_NE(delegate->clipboardModule(), nullptr);
    EXPECT_FALSE(delegate->clipboardModule()->isActive());
    EXPECT_TRUE(sim.hotKeys.registeredChords().empty());
    EXPECT_TRUE(delegate->moduleMenuItems().empty());
}

TEST_F(AppDelegateTest, AReopenIsIgnoredBeforeLaunchAndWithinOneAndAHalfSecondsAfterIt)
{
    delegate = std::make_unique<AppDelegate>(sim.environment());
    EXPECT_TRUE(delegate->applicationShouldHandleReopen()); // before launch: answered, nothing shown
    sim.scheduler.advance(5000);
    delegate->launch();
    ClipboardModule& module = *delegate->clipboardModule();

    sim.scheduler.advance(1400);
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_FALSE(module.isPanelShown());
    sim.scheduler.advance(100);
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(module.isPanelShown());
}

TEST_F(AppDelegateTest, EarlierPreferencesAreCarriedOverBeforeAnySettingIsRead)
{
    sim.hasLegacyDefaults = true;
    sim.legacyDefaults.setInt("history.retentionDays", 7);
    sim.legacyDefaults.setInt("hotkey.keyCode", 40); // K
    delegate = std::make_unique<AppDelegate>(sim.environment());
    EXPECT_EQ(delegate->settings().retentionDays(), 7);
    EXPECT_EQ(sim.defaults.boolValue("migration.defaults.fromLarkspindle"), true);
    delegate->launch();
    EXPECT_TRUE(sim.hotKeys.isRegistered(40, 256));
}

TEST_F(AppDelegateTest, TheMenuListsTheActiveModulesSettingsAndQuit)
{
    int quits = 0;
    auto titles = [&](AppDelegate* d) {
        QStringList t;
        for (const auto& entry : TrayMenu::entries(d, [&] { ++quits; }))
            t << (entry.separator ? QStringLiteral("-") : entry.title);
        return t;
    };
    const QStringList bare{"Settings...", "-", "Quit Gloamer"};
    EXPECT_EQ(titles(nullptr), bare); // before launch

    launch();
    EXPECT_EQ(titles(delegate.get()), (QStringList{"Show / Hide Clipboard", "-", "Settings...", "-", "Quit Gloamer"}));
    const auto entries = TrayMenu::entries(delegate.get(), [&] { ++quits; });
    EXPECT_EQ(entries.back().shortcut, "Ctrl+Q");
    entries.back().action();
    EXPECT_EQ(quits, 1);

    delegate->settings().setModuleEnabled(ModuleID::clipboard, false);
    EXPECT_EQ(titles(delegate.get()), bare);
}

TEST_F(AppDelegateTest, TheTrayShowsTheMarkAndItsMenuDrivesTheApplication)
{
    int quits = 0;
    GloamerApp app(sim.environment(), [&] { ++quits; });
    app.start();
    EXPECT_TRUE(sim.tray.isShown());
    EXPECT_FALSE(sim.tray.icon().isNull());
    ClipboardModule& module = *app.delegate().clipboardModule();

    EXPECT_TRUE(sim.tray.choose("Show / Hide Clipboard"));
    EXPECT_TRUE(module.isPanelShown());
    EXPECT_TRUE(sim.tray.choose("Settings..."));
    EXPECT_TRUE(app.delegate().isSettingsShown());
    EXPECT_FALSE(module.isPanelShown());
    EXPECT_TRUE(sim.tray.choose("Quit Gloamer"));
    EXPECT_EQ(quits, 1);

    // A later launch arrives as a reopen request.
    sim.scheduler.advance(2000);
    EXPECT_TRUE(sim.singleInstance.claim() == InstanceClaim::primary);
    EXPECT_TRUE(sim.singleInstance.simulateSecondLaunch());
    EXPECT_TRUE(module.isPanelShown());
}

TEST_F(AppDelegateTest, SettingsWindowShowsCentredAndHidesOnceWithItsNotifications)
{
    launch();
    NotificationLog log(sim.notifications, {AppNotification::settingsWillShow, AppNotification::settingsWillHide});
    delegate->hideSettings(); // never shown: nothing
    EXPECT_TRUE(log.posted.isEmpty());

    delegate->showSettings();
    SettingsPanel& panel = *delegate->settingsPanel();
    sim.windows.finishAnimations();
    EXPECT_EQ(sim.windows.frame(panel), QRectF(376, 191, 760, 600)); // centred on 1512 x 982
    EXPECT_EQ(sim.windows.keyWindow(), &panel);

    delegate->hideSettings();
    delegate->hideSettings();
    EXPECT_EQ(log.posted, (QStringList{AppNotification::settingsWillShow, AppNotification::settingsWillHide}));
    EXPECT_TRUE(sim.windows.isVisible(panel)); // until the slide ends
    delegate->showSettings(); // during the hide: the window stays
    sim.windows.finishAnimations();
    EXPECT_TRUE(sim.windows.isVisible(panel));
    EXPECT_EQ(sim.windows.frame(panel), QRectF(376, 191, 760, 600));

    delegate->hideSettings();
    sim.windows.finishAnimations();
    EXPECT_FALSE(sim.windows.isVisible(panel));
}

// A screen with less room than the window is laid out for gets a window that fits its visible frame,
// centred in it, so the title, the close button and the sidebar stay on screen.
TEST_F(AppDelegateTest, SettingsWindowFitsTheVisibleFrameOfASmallOrScaledScreen)
{
    struct Case {
        const char* name;
        QRectF frame;
        QRectF visible;
        QRectF expected;
    };
    const Case cases[] = {
        // 1512 x 982 pixels shown at twice the size.
        {"scaledByTwo", QRectF(0, 0, 756, 491), QRectF(0, 0, 756, 491), QRectF(0, 0, 756, 491)},
        // 1024 x 600 with a 30-pixel panel along the top.
        {"panelOnTop", QRectF(0, 0, 1024, 600), QRectF(0, 0, 1024, 570), QRectF(132, 0, 760, 570)},
        // A second screen right of the primary one, its panel along the bottom.
        {"secondScreen", QRectF(1512, 0, 1024, 600), QRectF(1512, 30, 1024, 570), QRectF(1644, 30, 760, 570)},
        {"roomEnough", QRectF(0, 0, 1512, 982), QRectF(0, 0, 1512, 950), QRectF(376, 175, 760, 600)},
    };
    launch();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScreenInfo screen = SimulatedScreens::screen(QStringLiteral("small"), each.frame);
        screen.visibleFrame = each.visible;
        std::vector<ScreenInfo> all{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))};
        if (each.frame.x() == 0)
            all.front() = screen;
        else
            all.push_back(screen);
        sim.screens.setScreens(all);
        sim.screens.setMainScreenIndex(int(all.size()) - 1);
        delegate->showSettings();
        sim.windows.finishAnimations();
        SettingsPanel& panel = *delegate->settingsPanel();
        EXPECT_EQ(sim.windows.frame(panel), each.expected);
        delegate->hideSettings();
        sim.windows.finishAnimations();
    }
}

TEST_F(AppDelegateTest, ThePickerClosingFromOutsideHidesTheShownPanelOnly)
{
    launch();
    ClipboardModule& module = *delegate->clipboardModule();
    delegate->tagPickerDidClose(false); // no panel shown: nothing, not even a panel
    QCoreApplication::processEvents();
    EXPECT_EQ(module.panel(), nullptr);

    module.showPanel(PanelTrigger::hotkey, 0);
    sim.windows.finishAnimations();
    ASSERT_TRUE(module.isPanelShown());
    // No window of the application holds the keyboard here, so from outside the panel hides.
    delegate->tagPickerDidClose(false);
    EXPECT_TRUE(module.isPanelShown()); // on the next turn
    ASSERT_TRUE(test::waitFor([&] { return !module.isPanelShown(); }, "the panel hides"));
}

TEST_F(AppDelegateTest, TheSettingsWindowHostsTheViewAndItsSidebarFollowsTheModules)
{
    launch();
    delegate->showSettings();
    auto* view = qobject_cast<SettingsView*>(delegate->settingsPanel()->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->sidebarEntries(),
        (QStringList{"general", "#Clipboard", "history", "autofill", "privacy", "shortcuts", "advanced"}));
    view->select(QStringLiteral("shortcuts"));
    delegate->settings().setModuleEnabled(ModuleID::clipboard, false);
    ASSERT_TRUE(test::waitFor(
        [&] {
            return view->sidebarEntries() == QStringList{"general", "advanced"};
        },
        "the sidebar"));
    EXPECT_EQ(view->shownPaneID(), QStringLiteral("general"));
}

TEST_F(AppDelegateTest, AFailedStoreSaveIsPostedOnTheEnvironmentsCentre)
{
    struct Case {
        const char* file;
        std::function<void(AppDelegate&)> change;
    } cases[] = {
        {"history.json",
            [](AppDelegate& d) {
                ClipItem note;
                note.id = QUuid::createUuid();
                note.content = QStringLiteral("a note");
                note.date = QDateTime::currentDateTimeUtc();
                d.store().add(note);
            }},
        {"tags.json", [](AppDelegate& d) { d.tagStore().add("Work", "4A90E2"); }},
        {"folders.json", [](AppDelegate& d) { d.folderStore().add("Receipts", "4A90E2"); }},
    };
    for (const auto& c : cases) {
        test::clearDataDirectory();
        test::LogCapture log;
        delegate = std::make_unique<AppDelegate>(sim.environment());
        // Saves make no missing folder: with the data folder gone, the save fails.
        delegate->storeWriter().flush();
        ASSERT_TRUE(QDir(test::dataDirectory()).removeRecursively());
        NotificationLog posted(sim.notifications, {AppNotification::storeSaveFailed});
        c.change(*delegate);
        delegate->storeWriter().flush(); // the save runs on the writer thread
        EXPECT_EQ(posted.posted.size(), 1) << c.file;
    }
    test::clearDataDirectory(); // made again for the tests after
}

TEST(TestEnvironment, KeepsItsDataInTheScratchFolderAndLooksUpNoApplication)
{
    test::TestEnvironment sim;
    const AppEnvironment environment = sim.environment();
    EXPECT_TRUE(environment.testRun);
    EXPECT_EQ(environment.dataDirectory, AppPaths::testSupportDirectory() + "/Gloamer");
    EXPECT_TRUE(QFileInfo(environment.dataDirectory).isDir());
    sim.applications.install("firefox", "Firefox");
    EXPECT_EQ(environment.appIcons.displayName("firefox"), std::nullopt);
    EXPECT_EQ(environment.appIcons.icon(QString("firefox")), std::nullopt);
    EXPECT_EQ(environment.appIcons.names().size(), 0);
}

// The orphaned-image sweep ----------------------------------------------------------------------

class ImageSweepTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        delegate = std::make_unique<AppDelegate>(sim.environment());
        for (const char* name : {"a.png", "b.png", "c.png", "notes.txt"})
            touch(name);
    }
    void touch(const QString& name)
    {
        QFile file(delegate->images().dir() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The pictures left once the deletions queued on the store writer are done.
    QStringList remaining() const
    {
        delegate->storeWriter().flush();
        return QDir(delegate->images().dir()).entryList(QDir::Files, QDir::Name);
    }
    static ClipItem clip(const QString& content, std::optional<QString> image = std::nullopt)
    {
        ClipItem c;
        c.id = QUuid::createUuid();
        c.content = content;
        c.date = QDateTime::currentDateTimeUtc();
        if (image) {
            c.renderType = RenderType::image;
            c.imageFileName = image;
        }
        return c;
    }
};

TEST_F(ImageSweepTest, WithNoClipsAndNoFoldersEveryPictureGoes)
{
    delegate->sweepOrphanedImages();
    EXPECT_EQ(remaining(), QStringList{"notes.txt"});
}

TEST_F(ImageSweepTest, AHistoryOfTextOnlyLeavesThePicturesAlone)
{
    delegate->store().add(clip("just words"));
    delegate->sweepOrphanedImages();
    EXPECT_EQ(remaining(), (QStringList{"a.png", "b.png", "c.png", "notes.txt"}));
}

TEST_F(ImageSweepTest, PicturesOfTheHistoryAndOfFoldersAreKeptAndTheRestGo)
{
    delegate->store().add(clip("img:1:aa", QStringLiteral("a.png")));
    const Folder folder = delegate->folderStore().add("Receipts", "4A90E2");
    delegate->folderStore().addItem(clip("img:1:bb", QStringLiteral("b.png")), folder.id);
    delegate->sweepOrphanedImages();
    EXPECT_EQ(remaining(), (QStringList{"a.png", "b.png", "notes.txt"}));
}

TEST_F(ImageSweepTest, AStoreFileSetAsideAtLoadKeepsEveryPicture)
{
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        QStringList remaining;
    };
    const QStringList all{"a.png", "b.png", "c.png", "notes.txt"};
    const Case cases[] = {
        {"undecodable history", "history.json", "{not json", all},
        {"undecodable folders", "folders.json", "[{\"broken\"", all},
        {"empty history file", "history.json", "", {"notes.txt"}},
    };
    const QString images = delegate->images().dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        test::clearDataDirectory();
        QDir().mkpath(images);
        for (const QString& name : all) {
            QFile picture(images + u'/' + name);
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        }
        QFile file(test::dataDirectory() + u'/' + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->sweepOrphanedImages();
        EXPECT_EQ(remaining(), c.remaining);
    }
}

// A history or folder list that could not be decoded is set aside at one launch, and the launches after
// it find a history of their own beside it: the pictures the set-aside file names are kept while it is
// there, in whatever state its bytes are, and only those. A store file kept elsewhere through a link is
// set aside as the link, which is followed.
TEST_F(ImageSweepTest, PicturesNamedByASetAsideFileStayThroughLaterLaunches)
{
    const QString images = delegate->images().dir();
    const QString data = test::dataDirectory();
    delegate.reset();
    test::clearDataDirectory();
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto picture = [](int n) { return QStringLiteral("0000000%1-AAAA-BBBB-CCCC-DDDDEEEEFFFF.png").arg(n); };
    QStringList all;
    for (int n = 0; n < 7; ++n) {
        write(images + u'/' + picture(n), "x");
        all << picture(n);
    }
    // A history cut short, naming pictures 0 and 1; a folder list naming 2, cut short too.
    QByteArray history = *RecordCodec::encodeClips({clip("img:1:aa", picture(0)), clip("img:1:bb", picture(1))});
    history.chop(3);
    write(data + QStringLiteral("/history.json"), history);
    write(data + QStringLiteral("/folders.json"),
        "[{\"id\":\"0\",\"items\":" + *RecordCodec::encodeClips({clip("img:1:cc", picture(2))}));
    // Set aside earlier: a folder that stood in the history's place, holding a history naming 3, and a
    // link in a set-aside file's place to a file naming 4.
    write(data + QStringLiteral("/history.json.unreadable-2025-01-02T03-04-05Z/history.json"),
        *RecordCodec::encodeClips({clip("img:1:dd", picture(3))}));
    QTemporaryDir elsewhere;
    write(elsewhere.filePath(QStringLiteral("named.json")), picture(4).toUtf8());
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath(QStringLiteral("named.json"))).constData(),
                  QFile::encodeName(data + QStringLiteral("/folders.json.corrupt-2025-01-01T00-00-00Z")).constData()),
        0);

    // The first launch sets both files aside and sweeps nothing; the next ones sweep around them.
    QStringList kept{picture(0), picture(1), picture(2), picture(3), picture(4)};
    QString copied;
    for (int launchNumber = 0; launchNumber < 3; ++launchNumber) {
        SCOPED_TRACE(launchNumber);
        delegate = std::make_unique<AppDelegate>(sim.environment());
        delegate->launch();
        if (launchNumber == 1) {
            copied = delegate->images().save("a picture copied now").value_or(QString());
            delegate->store().add(clip("img:1:ff", copied));
            kept << copied;
            kept.sort();
        }
        delegate->sweepOrphanedImages();
        EXPECT_EQ(remaining(), launchNumber == 0 ? all : kept);
        delegate.reset();
    }
    const QStringList setAside = QDir(data).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files | QDir::System);
    EXPECT_EQ(setAside.size(), 3) << setAside.join(u' ').toStdString();

    // Once the user has recovered (or deleted) what was set aside, its pictures are unused like any.
    for (const QString& name : setAside)
        QFile::remove(data + u'/' + name);
    QDir(data + QStringLiteral("/history.json.unreadable-2025-01-02T03-04-05Z")).removeRecursively();
    delegate = std::make_unique<AppDelegate>(sim.environment());
    delegate->launch();
    delegate->sweepOrphanedImages();
    EXPECT_EQ(remaining(), QStringList{copied});
}

// The history's large texts: a text file no history names goes at the sweep, one that the history or a
// set-aside history names stays, and so does one written in this run.
TEST_F(ImageSweepTest, TextFilesNoHistoryNamesAreSweptAndSetAsideOnesStay)
{
    const QString data = test::dataDirectory();
    const QString texts = data + QStringLiteral("/texts");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString large = QStringLiteral("a long text ").repeated(10000);
    delegate->launch();
    ClipItem longCopy = clip(large);
    longCopy.displayValue = large.trimmed();
    const QUuid id = delegate->store().add(longCopy);
    delegate->storeWriter().flush();
    const QStringList written = QDir(texts).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    delegate.reset();

    const QString asideName = QStringLiteral("0A0A0A0A-1111-2222-3333-444455556666.txt");
    const QString orphan = QStringLiteral("0B0B0B0B-1111-2222-3333-444455556666.txt");
    write(texts + u'/' + asideName, "kept for the set-aside history");
    write(texts + u'/' + orphan, "named by nothing");
    write(data + QStringLiteral("/history.json.corrupt-2025-01-02T03-04-05Z"),
        "[{\"contentFileName\":\"" + asideName.toUtf8() + "\"");
    delegate = std::make_unique<AppDelegate>(sim.environment());
    delegate->launch();
    delegate->sweepOrphanedImages();
    delegate->storeWriter().flush();
    QStringList expected = written;
    expected << asideName;
    expected.sort();
    EXPECT_EQ(QDir(texts).entryList(QDir::Files, QDir::Name), expected);
    ASSERT_NE(delegate->store().find(id), nullptr);
    EXPECT_EQ(delegate->store().find(id)->content, large);
}

// The images folder made a link to the user's own pictures: nothing is deleted through it.
TEST_F(ImageSweepTest, ALinkedImagesFolderIsNeverSweptThrough)
{
    const QString images = delegate->images().dir();
    delegate.reset();
    ASSERT_TRUE(QDir(images).removeRecursively());
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QStringList own{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"),
        QStringLiteral("holiday.png")};
    for (const QString& name : own) {
        QFile picture(pictures.filePath(name));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("a picture of the user's own");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(pictures.path()).constData(), QFile::encodeName(images).constData()), 0);

    delegate = std::make_unique<AppDelegate>(sim.environment());
    delegate->launch();
    delegate->sweepOrphanedImages();
    delegate->storeWriter().flush();
    QStringList left = QDir(pictures.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected = own;
    expected.sort();
    EXPECT_EQ(left, expected);
}

// In the images folder itself only regular files go: a link named like a picture leads elsewhere.
TEST_F(ImageSweepTest, OnlyRegularFilesAreSwept)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath(QStringLiteral("outside.png"));
    QFile picture(outside);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    const QString link = delegate->images().dir() + QStringLiteral("/linked.png");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    delegate->sweepOrphanedImages();
    EXPECT_EQ(remaining(), (QStringList{"linked.png", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(ImageSweepTest, LaunchSweeps)
{
    delegate->launch();
    EXPECT_EQ(remaining(), QStringList{"notes.txt"});
}

// The launch over a history still decoding ----------------------------------------------------

// The tray icon and the hot keys come up while a long history still decodes; the panel shows what
// is in; what reads the whole history (the secret values a capture or a suggestion is checked
// against, the sweep of unused pictures) waits for it.
TEST_F(AppDelegateTest, TrayAndHotKeysComeUpBeforeTheHistoryAndWhatReadsItWaits)
{
    const QString images = test::dataDirectory() + QStringLiteral("/images");
    QDir().mkpath(images);
    for (const char* name : {"kept.png", "orphan.png"}) {
        QFile picture(images + u'/' + QLatin1String(name));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    }
    QList<ClipItem> history;
    for (int i = 0; i < 600; ++i)
        history.append(test::textClip(QStringLiteral("clip %1").arg(i), QDateTime::currentDateTimeUtc()));
    // Held secret by its score and assessed after capture, so it is on disk.
    history[0].content = QStringLiteral("held secret by its score");
    history[0].secret = test::verdict(75, std::nullopt, SecretVerdict::kCurrentModelVersion, true);
    history[1].renderType = RenderType::image;
    history[1].imageFileName = QStringLiteral("kept.png");
    QFile file(test::dataDirectory() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*RecordCodec::encodeClips(history));
    file.close();

    test::HeldDecodeWorkers workers;
    HistoryPreload preload(file.fileName());
    AppEnvironment environment = sim.environment();
    environment.historyPreload = &preload;
    GloamerApp app(environment, [] {});
    app.start();
    ClipStore& store = app.delegate().store();
    EXPECT_TRUE(sim.tray.isShown());
    EXPECT_EQ(sim.hotKeys.registeredChords().size(), 3u);
    EXPECT_FALSE(store.isLoaded());
    ClipboardModule& module = *app.delegate().clipboardModule();
    module.showPanel(PanelTrigger::hotkey, 5);
    EXPECT_TRUE(module.isPanelShown());
    app.delegate().storeWriter().flush();
    // Over the empty history every picture would have counted as unused.
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/kept.png")));
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/orphan.png")));

    // The decode is done, but its clips wait for a turn of the event loop: the check of a value
    // takes them first rather than answer from the empty history.
    workers.release();
    CaptureWiring* capture = module.capture();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->isMaskedValue(QStringLiteral("held secret by its score")));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(store.items().size(), 600);
    app.delegate().storeWriter().flush();
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/kept.png")));
    EXPECT_FALSE(QFile::exists(images + QStringLiteral("/orphan.png")));
}

// A picture copied while the history still loads: its file is written before its clip reaches the
// history, and the clip's arrival is what brings the history in, and with it the sweep of pictures no
// clip names. The new picture is not one of those.
TEST_F(AppDelegateTest, APictureCopiedWhileTheHistoryLoadsKeepsItsFile)
{
    const QString images = test::dataDirectory() + QStringLiteral("/images");
    QDir().mkpath(images);
    QFile kept(images + QStringLiteral("/kept.png"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    QList<ClipItem> history;
    for (int i = 0; i < 600; ++i)
        history.append(test::textClip(QStringLiteral("clip %1").arg(i), QDateTime::currentDateTimeUtc()));
    history[1].renderType = RenderType::image;
    history[1].imageFileName = QStringLiteral("kept.png");
    QFile file(test::dataDirectory() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*RecordCodec::encodeClips(history));
    file.close();

    test::HeldDecodeWorkers workers;
    HistoryPreload preload(file.fileName());
    AppEnvironment environment = sim.environment();
    environment.historyPreload = &preload;
    GloamerApp app(environment, [] {});
    app.start();
    ClipStore& store = app.delegate().store();
    ASSERT_FALSE(store.isLoaded());

    // The capture's order: the picture is saved (its file written on the store writer), then added.
    const QByteArray png = *ClipImageStore::pngData(QImage(40, 20, QImage::Format_RGB32));
    const auto name = store.images().save(png);
    ASSERT_TRUE(name.has_value());
    app.delegate().storeWriter().flush();
    ClipItem clip = test::textClip(ClipImageStore::fingerprint(png), QDateTime::currentDateTimeUtc());
    clip.renderType = RenderType::image;
    clip.imageFileName = name;
    workers.release();
    store.add(clip);
    ASSERT_TRUE(store.isLoaded());
    QCoreApplication::processEvents();
    app.delegate().storeWriter().flush();

    EXPECT_EQ(store.items().size(), 601);
    EXPECT_EQ(store.items().front().imageFileName, name);
    EXPECT_TRUE(QFile::exists(*store.images().path(*name)));
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/kept.png")));
}

} // namespace
} // namespace gloamer
