#include "fields/FocusedFieldSource.h"

#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/ChromiumAccessibility.h"
#include "fields/FieldLabels.h"
#include "fields/SearchBoxRules.h"
#include "platform/AccessibilityNames.h"
#include "platform/AccessibilityTrust.h"

namespace gloamer {

namespace {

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
    return QVariant(0);  // any other type: not a text
}

} // namespace

FocusedFieldSource::FocusedFieldSource(Accessibility& accessibility, FrontmostApplication& frontmost,
                                       AccessibilityTrust& trust, ChromiumAccessibility& chromium,
                                       Scheduler& scheduler, QObject* parent)
    : QObject(parent), accessibility_(accessibility), frontmost_(frontmost), trust_(trust), chromium_(chromium),
      scheduler_(scheduler)
{
    connect(&accessibility_, &Accessibility::focusGained, this,
            [this](const FieldNode& node) { noteEvent(node, false); });
    connect(&accessibility_, &Accessibility::windowActivated, this,
            [this](const FieldNode& window) { noteEvent(window, true); });
    connect(&accessibility_, &Accessibility::focusLost, this, [this](const FieldNode& node) {
        // Keystrokes of the next field (a password, say) must not reach a listener meant for this one.
        if (valueNode_ && *valueNode_ == node)
            accessibility_.stopWatchingValueChanges();
    });
    connect(&accessibility_, &Accessibility::valueChanged, this, [this](const FieldNode& node) {
        if (valueNode_ && *valueNode_ == node)
            emit valueChanged();
    });
    connect(&accessibility_, &Accessibility::applicationRemoved, this, [this](const QString& busName) {
        latestWindow_.remove(busName);
        if (latestBus_ == busName)
            latestBus_.clear();
    });
    // Bare X sessions send no accessibility activation; a window manager's activation counts too.
    connect(&frontmost_, &FrontmostApplication::applicationActivated, this, [this] {
        if (following_)
            scheduleReport();
    });
}

FocusedFieldSource::~FocusedFieldSource()
{
    if (following_)
        accessibility_.stopListening();
    if (valueNode_)
        accessibility_.stopWatchingValueChanges();
}

// The one place that asks whether the program may read other applications at all.
bool FocusedFieldSource::mayRead() const
{
    return trust_.isTrusted() && accessibility_.isAvailable();
}

bool FocusedFieldSource::isOwnBus(const QString& busName)
{
    const auto app = accessibility_.application(busName);
    return app && app->pid == frontmost_.ownPid();
}

void FocusedFieldSource::noteEvent(const FieldNode& node, bool isWindow)
{
    if (!following_ || isOwnBus(node.busName))
        return;
    latestBus_ = node.busName;
    if (isWindow)
        latestWindow_.insert(node.busName, node);
    scheduleReport();
}

void FocusedFieldSource::scheduleReport()
{
    debounce_ = scheduler_.runAfter(debounceInterval, this, [this] { emit focusChanged(); });
}

void FocusedFieldSource::startFollowing()
{
    if (following_)
        return;
    following_ = true;
    accessibility_.startListening();
}

void FocusedFieldSource::stopFollowing()
{
    if (!following_)
        return;
    following_ = false;
    accessibility_.stopListening();
    debounce_.cancel();
}

std::optional<AccessibleApplication> FocusedFieldSource::matchApplication(const RunningApplication& active)
{
    std::optional<AccessibleApplication> latest;
    if (!latestBus_.isEmpty())
        latest = accessibility_.application(latestBus_);
    if (latest && latest->pid == active.pid)
        return latest;
    for (const AccessibleApplication& app : accessibility_.applications()) {
        if (app.pid == active.pid)
            return app;
    }
    // Sandboxed applications show the bus another pid than the window: match the window itself.
    if (!latest)
        return std::nullopt;
    const auto facts = frontmost_.windowFacts(active.window);
    const auto window = latestWindow_.value(latest->busName);
    if (!facts || window.isNull())
        return std::nullopt;
    const AccessibilityRead title = accessibility_.read(window, AX::title);
    if (title.string().value_or(QString()) != facts->title)
        return std::nullopt;
    const auto frame = accessibility_.read(window, AX::frame).rect();
    if (frame && facts->frame.isValid() && *frame != facts->frame)
        return std::nullopt;
    return latest;
}

std::optional<FieldApplication> FocusedFieldSource::frontmost()
{
    if (!mayRead())
        return std::nullopt;
    const std::optional<RunningApplication> active = frontmost_.frontmost();
    if (!active || active->pid == frontmost_.ownPid())
        return std::nullopt;
    const std::optional<AccessibleApplication> app = matchApplication(*active);
    if (!app || app->pid == frontmost_.ownPid())
        return std::nullopt;
    FieldApplication result{*app, active->bundleID, active->pid, active->window, std::nullopt};
    if (const auto window = latestWindow_.constFind(app->busName); window != latestWindow_.constEnd())
        result.window = *window;
    return result;
}

std::optional<FieldNode> FocusedFieldSource::windowOf(const FieldApplication& app)
{
    if (app.window)
        return app.window;
    const FieldNode& root = app.accessible.node;
    if (auto window = accessibility_.read(root, AX::focusedWindow).element())
        return window;
    if (auto windows = accessibility_.read(root, AX::windows).elements(); windows && !windows->empty())
        return windows->front();
    return std::nullopt;
}

