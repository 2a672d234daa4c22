#include "hotkeys/HotKeyManager.h"

#include "core/DebugLog.h"
#include "platform/DefaultsDomain.h"

#include <QLoggingCategory>
#include <QPointer>

#include <limits>

namespace gloamer {

Q_LOGGING_CATEGORY(lcHotKeys, "gloamer.hotkey")

namespace {
constexpr std::uint32_t keyD = 2;
constexpr std::uint32_t keyV = 9;
constexpr auto passThroughRegrabDelay = std::chrono::milliseconds(200);

QString slotName(HotKeySlot slot)
{
    switch (slot) {
    case HotKeySlot::panel:
        return QStringLiteral("panel");
    case HotKeySlot::magicPaste:
        return QStringLiteral("magic paste");
    case HotKeySlot::fillAll:
        return QStringLiteral("Fill All");
    }
    return {};
}
} // namespace

const std::array<HotKeySlotInfo, 3>& HotKeyManager::slotTable()
{
    static const std::array<HotKeySlotInfo, 3> table{{
        {HotKeySlot::panel, QStringLiteral("hotkey.keyCode"), QStringLiteral("hotkey.modifiers"),
            KeyChord{keyD, KeyChord::command}},
        {HotKeySlot::magicPaste, QStringLiteral("hotkey.magic.keyCode"), QStringLiteral("hotkey.magic.modifiers"),
            KeyChord{keyV, KeyChord::command | KeyChord::shift}},
        {HotKeySlot::fillAll, QStringLiteral("hotkey.fillAll.keyCode"), QStringLiteral("hotkey.fillAll.modifiers"),
            KeyChord{keyD, KeyChord::command | KeyChord::shift}},
    }};
    return table;
}

const HotKeySlotInfo& HotKeyManager::info(HotKeySlot slot)
{
    return slotTable()[std::size_t(slot) - 1];
}

HotKeyManager::HotKeyManager(
    DefaultsDomain& defaults, HotKeyRegistrar& registrar, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_registrar(registrar), m_scheduler(scheduler)
{
    // After a keymap change the registrar grabs every chord anew, and another client may have taken one.
    connect(&m_registrar, &HotKeyRegistrar::chordTakenElsewhere, this,
        [](std::uint32_t keyCode, std::uint32_t modifiers) {
            qCWarning(lcHotKeys).noquote()
                << KeyChord{keyCode, modifiers}.displayText() + QStringLiteral(" is held by another program")
                       + QStringLiteral(" after a keymap change: it does nothing until the other program lets go");
        });
}

// Releasing the manager leaves the grabs to their RAII handles; it lives as long as the application.
HotKeyManager::~HotKeyManager() = default;

void HotKeyManager::install()
{
    m_installed = true;
    registerPanel();
    registerMagic();
    registerFillAll();
}

void HotKeyManager::uninstall()
{
    m_paused = false;
    m_installed = false;
    for (const auto& s : slotTable())
        releaseSlot(s.slot);
    for (const auto& s : slotTable())
        setFailure(s.slot, std::nullopt);
}

void HotKeyManager::pause()
{
    m_paused = true;
    for (const auto& s : slotTable())
        releaseSlot(s.slot);
}

void HotKeyManager::resume()
{
    m_paused = false;
    registerPanel();
    registerMagic();
    registerFillAll();
}

void HotKeyManager::registerPanel()
{
    registerSlot(HotKeySlot::panel);
}
void HotKeyManager::registerMagic()
{
    registerSlot(HotKeySlot::magicPaste);
}
void HotKeyManager::registerFillAll()
{
    registerSlot(HotKeySlot::fillAll);
}

void HotKeyManager::update(std::uint32_t keyCode, std::uint32_t modifiers)
{
    storeChord(HotKeySlot::panel, keyCode, modifiers);
}

void HotKeyManager::updateMagicHotkey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    storeChord(HotKeySlot::magicPaste, keyCode, modifiers);
}

void HotKeyManager::updateFillAllHotkey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    storeChord(HotKeySlot::fillAll, keyCode, modifiers);
}

