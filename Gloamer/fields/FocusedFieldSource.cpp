#include "fields/FocusedFieldSource.h"

#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FieldLabels.h"
#include "fields/SearchBoxRules.h"
#include "platform/AccessibilityNames.h"
#include "platform/AccessibilityTrust.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <memory>
#include <utility>
#include <cstdlib>

namespace gloamer {

namespace {

// The toolkit's frame of its window and the X window's place differ by what the window manager adds
// (a title bar, borders) or the toolkit draws around it (a client-side shadow): the same window
// stands at about the same place with about the same size; another window of the same title seldom does.
// GTK 4 cannot tell where its window stands on the screen and answers the origin: only the size says.
bool samePlace(const QRect& accessible, const QRect& x)
{
    constexpr int slack = 80;
    if (std::abs(accessible.width() - x.width()) > 2 * slack || std::abs(accessible.height() - x.height()) > 2 * slack)
        return false;
    if (accessible.topLeft() == QPoint(0, 0))
        return true;
    return x.adjusted(-slack, -slack, slack, slack).contains(accessible)
        || accessible.adjusted(-slack, -slack, slack, slack).contains(x);
}

const QString focusCategory = QStringLiteral("focus");
const QString fillCategory = QStringLiteral("fill");

QString orNil(const std::optional<QString>& text)
{
    return text.value_or(QStringLiteral("nil"));
}

void logFocus(const std::function<QString()>& message)
{
    DebugLog::shared().debug(focusCategory, message);
}

std::optional<QVariant> rawOf(const AccessibilityValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const QString* text = std::get_if<QString>(&value))
        return QVariant(*text);
    return QVariant(0); // any other type: not a text
}

} // namespace