std::optional<QString> FocusedFieldSource::pageHost(const FieldApplication& app, const std::optional<FieldNode>& focused)
{
    if (!app.bundleID)
        return std::nullopt;
    if (!BrowserPages::isBrowser(*app.bundleID))
        return std::nullopt;
    const FieldTree tree = FieldTree::over(accessibility_);
    if (focused) {
        if (auto url = BrowserPages::pageURL(*focused, tree))
            return BrowserPages::hostOf(url);
        if (tree.didTimeOut())
            return std::nullopt;
    }
    return BrowserPages::hostOf(BrowserPages::currentURL(*app.bundleID, std::nullopt, windowOf(app), tree));
}

std::optional<FocusedField> FocusedFieldSource::currentField(const std::optional<FieldPrefilter>& prefilter)
{
    if (isSecureInputOn())
        return std::nullopt;
    const std::optional<FieldApplication> app = frontmost();
    if (!app || !app->bundleID)
        return std::nullopt;
    const QString bundle = *app->bundleID;
    const qint64 pid = app->accessible.pid;
    const bool chromium = BrowserPages::isChromiumFamily(bundle);
    chromium_.enableIfNeeded(bundle, pid, app->accessible.node);

    const AccessibilityRead focusedRead = accessibility_.read(app->accessible.node, AX::focusedUIElement);
    const std::optional<FieldNode> node = focusedRead.element();
    if (!node) {
        if (chromium)
            chromium_.unmarkConfirmed(pid);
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
        chromium_.markConfirmed(pid);

    const FieldTree tree = FieldTree::over(accessibility_);
    // A hung application answers each read only at the time-out: give up at the first one.
    const auto gaveUp = [&] {
        if (!tree.didTimeOut())
            return false;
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
            return QStringLiteral("ineligible role: app=%1 role=%2 subrole=%3").arg(bundle, orNil(role), orNil(subrole));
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
            return QStringLiteral("ineligible identifier: app=%1 id=%2").arg(bundle, DebugLog::sensitive(usedIdentifier));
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
    context.urlHost = pageHost(*app, node);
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
    const AccessibilityRead read = accessibility_.read(node, AX::value);
    return readFromAX(rawOf(read.value), read.error == AXError::success, read.error == AXError::noValue);
}

std::optional<RoleAndSubrole> FocusedFieldSource::readRoleAndSubrole(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    const AccessibilityRead role = accessibility_.read(node, AX::role);
    if (role.error != AXError::success && role.error != AXError::noValue)
        return std::nullopt;
    return RoleAndSubrole{role.string(), accessibility_.read(node, AX::subrole).string()};
}

std::optional<qint64> FocusedFieldSource::characterCount(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    return accessibility_.read(node, AX::numberOfCharacters).number();
}

std::optional<QRect> FocusedFieldSource::extents(const FieldNode& node)
{
    if (!mayRead() || isOwnBus(node.busName))
        return std::nullopt;
    return accessibility_.read(node, AX::frame).rect();
}

void FocusedFieldSource::observeValue(const FieldNode& node)
{
    stopObservingValue();
    if (!mayRead() || isOwnBus(node.busName) || !accessibility_.application(node.busName))
        return;
    valueNode_ = node;
    accessibility_.watchValueChanges(node.busName);
}

void FocusedFieldSource::stopObservingValue()
{
    if (!valueNode_)
        return;
    valueNode_.reset();
    accessibility_.stopWatchingValueChanges();
}

FieldEnumeration FocusedFieldSource::enumerateFrontmostFields()
{
    DebugLog& log = DebugLog::shared();
    if (isSecureInputOn()) {
        log.info(fillCategory, [] { return QStringLiteral("enumeration skipped: secure input engaged"); });
        return {};
    }
    const std::optional<FieldApplication> app = frontmost();
    const QString bundle = app && app->bundleID ? *app->bundleID : QString();
    const std::optional<FieldNode> window = app ? windowOf(*app) : std::nullopt;
    if (!window) {
        log.info(fillCategory, [&] { return QStringLiteral("enumeration found no window: app=") + bundle; });
        return {};
    }
    const bool browser = BrowserPages::isBrowser(bundle);
    FieldContext base;
    base.appBundleID = bundle;
    if (browser)
        base.urlHost = pageHost(*app, accessibility_.read(app->accessible.node, AX::focusedUIElement).element());

    FieldWalk walk(FieldTree::over(accessibility_), base, [this] { return scheduler_.uptime(); }, yield_);
    FieldEnumeration result = walk.run(*window, browser);
    if (walk.missedWebArea())
        log.info(fillCategory, [&] { return QStringLiteral("no web area below the browser window (%1)").arg(walk.noWebAreaReason()); });
    log.info(fillCategory, [&] {
        return QStringLiteral("enumerated %1 field(s) app=%2 host=%3 limit=%4")
            .arg(result.fields.size())
            .arg(bundle, DebugLog::sensitive(base.urlHost),
                 result.limit ? enumerationLimitName(*result.limit) : QStringLiteral("none"));
    });
    return result;
}

void FocusedFieldSource::focus(const FieldNode& node)
{
    if (mayRead() && !isOwnBus(node.busName))
        accessibility_.write(node, AX::focused, true);
}

bool FocusedFieldSource::isFocused(const FieldApplication& app, const FieldNode& node)
{
    if (!mayRead())
        return false;
    return accessibility_.read(app.accessible.node, AX::focusedUIElement).element() == node;
}

bool FocusedFieldSource::setTextContents(const FieldNode& node, const QString& text)
{
    return mayRead() && !isOwnBus(node.busName) && accessibility_.setTextContents(node, text);
}

} // namespace gloamer