void HotKeyManager::storeChord(HotKeySlot slot, std::uint32_t keyCode, std::uint32_t modifiers)
{
    emit aboutToChange();
    const auto& row = info(slot);
    // One change: a reader between two writes would see the new key with the old modifiers.
    m_defaults.setValues({{row.keyCodeKey, qint64(keyCode)}, {row.modifiersKey, qint64(modifiers)}});
    registerSlot(slot);
}

void HotKeyManager::registerSlot(HotKeySlot slot)
{
    releaseSlot(slot);
    if (!m_installed || m_paused) {
        setFailure(slot, std::nullopt);
        return;
    }
    const KeyChord wanted = chord(slot);
    QPointer<HotKeyManager> self(this);
    const auto id = std::uint32_t(slot);
    auto result = m_registrar.registerChord(wanted.keyCode, wanted.modifiers, [self, id] {
        if (self)
            self->dispatch(id);
    });
    if (result) {
        grab(slot).registration = std::move(*result);
        setFailure(slot, std::nullopt);
        return;
    }
    // A chord another application holds would otherwise just never fire; say so, and keep the reason
    // where the settings can show it.
    DebugLog::shared().warn(QStringLiteral("hotkey"),
        QStringLiteral("%1 chord %2 not registered: %3")
            .arg(slotName(slot), wanted.displayText(), describe(result.error())));
    if (result.error() == HotKeyError::alreadyTaken)
        qCWarning(lcHotKeys).noquote() << QStringLiteral("%1 is held by another program: the %2 shortcut is not registered")
                                              .arg(wanted.displayText(), slotName(slot));
    setFailure(slot, HotKeyFailure{slot, wanted, result.error()});
}

void HotKeyManager::releaseSlot(HotKeySlot slot)
{
    grab(slot).registration.reset();
}

void HotKeyManager::setFailure(HotKeySlot slot, std::optional<HotKeyFailure> failure)
{
    if (grab(slot).failure == failure)
        return;
    grab(slot).failure = std::move(failure);
    emit registrationFailuresChanged();
}

void HotKeyManager::dispatch(std::uint32_t id)
{
    std::function<void()> callback;
    switch (id) {
    case std::uint32_t(HotKeySlot::panel):
        callback = onTrigger;
        break;
    case std::uint32_t(HotKeySlot::magicPaste):
        callback = onMagicPaste;
        break;
    case std::uint32_t(HotKeySlot::fillAll):
        callback = onFillAll;
        break;
    default:
        return;
    }
    if (callback)
        callback();
}

void HotKeyManager::passThroughMagic()
{
    if (!m_installed)
        return;
    // Released first, or the synthetic press would be caught by our own grab again.
    releaseSlot(HotKeySlot::magicPaste);
    const KeyChord magic = chord(HotKeySlot::magicPaste);
    if (magic.keyCode <= 0xFFFF)
        m_registrar.sendChord(magic.keyCode, magic.modifiers);
    QPointer<HotKeyManager> self(this);
    m_magicRegrab = m_scheduler.runAfter(passThroughRegrabDelay, [self] {
        if (self)
            self->registerMagic();
    });
}

std::uint32_t HotKeyManager::stored(const QString& key, std::uint32_t defaultValue) const
{
    if (!m_defaults.contains(key))
        return defaultValue;
    // Only the settings write these keys; a value that is not a 32-bit unsigned integer did not come
    // from them, and the default is the chord the user can still rely on.
    const auto value = m_defaults.intValue(key);
    if (!value || *value < 0 || *value > qint64(std::numeric_limits<std::uint32_t>::max()))
        return defaultValue;
    return std::uint32_t(*value);
}

KeyChord HotKeyManager::chord(HotKeySlot slot) const
{
    const auto& row = info(slot);
    return KeyChord{
        stored(row.keyCodeKey, row.defaultChord.keyCode), stored(row.modifiersKey, row.defaultChord.modifiers)};
}

bool HotKeyManager::isRegistered(HotKeySlot slot) const
{
    return grab(slot).registration.isActive();
}

std::vector<HotKeyFailure> HotKeyManager::registrationFailures() const
{
    std::vector<HotKeyFailure> failures;
    for (const auto& g : m_grabs)
        if (g.failure)
            failures.push_back(*g.failure);
    return failures;
}

} // namespace gloamer