FocusedFieldSource::FocusedFieldSource(Accessibility& accessibility, FrontmostApplication& frontmost,
    AccessibilityTrust& trust, ChromiumAccessibility& chromium, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_accessibility(accessibility), m_frontmost(frontmost), m_trust(trust), m_chromium(chromium),
      m_scheduler(scheduler)
{
    connect(
        &m_accessibility, &Accessibility::focusGained, this, [this](const FieldNode& node) { noteEvent(node, false); });
    connect(&m_accessibility, &Accessibility::windowActivated, this,
        [this](const FieldNode& window) { noteEvent(window, true); });
    connect(&m_accessibility, &Accessibility::focusLost, this, [this](const FieldNode& node) {
        // Keystrokes of the next field (a password, say) must not reach a listener meant for this one.
        if (m_valueNode && *m_valueNode == node)
            m_accessibility.stopWatchingValueChanges();
    });
    connect(&m_accessibility, &Accessibility::valueChanged, this, [this](const FieldNode& node) {
        if (!m_valueNode)
            return;
        if (*m_valueNode == node)
            emit valueChanged();
        else
            noteValueChangeElsewhere(node);
    });
    connect(&m_accessibility, &Accessibility::applicationRemoved, this, [this](const QString& busName) {
        m_latestWindow.remove(busName);
        if (m_latestBus == busName)
            m_latestBus.clear();
    });
    // Bare X sessions send no accessibility activation; a window manager's activation counts too.
    connect(&m_frontmost, &FrontmostApplication::applicationActivated, this, [this] {
        if (m_following)
            scheduleReport();
    });
    // A window closing sends the keyboard back to the desktop without a word on the accessibility bus.
    connect(&m_frontmost, &FrontmostApplication::activeWindowGone, this, [this] {
        if (m_following)
            scheduleReport();
    });
}

FocusedFieldSource::~FocusedFieldSource()
{
    if (m_following)
        m_accessibility.stopListening();
    if (m_valueNode)
        m_accessibility.stopWatchingValueChanges();
}

// The one place that asks whether the program may read other applications at all.
bool FocusedFieldSource::mayRead() const
{
    return m_trust.isTrusted() && m_accessibility.isAvailable();
}

bool FocusedFieldSource::isOwnBus(const QString& busName)
{
    const auto app = m_accessibility.application(busName);
    return app && app->pid == m_frontmost.ownPid();
}

void FocusedFieldSource::noteEvent(const FieldNode& node, bool isWindow)
{
    if (!m_following || isOwnBus(node.busName))
        return;
    m_latestBus = node.busName;
    if (isWindow)
        m_latestWindow.insert(node.busName, node);
    m_latestFocus = node;
    m_typingKeysAtFocus = m_typingKeys;
    m_timedOutReports = 0;
    m_reportAtNextKey = false;
    m_reportsAtKeys = 0;
    scheduleReport();
}

bool FocusedFieldSource::reportAgainSoon()
{
    // Only a report whose read timed out asks for this, and each such read held the main thread up
    // for a whole time-out: an application that hangs would do so at every look. Reads that answered,
    // however slowly, cost nothing here, and neither do reads made for anything but a focus report.
    if (!m_following || ++m_timedOutReports >= maxTimedOutReports)
        return false;
    if (!m_debounce.isActive())
        scheduleReport();
    return true;
}

void FocusedFieldSource::reportAgainAtNextKey()
{
    // Each costs a read of the field: a field that truly has no name is not read at every key.
    constexpr int limit = 3;
    if (m_reportsAtKeys < limit)
        m_reportAtNextKey = true;
}

void FocusedFieldSource::noteTyping()
{
    ++m_typingKeys;
    if (!m_following)
        return;
    if (std::exchange(m_reportAtNextKey, false)) {
        ++m_reportsAtKeys;
        m_debounce = m_scheduler.runAfter(std::chrono::milliseconds(0), this, [this] { report(); });
        return;
    }
    if (!m_debounce.isActive())
        return;
    // Keys arrive inside the display's event handling, where nothing may be read: the next turn.
    m_debounce = m_scheduler.runAfter(std::chrono::milliseconds(0), this, [this] { report(); });
}

bool FocusedFieldSource::typedSinceFocus(const FieldNode& node) const
{
    if (!m_latestFocus || m_typingKeys == m_typingKeysAtFocus)
        return false;
    // A window opening with the keyboard already in a field may name only the window.
    return *m_latestFocus == node
        || (m_latestFocus->busName == node.busName && m_latestWindow.value(node.busName) == *m_latestFocus);
}

// A browser may replace a focused field's element as its page settles (Firefox does, as a page loads)
// and announce no focus for the new one: the user's typing then shows up only as changes of an
// element nobody watches. Such an element holding the focus is a focus change the bus never sent.
// Events arrive inside the accessibility layer's callbacks, where nothing may be read: the check runs
// from the event loop, at most once per debounce interval however fast the changes come.
void FocusedFieldSource::noteValueChangeElsewhere(const FieldNode& node)
{
    if (!m_following)
        return;
    m_changedElsewhere = node;
    if (m_changedElsewhereCheck.isActive())
        return;
    m_changedElsewhereCheck = m_scheduler.runAfter(debounceInterval, this, [this] {
        const std::optional<FieldNode> changed = std::exchange(m_changedElsewhere, std::nullopt);
        if (!changed || !m_following || !m_valueNode || *m_valueNode == *changed || !hasFocus(*changed))
            return;
        logFocus([] { return QStringLiteral("typing seen in a focused element no focus event named"); });
        scheduleReport();
    });
}

void FocusedFieldSource::scheduleReport()
{
    m_debounce = m_scheduler.runAfter(debounceInterval, this, [this] { report(); });
}

void FocusedFieldSource::report()
{
    // The window the focus is in now is watched: its closing is a focus change too.
    m_frontmost.watchWindowClosing(m_frontmost.activeWindow());
    emit focusChanged();
}

void FocusedFieldSource::startFollowing()
{
    if (m_following)
        return;
    m_following = true;
    m_accessibility.startListening();
}

void FocusedFieldSource::stopFollowing()
{
    if (!m_following)
        return;
    m_following = false;
    m_accessibility.stopListening();
    m_debounce.cancel();
    m_changedElsewhereCheck.cancel();
    m_changedElsewhere.reset();
    m_frontmost.watchWindowClosing(0);
}

std::optional<AccessibleApplication> FocusedFieldSource::matchApplication(const RunningApplication& active)
{
    std::optional<AccessibleApplication> latest;
    if (!m_latestBus.isEmpty())
        latest = m_accessibility.application(m_latestBus);
    if (latest && latest->pid == active.pid)
        return latest;
    for (const AccessibleApplication& app : m_accessibility.applications()) {
        if (app.pid == active.pid)
            return app;
    }
    // Sandboxed applications show the bus another pid than the window: match the window itself.
    if (!latest)
        return std::nullopt;
    const auto facts = m_frontmost.windowFacts(active.window);
    const auto window = m_latestWindow.value(latest->busName);
    if (!facts || window.isNull())
        return std::nullopt;
    // Only a title and a frame both sides say tell the window: an untitled window, or one whose title
    // or place could not be read, is no other application's. A title alone is no one's: another
    // program's window may bear it ("Untitled", "New Tab").
    const std::optional<QString> title = m_accessibility.read(window, AX::title).string();
    if (!title || title->isEmpty() || *title != facts->title)
        return std::nullopt;
    const auto frame = m_accessibility.read(window, AX::frame).rect();
    if (!frame || !facts->frame.isValid() || !samePlace(*frame, facts->frame))
        return std::nullopt;
    return latest;
}

void FocusedFieldSource::askForChromiumTree(const FieldApplication& app, const std::function<bool()>& built)
{
    const qint64 pid = app.processId();
    if (!app.bundleID || !m_chromium.enableIfNeeded(*app.bundleID, pid, app.accessible.node)
        || !m_chromium.claimWait(pid) || built())
        return;
    // Until the tree is there the browser shows an empty document, or nothing, where the page goes.
    // No event says when it is done unless focus is being followed, and then only when a field has
    // the focus: look again, between other work. Once per process: a browser showing no page would
    // have it looked for in vain every time.
    AwaitedTree& awaited = m_awaitedTrees[pid];
    awaited.app = app;
    awaited.polls = 0;
    awaited.check = m_scheduler.repeatEvery(chromiumTreePoll, this, [this, pid] { lookForChromiumTree(pid); });
}

bool FocusedFieldSource::awaitsPageTree(const FieldApplication& app) const
{
    return m_awaitedTrees.count(app.processId()) > 0;
}

void FocusedFieldSource::lookForChromiumTree(qint64 pid)
{
    const auto awaited = m_awaitedTrees.find(pid);
    if (awaited == m_awaitedTrees.end())
        return;
    const FieldApplication app = awaited->second.app;
    const bool done = ++awaited->second.polls >= int(chromiumTreeWait / chromiumTreePoll);
    m_accessibility.forgetReads();
    const bool built = mayRead() && m_accessibility.application(app.accessible.busName) && chromiumFocusShowsPage(app);
    if (!built && !done)
        return;
    m_awaitedTrees.erase(awaited); // cancels the check
    if (!built) {
        logFocus([&] { return QStringLiteral("chromium page tree not built in time app=%1").arg(*app.bundleID); });
        return;
    }
    emit pageTreeBuilt();
    if (m_following)
        scheduleReport();
}

bool FocusedFieldSource::chromiumFocusShowsPage(const FieldApplication& app)
{
    const AccessibilityRead focusedRead = m_accessibility.read(app.accessible.node, AX::focusedUIElement);
    const std::optional<FieldNode> focused = focusedRead.element();
    if (!focused)
        return focusedRead.error == AXError::cannotComplete;
    // The page's document holds the focus while it is still empty, and the focus moves to the page's
    // own element once the tree is built.
    const AccessibilityRead role = m_accessibility.read(*focused, AX::role);
    if (role.error == AXError::cannotComplete || role.string() != AX::webArea)
        return true;
    const AccessibilityRead children = m_accessibility.read(*focused, AX::children);
    return children.error == AXError::cannotComplete || !children.elements().value_or(std::vector<FieldNode>{}).empty();
}

std::optional<FieldApplication> FocusedFieldSource::frontmost()
{
    const std::optional<RunningApplication> active = m_frontmost.frontmost();
    return active ? application(*active) : std::nullopt;
}

bool FocusedFieldSource::isFrontmost(const FieldApplication& target) const
{
    // Asked before every synthetic key of a fill: comparing windows needs only the window's id.
    if (target.nativeWindow != 0) {
        if (const NativeWindowId window = m_frontmost.activeWindow(); window != 0)
            return window == target.nativeWindow;
    }
    const std::optional<RunningApplication> active = m_frontmost.frontmost();
    if (!active)
        return false;
    if (target.nativeWindow != 0 && active->window != 0)
        return active->window == target.nativeWindow;
    return target.pid != 0 && active->pid == target.pid;
}

std::optional<FieldApplication> FocusedFieldSource::application(const RunningApplication& running)
{
    if (!mayRead())
        return std::nullopt;
    if (running.pid == m_frontmost.ownPid())
        return std::nullopt;
    const std::optional<AccessibleApplication> app = matchApplication(running);
    if (!app || app->pid == m_frontmost.ownPid())
        return std::nullopt;
    FieldApplication result{*app, running.bundleID, running.pid, running.window, std::nullopt};
    if (const auto window = m_latestWindow.constFind(app->busName); window != m_latestWindow.constEnd())
        result.window = *window;
    return result;
}

std::optional<FieldNode> FocusedFieldSource::windowOf(const FieldApplication& app, bool* timedOut)
{
    if (app.window)
        return app.window;
    const FieldNode& root = app.accessible.node;
    const AccessibilityRead active = m_accessibility.read(root, AX::focusedWindow);
    if (auto window = active.element())
        return window;
    const AccessibilityRead windows = m_accessibility.read(root, AX::windows);
    if (auto all = windows.elements(); all && !all->empty())
        return all->front();
    if (timedOut && (active.timedOut() || windows.timedOut()))
        *timedOut = true;
    return std::nullopt;
}

std::optional<FieldNode> FocusedFieldSource::windowTitledAsActive(const FieldApplication& app)
{
    const auto facts = m_frontmost.windowFacts(app.nativeWindow);
    if (!facts || facts->title.isEmpty())
        return std::nullopt;
    const AccessibilityRead windows = m_accessibility.read(app.accessible.node, AX::children);
    std::optional<FieldNode> found;
    for (const FieldNode& window : windows.elements().value_or(std::vector<FieldNode>())) {
        const AccessibilityRead title = m_accessibility.read(window, AX::title);
        if (title.timedOut())
            return std::nullopt; // a hung application: no more of its time
        if (title.string() != facts->title)
            continue;
        if (found)
            return std::nullopt; // two of that title: neither is known to be the one
        found = window;
    }
    return found;
}

std::optional<QString> FocusedFieldSource::pageHost(
    const FieldApplication& app, const std::optional<FieldNode>& focused, bool* unread)
{
    return BrowserPages::hostOf(siteURL(app, focused, unread));
}

std::optional<QUrl> FocusedFieldSource::siteURL(
    const FieldApplication& app, const std::optional<FieldNode>& focused, bool* unread)
{
    if (!app.bundleID)
        return std::nullopt;
    if (!BrowserPages::isBrowser(*app.bundleID))
        return std::nullopt;
    FieldTree tree = FieldTree::over(m_accessibility);
    // The tree tells of its latest read only; any read on the way that timed out counts.
    auto timedOut = std::make_shared<bool>(false);
    const auto noted = [timedOut, latest = tree.didTimeOut] { *timedOut = *timedOut || latest(); };
    tree.string = [read = tree.string, noted](const FieldNode& node, const QString& attribute) {
        auto value = read(node, attribute);
        noted();
        return value;
    };
    tree.element = [read = tree.element, noted](const FieldNode& node, const QString& attribute) {
        auto value = read(node, attribute);
        noted();
        return value;
    };
    tree.children = [read = tree.children, noted](const FieldNode& node) {
        auto value = read(node);
        noted();
        return value;
    };
    const auto answer = [&](std::optional<QUrl> url) {
        if (unread)
            *unread = !BrowserPages::hostOf(url) && *timedOut;
        return url;
    };
    if (focused) {
        if (auto url = BrowserPages::pageURL(*focused, tree))
            return answer(url);
        if (*timedOut)
            return answer(std::nullopt);
    }
    return answer(BrowserPages::currentURL(*app.bundleID, std::nullopt, windowOf(app), tree));
}

std::optional<FocusedField> FocusedFieldSource::currentField(const std::optional<FieldPrefilter>& prefilter)
{
    m_lastReadTimedOut = false;
    if (isSecureInputOn())
        return std::nullopt;
    const std::optional<FieldApplication> app = frontmost();
    if (!app || !app->bundleID)
        return std::nullopt;
    const QString bundle = *app->bundleID;
    const qint64 pid = app->processId();
    const bool chromium = BrowserPages::isChromiumFamily(bundle);
    askForChromiumTree(*app, [&] { return chromiumFocusShowsPage(*app); });
    const AccessibilityRead focusedRead = m_accessibility.read(app->accessible.node, AX::focusedUIElement);
    const std::optional<FieldNode> node = focusedRead.element();
    if (!node) {
        m_lastReadTimedOut = focusedRead.timedOut();
        if (chromium)
            m_chromium.unmarkConfirmed(pid);
        const bool asleep = chromium && focusedRead.error == AXError::noValue;
        logFocus([&] {
            return QStringLiteral("%1: app=%2 chromium=%3 axErr=%4")
                .arg(asleep ? QStringLiteral("chromium web a11y tree asleep") : QStringLiteral("no focused element"))
                .arg(bundle)
                .arg(chromium ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(focusedRead.error);
        });
        return std::nullopt;
    }
    if (chromium)
        m_chromium.markConfirmed(pid);

    const FieldTree tree = FieldTree::over(m_accessibility);
    // A hung application answers each read only at the time-out: give up at the first one.
    const auto gaveUp = [&] {
        if (!tree.didTimeOut())
            return false;
        m_lastReadTimedOut = true;
        logFocus([&] { return QStringLiteral("gave up: app not answering app=%1").arg(bundle); });
        return true;
    };
    const std::optional<QString> role = tree.string(*node, AX::role);
    if (gaveUp())
        return std::nullopt;
    const std::optional<QString> subrole = tree.string(*node, AX::subrole);
    if (gaveUp())
        return std::nullopt;
    if (role == AX::secureTextField || subrole == AX::secureTextField) {
        logFocus([&] { return QStringLiteral("skip: secure text field app=%1").arg(bundle); });
        return std::nullopt;
    }
    if (!FieldEligibility::hasEligibleRole(role, subrole)) {
        logFocus([&] {
            return QStringLiteral("ineligible role: app=%1 role=%2 subrole=%3")
                .arg(bundle, orNil(role), orNil(subrole));
        });
        return std::nullopt;
    }
    if (prefilter && prefilter->roleTest && !prefilter->roleTest(role, subrole)) {
        logFocus([&] { return QStringLiteral("skip: role not wanted by the prefilter app=%1").arg(bundle); });
        return std::nullopt;
    }

    const std::optional<QString> identifier = tree.string(*node, AX::identifier);
    if (gaveUp())
        return std::nullopt;
    std::optional<QString> domIdentifier;
    if (!identifier) {
        domIdentifier = tree.string(*node, AX::domIdentifier);
        if (gaveUp())
            return std::nullopt;
    }
    const std::optional<QString> usedIdentifier = identifier ? identifier : domIdentifier;
    const auto refuseIdentifier = [&] {
        logFocus([&] {
            return QStringLiteral("ineligible identifier: app=%1 id=%2")
                .arg(bundle, DebugLog::sensitive(usedIdentifier));
        });
        return std::nullopt;
    };
    if (usedIdentifier && SearchBoxRules::isBareSearchName(*usedIdentifier))
        return refuseIdentifier();

    const std::optional<QString> placeholder = tree.string(*node, AX::placeholderValue);
    if (gaveUp())
        return std::nullopt;
    if (placeholder && SearchBoxRules::containsMarker(*placeholder)) {
        logFocus([&] {
            return QStringLiteral("ineligible placeholder: app=%1 ph=%2").arg(bundle, DebugLog::sensitive(placeholder));
        });
        return std::nullopt;
    }

    std::optional<QString> label = FieldLabels::fieldLabel(*node, tree);
    if (gaveUp())
        return std::nullopt;
    bool harvested = false;
    if (!placeholder && !label) {
        if (usedIdentifier && SearchBoxRules::containsMarker(*usedIdentifier))
            return refuseIdentifier();
        const bool worthy = usedIdentifier && IdentifierHeuristic::isSignatureWorthy(*usedIdentifier);
        if (!worthy && role != AX::textArea) {
            label = FieldLabels::neighbourLabel(*node, tree);
            harvested = true;
            if (gaveUp())
                return std::nullopt;
            if (label) {
                logFocus([&] {
                    return QStringLiteral("harvested neighbour label: app=%1 label=%2")
                        .arg(bundle, DebugLog::sensitive(label));
                });
            }
        }
    }

    FieldContext context;
    context.appBundleID = bundle;
    context.fieldRole = role;
    context.fieldIdentifier = identifier;
    context.fieldDOMIdentifier = domIdentifier;
    context.fieldPlaceholder = placeholder;
    context.fieldLabel = label;
    context.labelIsHarvested = harvested;
    if (!FieldEligibility::isEligible(context, subrole)) {
        logFocus([&] {
            return QStringLiteral("ineligible: app=%1 role=%2 subrole=%3 id=%4 ph=%5 label=%6")
                .arg(bundle, orNil(role), orNil(subrole), DebugLog::sensitive(usedIdentifier),
                    DebugLog::sensitive(placeholder), DebugLog::sensitive(label));
        });
        return std::nullopt;
    }
    if (prefilter && prefilter->fieldTest && !prefilter->fieldTest(context, subrole)) {
        logFocus([&] { return QStringLiteral("skip: field not wanted by the prefilter app=%1").arg(bundle); });
        return std::nullopt;
    }
    // A page whose address did not come in time is not a page without one: its values would be
    // offered on every site, and the site's own never found.
    bool hostUnread = false;
    context.urlHost = pageHost(*app, node, &hostUnread);
    if (hostUnread) {
        m_lastReadTimedOut = true;
        logFocus([&] { return QStringLiteral("page address read timed out: app=%1").arg(bundle); });
        return std::nullopt;
    }
    logFocus([&] {
        return QStringLiteral("eligible: app=%1 host=%2 sig=%3")
            .arg(bundle, DebugLog::sensitive(context.urlHost), DebugLog::sensitive(context.signature()));
    });
    return FocusedField{*node, context, subrole};
}

ValueReadWithFlag FocusedFieldSource::readValue(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return {ValueRead::failed(), false};
    const AccessibilityRead read = m_accessibility.read(node, AX::value);
    return readFromAX(rawOf(read.value), read.error == AXError::success, read.error == AXError::noValue);
}

std::optional<RoleAndSubrole> FocusedFieldSource::readRoleAndSubrole(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    const AccessibilityRead role = m_accessibility.read(node, AX::role);
    if (role.error != AXError::success && role.error != AXError::noValue)
        return std::nullopt;
    return RoleAndSubrole{role.string(), m_accessibility.read(node, AX::subrole).string()};
}

std::optional<qint64> FocusedFieldSource::characterCount(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    return m_accessibility.read(node, AX::numberOfCharacters).number();
}

std::optional<QRect> FocusedFieldSource::extents(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    return m_accessibility.read(node, AX::frame).rect();
}

void FocusedFieldSource::observeValue(const FieldNode& node)
{
    stopObservingValue();
    if (!mayRead() || isOwnBus(node.busName) || !m_accessibility.application(node.busName))
        return;
    m_valueNode = node;
    m_accessibility.watchValueChanges(node.busName);
}

void FocusedFieldSource::stopObservingValue()
{
    if (!m_valueNode)
        return;
    m_valueNode.reset();
    m_accessibility.stopWatchingValueChanges();
}

void FocusedFieldSource::serveEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

FieldEnumeration FocusedFieldSource::enumerateFrontmostFields()
{
    return enumerateFields(frontmost());
}

FieldEnumeration FocusedFieldSource::enumerateFields(const std::optional<FieldApplication>& app)
{
    DebugLog& log = DebugLog::shared();
    if (isSecureInputOn()) {
        log.info(fillCategory, [] { return QStringLiteral("enumeration skipped: secure input engaged"); });
        return {};
    }
    // A browser can take a tenth of a second and more to answer a single question: the event loop
    // turns while each answer is awaited, as it does between the walk's stretches.
    m_accessibility.serveWhileWaiting(m_yield);
    const auto served = qScopeGuard([this] { m_accessibility.serveWhileWaiting({}); });
    const QString bundle = app && app->bundleID ? *app->bundleID : QString();
    const bool browser = BrowserPages::isBrowser(bundle);
    FieldContext base;
    base.appBundleID = bundle;
    const auto newWalk = [&] {
        return std::make_unique<FieldWalk>(
            FieldTree::over(m_accessibility), base, [this] { return m_scheduler.uptime(); }, m_yield);
    };
    // A walk that hands back the event loop would otherwise lose, at each turn, the details it asked
    // of whole rows of children at once, and ask for them again one by one. A browser's are held once
    // its tree is there: until then they are asked again to see it come.
    bool held = false;
    const auto hold = [&] {
        m_accessibility.holdReads();
        held = true;
    };
    const auto release = qScopeGuard([&] {
        if (held)
            m_accessibility.releaseReads();
    });
    // The window an event named last may be another of the application's: a dialog's activation can go
    // unannounced, and its main window be named after it. The user means the one they are typing in.
    // Finding it is part of the walk, within its time; an application of one window has no other. A
    // browser's page is where its focus is anyway.
    std::unique_ptr<FieldWalk> walk;
    std::optional<FieldNode> window;
    bool windowUntold = false;
    if (app && !browser) {
        hold();
        const AccessibilityRead windows = m_accessibility.read(app->accessible.node, AX::childCount);
        // Too busy to say how many windows it has, it cannot be told which holds the focus: the one
        // it calls active may be the main window behind the dialog the user is in (a key grab leaves
        // GTK calling none active). Listed too slowly, it is asked again rather than guessed at.
        if (windows.timedOut()) {
            log.info(fillCategory,
                [&] { return QStringLiteral("enumeration: too slow to count its windows: app=") + bundle; });
            FieldEnumeration none;
            none.limit = EnumerationLimit::AXTimeout;
            return none;
        }
        const qint64* count = std::get_if<qint64>(&windows.value);
        if (!count || *count > 1) {
            walk = newWalk();
            window = walk->windowHoldingFocus(app->accessible.node);
            // While a key grab holds the keyboard (the Fill All chord's own), GTK calls none of the
            // application's windows active and none of its fields focused, and the window an event
            // named may be the main one behind the dialog. The X server still gives the keyboard to
            // the window it took it from: the one of that title.
            if (!window) {
                // The climb may have been cut short, which spends its walk: the window found by its
                // title is walked in full time of its own.
                walk = newWalk();
                window = windowTitledAsActive(*app);
            }
        }
        // A climb cut short has spent its walk: the window found otherwise gets a walk of its own.
        if (!window)
            walk = newWalk();
    }
    if (!window && app)
        window = windowOf(*app, &windowUntold);
    if (!window) {
        log.info(fillCategory, [&] {
            return QStringLiteral("enumeration found no window: app=%1%2")
                .arg(bundle, windowUntold ? QStringLiteral(" (it answered too slowly)") : QString());
        });
        // An application too busy to say which window it has may well show fields: listed too
        // slowly, it is asked again, as for a walk that ran out of time.
        FieldEnumeration none;
        if (windowUntold)
            none.limit = EnumerationLimit::AXTimeout;
        return none;
    }
    if (browser) {
        askForChromiumTree(*app, [&] {
            // Missing, or there but still empty.
            const FieldTree tree = FieldTree::over(m_accessibility);
            const std::optional<FieldNode> page = BrowserPages::findWebArea(*window, 0, tree);
            return (page && !tree.children(*page).empty()) || tree.didTimeOut();
        });
    }
    bool hostUnread = false;
    if (browser) {
        // The fill is for the site of the field it starts from: the page's, or a frame's of its own.
        const std::optional<QUrl> site
            = siteURL(*app, m_accessibility.read(app->accessible.node, AX::focusedUIElement).element(), &hostUnread);
        base.urlHost = BrowserPages::hostOf(site);
        walk = newWalk();
        walk->keepToOrigin(BrowserPages::originOf(site));
    }

    if (!held)
        hold();
    FieldEnumeration result = walk->run(*window, browser);
    // Fields listed as a page of no site would be offered no value of their own: a slow listing.
    if (hostUnread && !result.limit)
        result.limit = EnumerationLimit::AXTimeout;
    if (walk->missedWebArea())
        log.info(fillCategory,
            [&] { return QStringLiteral("no web area below the browser window (%1)").arg(walk->noWebAreaReason()); });
    log.info(fillCategory, [&] {
        return QStringLiteral("enumerated %1 field(s) app=%2 host=%3 limit=%4")
            .arg(result.fields.size())
            .arg(bundle, DebugLog::sensitive(base.urlHost),
                result.limit ? enumerationLimitName(*result.limit) : QStringLiteral("none"));
    });
    return result;
}

bool FocusedFieldSource::focus(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return true;
    return m_accessibility.write(node, AX::focused, true) != AXError::attributeUnsupported;
}

bool FocusedFieldSource::isFocused(const FieldApplication& app, const FieldNode& node)
{
    if (!mayRead() || node.busName != app.accessible.busName)
        return false;
    // The field's own state is one question; the application's focused element may take a walk of
    // its window when no focus event named it.
    return m_accessibility.read(node, AX::focused).value == AccessibilityValue(true);
}

bool FocusedFieldSource::hasFocus(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return false;
    return m_accessibility.read(node, AX::focused).value == AccessibilityValue(true);
}

std::optional<bool> FocusedFieldSource::isHiddenByPage(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return false;
    FieldWalk walk(FieldTree::over(m_accessibility), FieldContext(), [this] { return m_scheduler.uptime(); });
    return walk.hiddenInItsPage(node);
}

bool FocusedFieldSource::setTextContents(const FieldNode& node, const QString& text)
{
    return mayRead() && !isOwnBus(node.busName) && m_accessibility.setTextContents(node, text);
}

} // namespace gloamer
