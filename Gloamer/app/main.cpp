#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/GloamerApp.h"
#include "services/ImportSwap.h"
#include "app/Migrations.h"
#include "core/AppDefaults.h"
#include "core/AppIconProvider.h"
#include "core/AppPaths.h"
#include "core/DataFolderLock.h"
#include "core/DebugLog.h"
#include "design/AccessiblePopups.h"
#include "design/AppFont.h"
#include "design/ControlPalette.h"
#include "design/ScrollAreaAccessible.h"
#include "design/TextAlert.h"
#include "panel/Popover.h"
#include "platform/DefaultsDomain.h"
#include "platform/DisplayName.h"
#include "platform/NotificationCenter.h"
#include "stores/ClipStore.h"
#include "stores/HistoryPreload.h"
#include "stores/SettingsStore.h"
#include "platform/LiveScheduler.h"
#include "platform/linux/LiveAccessibilityGrantSystem.h"
#include "platform/linux/LiveAccessibility.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveAccessoryMode.h"
#include "platform/linux/LiveCompositor.h"
#include "platform/linux/LiveAppearance.h"
#include "platform/linux/LiveClipboardReader.h"
#include "platform/linux/LiveDesktopServices.h"
#include "platform/linux/LiveDialogs.h"
#include "platform/linux/LiveScreenCapture.h"
#include "platform/linux/LiveKeyboardGrab.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "platform/linux/LiveApplicationDirectory.h"
#include "platform/linux/LiveFrontmostApplication.h"
#include "platform/linux/LiveAnnouncer.h"
#include "platform/linux/LiveGlobalKeyMonitor.h"
#include "platform/linux/LiveHaptics.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"
#include "platform/linux/LiveKeyboardLayouts.h"
#include "platform/linux/LivePasteboard.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveSingleInstance.h"
#include "platform/linux/LiveTextRecognition.h"
#include "platform/linux/LiveTrayIcon.h"
#include "platform/linux/LiveWindowPresenter.h"
#include "platform/linux/CoreDumps.h"
#include "platform/linux/PortalIntroduction.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/linux/DisplayLoss.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

#include <memory>
#include <thread>

#include <cstdio>
#include <malloc.h>

using namespace gloamer;

namespace {
Q_LOGGING_CATEGORY(lcLaunch, "gloamer.launch", QtInfoMsg)

// Qt's accessibility bridge holds each key event until the screen reader's registry has seen it (it
// waits 100 ms at most) and frees none it still holds when the event loop has ended; an exit waits
// this long with the loop running whenever a reader may be listening.
constexpr int kAccessibilityKeyHold = 150;

// How long the launch waits for the desktop portal (started on request by the bus) to first answer.
constexpr int kPortalIntroductionBound = 3000;
// How long the process may be looked at when the portal comes later: the portal is up by then.
constexpr int kLatePortalIntroductionBound = 1500;

// Says why this launch ends at once: on standard error for a terminal, and in a message box on this
// display for someone who started it from a menu and sees no terminal.
void refuseSecondWriter(
    const QString& dataDirectory, const QString& holderDisplay, const QString& display, TerminationSignals& termination)
{
    const QString where = !holderDisplay.isEmpty() && !DisplayName::same(holderDisplay, display)
        ? QStringLiteral(" on another display (%1)").arg(holderDisplay)
        : QString();
    const QString headline = QStringLiteral("Gloamer is already running for this data folder%1.").arg(where);
    const QString detail = QStringLiteral("Only one Gloamer at a time can keep the clipboard history in %1. "
                                          "Quit Gloamer there to use it here.")
                               .arg(QDir::toNativeSeparators(dataDirectory));
    std::fprintf(stderr, "gloamer: %s %s\n", qPrintable(headline), qPrintable(detail));
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Gloamer"), headline, QMessageBox::Ok);
    box.setInformativeText(detail);
    // The event loop that would quit on a logout or `kill` is not running yet; the box's own loop is.
    QObject::connect(&termination, &TerminationSignals::received, &box, &QMessageBox::reject);
    box.exec();
    // The release of the key that closed the box is let through before the program ends.
    if (QAccessible::isActive()) {
        QEventLoop drain;
        QTimer::singleShot(kAccessibilityKeyHold, &drain, &QEventLoop::quit);
        drain.exec();
    }
}
}

