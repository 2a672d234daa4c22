#pragma once

#include "hotkeys/KeyChord.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

class DefaultsDomain;

// The three global chords, by their hot-key id.
enum class HotKeySlot : std::uint32_t { panel = 1, magicPaste = 2, fillAll = 3 };

// Where a slot's chord is stored and what it is when nothing is stored.
struct HotKeySlotInfo {
    HotKeySlot slot;
    QString keyCodeKey;
    QString modifiersKey;
    KeyChord defaultChord;
};

// A chord that should be grabbed but is not (another application holds it, or the keyboard has no
// such key), so the settings can say why it does nothing.
struct HotKeyFailure {
    HotKeySlot slot;
    KeyChord chord;
    HotKeyError error;
    bool operator==(const HotKeyFailure&) const = default;
};

// The application's three system-wide chords: show or hide the panel, magic paste, Fill All. The
// chords live in the shared defaults domain; the clipboard module installs them while it is active and
// the shortcut settings re-record them. Chords are grabbed only while installed and not paused; every
// (re)registration releases the slot's previous grab first, so no chord is ever grabbed twice.
// Main thread only.
class HotKeyManager : public QObject {
    Q_OBJECT
public:
    HotKeyManager(
        DefaultsDomain& defaults, HotKeyRegistrar& registrar, Scheduler& scheduler, QObject* parent = nullptr);
    ~HotKeyManager() override;

    static const std::array<HotKeySlotInfo, 3>& slotTable();
    static const HotKeySlotInfo& info(HotKeySlot slot);

    std::function<void()> onTrigger;
    std::function<void()> onMagicPaste;
    std::function<void()> onFillAll;

    // Starts answering presses and grabs the three chords. Calling it again re-grabs them.
    void install();
    // Releases the three chords and stops answering presses; ends a pause. Callbacks stay as they are.
    void uninstall();
    // Releases the three chords while a new one is being recorded; `install()` state is kept.
    void pause();
    // Ends a pause and grabs the three chords again (the shortcut recorder calls it when recording
    // ends; without it a pause would leave every chord released until the module is switched off and on).
    void resume();

    // (Re)grab one chord from the defaults; only releases it when not installed or paused.
    void registerPanel();
    void registerMagic();
    void registerFillAll();

    // Store a new chord for a slot and re-grab it.
    void update(std::uint32_t keyCode, std::uint32_t modifiers);
    void updateMagicHotkey(std::uint32_t keyCode, std::uint32_t modifiers);
    void updateFillAllHotkey(std::uint32_t keyCode, std::uint32_t modifiers);

    // Lets the magic-paste chord through to the focused application: releases its grab, types the
    // chord, and grabs it again 0.2 s later. Does nothing unless installed.
    void passThroughMagic();

    // A stored chord value; the default when nothing (or nothing usable) is stored.
    std::uint32_t stored(const QString& key, std::uint32_t defaultValue) const;
    KeyChord chord(HotKeySlot slot) const;

    bool isInstalled() const { return m_installed; }
    bool isPaused() const { return m_paused; }
    bool isRegistered(HotKeySlot slot) const;
    // Chords that were asked for but could not be grabbed, in slot order.
    std::vector<HotKeyFailure> registrationFailures() const;

signals:
    // Before a chord is changed by `update...` (the settings views refresh on it).
    void aboutToChange();
    // The set of chords that could not be grabbed changed.
    void registrationFailuresChanged();

private:
    struct Grab {
        HotKeyRegistration registration;
        std::optional<HotKeyFailure> failure;
    };
    void registerSlot(HotKeySlot slot);
    void releaseSlot(HotKeySlot slot);
    void storeChord(HotKeySlot slot, std::uint32_t keyCode, std::uint32_t modifiers);
    void dispatch(std::uint32_t id);
    void setFailure(HotKeySlot slot, std::optional<HotKeyFailure> failure);
    Grab& grab(HotKeySlot slot) { return m_grabs[std::size_t(slot) - 1]; }
    const Grab& grab(HotKeySlot slot) const { return m_grabs[std::size_t(slot) - 1]; }

    DefaultsDomain& m_defaults;
    HotKeyRegistrar& m_registrar;
    Scheduler& m_scheduler;
    std::array<Grab, 3> m_grabs;
    bool m_installed = false;
    bool m_paused = false;
    ScheduledTask m_magicRegrab;
};

} // namespace gloamer
