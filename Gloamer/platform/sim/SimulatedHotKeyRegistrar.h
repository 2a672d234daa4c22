#pragma once

#include "platform/HotKeyRegistrar.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace gloamer {

// A registrar without a display: it keeps the registered chords, lets a test press one or mark one as
// held by another client, and records the chords it was asked to send.
class SimulatedHotKeyRegistrar : public HotKeyRegistrar {
    Q_OBJECT
public:
    struct Chord {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        bool operator==(const Chord&) const = default;
        auto operator<=>(const Chord&) const = default;
    };

    explicit SimulatedHotKeyRegistrar(QObject* parent = nullptr);
    ~SimulatedHotKeyRegistrar() override;

    std::expected<HotKeyRegistration, HotKeyError> registerChord(
        std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers, std::function<void()> onPressed) override;
    bool sendChord(std::uint32_t carbonKeyCode, std::uint32_t carbonModifiers) override;

    // The chords registered now, oldest registration first (a chord may be registered more than once).
    std::vector<Chord> registeredChords() const;
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    // Every successful registration so far, released or not.
    int registrationsMade() const { return m_registrationsMade; }

    // Presses the chord as the user would: every live registration of it is called. False when none.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);

    // Another client grabs (or lets go of) a chord; registering it then fails with alreadyTaken.
    void setTakenByOtherClient(std::uint32_t keyCode, std::uint32_t modifiers, bool taken = true);
    // Without a display every registration fails with unavailable.
    void setAvailable(bool available) { m_available = available; }
    // Whether sendChord succeeds.
    void setCanSend(bool canSend) { m_canSend = canSend; }

    const std::vector<Chord>& sentChords() const { return m_sent; }

private:
    struct Live {
        quint64 id;
        Chord chord;
        std::function<void()> onPressed;
    };

    std::vector<Live> m_live;
    std::set<Chord> m_taken;
    std::vector<Chord> m_sent;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_nextID = 1;
    int m_registrationsMade = 0;
    bool m_available = true;
    bool m_canSend = true;
};

} // namespace gloamer