int main(int argc, char** argv)
{
    // A history save encodes the whole file in slices on the worker threads. glibc gives each thread
    // an arena of its own and, once a block of that size was freed, keeps up to twice it free in
    // every arena, so each worker kept its slice's worth for good. Two arenas hold the same buffers
    // at a similar cost per copy: 124 MB instead of 176 MB after a hundred copies into a full history.
    mallopt(M_ARENA_MAX, 2);
    // The history is read and decoded on threads of its own from the first turn of the event loop (see
    // below); the store checks that the file it read is still the one in place.
    HistoryPreload historyPreload(
        AppPaths::dataDirectoryIn(AppPaths::userDataBase()) + QStringLiteral("/history.json"),
        HistoryPreload::Start::onRequest);

    QApplication app(argc, argv);
    // The portal must see the process while it may still be looked at, or it refuses every later call:
    // the appearance read at start, the file dialogs of a portal platform theme.
    const DesktopPortal::Introduction portal = DesktopPortal::introduce(kPortalIntroductionBound);
    // Before the first byte of the history or the clipboard is read.
    const CoreDumps::Withholding withholding = CoreDumps::withholdMemory();
    if (portal == DesktopPortal::Introduction::refused || portal == DesktopPortal::Introduction::late)
        DebugLog::shared().warn(QStringLiteral("app"),
            QStringLiteral("the desktop portal did not answer in time; its settings and dialogs may be refused"));
    if (withholding == CoreDumps::Withholding::failed)
        DebugLog::shared().warn(QStringLiteral("app"),
            QStringLiteral("the process stays dumpable; a crash may write what it holds to a core dump"));
    // A portal that comes later, or comes back, is let see the process briefly when it does.
    DesktopPortal::LateIntroductions latePortal(
        portal, withholding == CoreDumps::Withholding::withheld, kLatePortalIntroductionBound);
    QObject::connect(&latePortal, &DesktopPortal::LateIntroductions::trouble, &app,
        [](const QString& message) { DebugLog::shared().warn(QStringLiteral("app"), message); });
    // The X server going away (a logout, a dropped remote session) ends the program from here, once.
    DisplayLoss displayLoss;
    // Before the accessibility bus first asks for the program's windows.
    ScrollAreaAccessible::install();
    AccessiblePopups::install();
    // Where the launch hands over to the event loop; what must wait for it (D-Bus, AT-SPI) is checked
    // against this line. The first event posted, so it comes before anything the launch defers.
    QTimer::singleShot(0, &app, [] { qCDebug(lcLaunch, "first event-loop turn"); });
    QApplication::setApplicationName(QStringLiteral("Gloamer"));
    QApplication::setDesktopFileName(QStringLiteral("com.brackenloft.gloamer"));
    QApplication::setQuitOnLastWindowClosed(false);
    // A logout, `kill` or Ctrl+C ends the event loop like "Quit Gloamer", so the last changes are saved.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app,
        [] { QTimer::singleShot(QAccessible::isActive() ? kAccessibilityKeyHold : 0, qApp, &QApplication::quit); });

    // A second launch only asks the running instance to come forward.
    LiveSingleInstance singleInstance(LiveSingleInstance::defaultSocketPath(
        AppPaths::dataDirectoryIn(AppPaths::userDataBase()) + QStringLiteral(".run")));
    const InstanceClaim claim = singleInstance.claim();
    switch (claim) {
    case InstanceClaim::forwarded:
        return 0;
    case InstanceClaim::failed:
        DebugLog::shared().warn(QStringLiteral("app"),
            QStringLiteral("single-instance rendezvous unavailable; reopen requests will not arrive"));
        break;
    case InstanceClaim::primary:
        break;
    }

    // One writer per data folder. An instance of this user on another display (or one on this display
    // that the rendezvous could not reach) keeps the history in memory and would undo this one's changes
    // at its next save, and this one its; so the folder is locked before anything reads or writes it.
    const QString display = qEnvironmentVariable("DISPLAY");
    const DataFolderLock dataLock(AppPaths::dataDirectoryIn(AppPaths::userDataBase()), display);
    switch (dataLock.state()) {
    case DataFolderLock::State::held:
        refuseSecondWriter(
            AppPaths::dataDirectoryIn(AppPaths::userDataBase()), dataLock.heldBy(), display, termination);
        return 1;
    case DataFolderLock::State::unavailable:
        DebugLog::shared().warn(QStringLiteral("app"),
            QStringLiteral("data folder not locked (%1); another instance could write it too").arg(dataLock.error()));
        break;
    case DataFolderLock::State::taken:
        break;
    }

    // An import that a crash or a power cut interrupted is finished or undone before anything, the move
    // of the earlier product's folder included, looks at the data folder.
    ImportSwap::recover(AppPaths::userDataBase() + QStringLiteral("/Gloamer"));
    // The one environment of the process, handed down from here; nothing below looks any of it up.
    const QString dataDirectory = AppPaths::prepareDataDirectory(AppPaths::userDataBase(), true);
    // What a kill cut short is of no use; without the lock another instance may be saving.
    if (dataLock.state() == DataFolderLock::State::taken)
        AppPaths::removeInterruptedWrites(dataDirectory);
    const auto defaults = AppDefaults::open(AppDefaults::standardPath());
    const auto legacyDefaults = Migrations::openLegacyDomain();
    NotificationCenter notifications;
    LiveApplicationDirectory applications;
    AppIconProvider appIcons(&applications, false);
    FontLibrary fonts(
        [] { return AppFont::registerFonts(AppFont::fontDirectory(AppFont::installedRoots()), DebugLog::shared()); });
    // The program's fonts are registered, and the system's font list read, beside the launch (the font
    // database is thread-safe), so the first window, often the onboarding one on a first launch, finds
    // them ready.
    std::jthread fontRegistration([&fonts] {
        fonts.registeredNames();
        AppFont::readSystemFonts();
    });

    LiveScheduler scheduler;
    LiveScreens screens;
    LiveWindowPresenter windows(screens);
    TextAlert::setKeyboardMover([&windows](QWidget& window) { windows.moveKeyboardTo(window); });
    const auto forgetKeyboardMover = qScopeGuard([] { TextAlert::setKeyboardMover({}); });
    Popover::setKeyboardTaker([&windows](QWidget& popover, const QWidget& openedFrom) {
        windows.giveKeyboardAsOfInput(popover, openedFrom);
    });
    const auto forgetKeyboardTaker = qScopeGuard([] { Popover::setKeyboardTaker({}); });
    LiveHotKeyRegistrar hotKeys;
    LiveAppearance appearance;
    QObject::connect(
        &latePortal, &DesktopPortal::LateIntroductions::introduced, &appearance, &LiveAppearance::readPortalAgain);
    LiveTrayIcon tray;
    LiveAccessoryMode accessory;
    LiveFrontmostApplication frontmost(scheduler);
    LivePasteboard pasteboard;
    LiveKeySender keys;
    LiveAccessibilityTrust trust;
    LiveAccessibilityGrantSystem accessibilityGrant(
        trust, &screens, QCoreApplication::applicationFilePath(), QDir::homePath());
    LiveTextRecognition textRecognition;
    LiveHaptics haptics;
    LiveKeyboardLayouts keyboardLayouts;
    LiveAnnouncer announcer;
    LiveAccessibility accessibility;
    LiveGlobalKeyMonitor keyMonitor;
    LiveClipboardReader clipboardReader;
    const auto primarySelection = LivePasteboard::primarySelection();
    LiveClipboardReader primarySelectionReader(LiveClipboardReader::Selection::primary);
    LiveDesktopServices desktop;
    LiveKeyboardGrab keyboardGrab;
    XdgAutostartLoginItem loginItems = XdgAutostartLoginItem::fromEnvironment();
    // The dialogs are drawn in the colours of the panel and the settings, which follow the appearance.
    LiveDialogs dialogs([&appearance] { return controlPalette(appearance.current(), QApplication::palette()); });
    LiveScreenCapture screenCapture;
    LiveCompositor compositor;

    const AppEnvironment environment{
        .dataDirectory = dataDirectory,
        .testRun = false,
        .platform =
            Platform{
                .scheduler = scheduler,
                .notifications = notifications,
                .defaults = *defaults,
                .hotKeys = hotKeys,
                .windows = windows,
                .legacyDefaults = legacyDefaults.get(),
                .applications = &applications,
                .screens = &screens,
                .appearance = &appearance,
                .tray = &tray,
                .accessory = &accessory,
                .singleInstance = &singleInstance,
                .frontmost = &frontmost,
                .pasteboard = &pasteboard,
                .keys = &keys,
                .textRecognition = &textRecognition,
                .accessibilityTrust = &trust,
                .accessibilityGrant = &accessibilityGrant,
                .haptics = &haptics,
                .keyboardLayouts = &keyboardLayouts,
                .announcer = &announcer,
                .accessibility = &accessibility,
                .keyMonitor = &keyMonitor,
                .clipboardReader = &clipboardReader,
                .primarySelection = primarySelection.get(),
                .primarySelectionReader = &primarySelectionReader,
                .desktop = &desktop,
                .keyboardGrab = &keyboardGrab,
                .loginItems = &loginItems,
                .dialogs = &dialogs,
                .screenCapture = &screenCapture,
                .compositor = &compositor,
            },
        .appIcons = appIcons,
        .fonts = fonts,
        .isAppInstalled = &SettingsStore::isAppInstalled,
        .desktopDirectory = DebugLog::desktopPath(),
        .temporaryDirectory = QDir::tempPath(),
        .historyPreload = &historyPreload,
    };

    GloamerApp gloamer(environment, [] { QApplication::quit(); });
    gloamer.start();
    // After the delegate's own save on aboutToQuit is connected: the save serves the loss only while
    // the event loop runs, since `gloamer` is destroyed after it.
    displayLoss.setEnd([&gloamer] { gloamer.delegate().saveBeforeExit(); });
    // The history comes in on a later turn when it still decodes; benchmarks time the launch to here.
    gloamer.delegate().store().whenLoaded(&app, [] { qCDebug(lcLaunch, "history in"); });
    // QGuiApplication::exec() hands Qt's accessibility bridge the application before the loop turns,
    // and the bridge connects to the session bus with blocking calls; it is handed over on the first
    // turn instead, still before anything is shown.
    QTimer::singleShot(0, &app, [&app] { QAccessible::setRootObject(&app); });
    // The decode of a full history keeps every core busy for half a second, and its threads' page faults
    // and allocations slow those of the launch around them: begun at the top of `main`, it held the tray
    // icon back by 80-200 ms on a shared machine and brought the history in only some 30 ms sooner. So
    // it starts once the launch is through, on the first turn after the tray icon was asked for (posted
    // after it), and overlaps the icon's way through the tray and the wait for the first chord.
    QTimer::singleShot(0, &app, [&historyPreload] { historyPreload.start(); });
    QCoreApplication::exec();
    return 0;
}
