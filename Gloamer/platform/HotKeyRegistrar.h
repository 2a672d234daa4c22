#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace gloamer {

// Carbon modifier bits, the form in which chords are stored in the defaults.
namespace CarbonModifier {
inline constexpr std::uint32_t command = 0x100; // Super on X11
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800; // Alt on X11
inline constexpr std::uint32_t control = 0x1000;
inline constexpr std::uint32_t all = command | shift | option | control;
} // namespace CarbonModifier

enum class HotKeyError {
    unavailable, // no display connection (offscreen platform, Wayland without XWayland)
    unmappedKey, // the key code has no key on this keyboard (or no entry in the ANSI key table)
    alreadyTaken, // another client holds the chord (BadAccess)
};

QString describe(HotKeyError error);

// One grabbed chord. Releasing it (destruction, reset or move-assignment over it) ungrabs the chord;
// a default-constructed registration holds nothing. Safe to outlive its registrar: it then does nothing.
class HotKeyRegistration {
public:
    HotKeyRegistration() = default;
    explicit HotKeyRegistration(std::function<void()> release);
    ~HotKeyRegistration();

    HotKeyRegistration(HotKeyRegistration&& other) noexcept;
    HotKeyRegistration& operator=(HotKeyRegistration&& other) noexcept;
    HotKeyRegistration(const HotKeyRegistration&) = delete;
    HotKeyRegistration& operator=(const HotKeyRegistration&) = delete;

    bool isActive() const { return static_cast<bool>(m_release); }
    void reset();

private:
    std::function<void()> m_release;
};

// System-wide key chords, given as a Carbon virtual key code (ANSI layout) and a Carbon modifier mask.
// Main thread only; `onPressed` runs on the main thread for each press of the chord, however the lock
// keys (Caps Lock, Num Lock) stand.
class HotKeyRegistrar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKeyRegistrar() override = default;

    virtual std::expected<HotKeyRegistration, HotKeyError> registerChord(
        std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed)
        = 0;

    // Sends the chord to the focused application as if typed (the magic-paste pass-through). The caller
    // releases its own registration of the chord first, or the synthetic press is caught again.
    // False when nothing could be sent.
    virtual bool sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers) = 0;

signals:
    // Every registered chord press, after its callback ran.
    void chordPressed(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers);
};

} // namespace gloamer

namespace gloamer::CarbonKeys {

// The X keysym of the key that a Carbon virtual key code names on the ANSI layout (letters as their
// lower-case keysym). nullopt for a code outside the table.
std::optional<std::uint32_t> keysym(std::uint32_t carbonKeyCode);

} // namespace gloamer::CarbonKeys
