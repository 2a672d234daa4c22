#pragma once

#include <QObject>

#include <cstdint>

namespace gloamer {

// The modifiers held, by the X keyboard state, when the paste key went down.
struct PasteKeyPress {
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool operator==(const PasteKeyPress&) const = default;
};

// Any other key press, for the suggestion island that follows typing in another application: the key
// by the program's one key table (Carbon codes of the ANSI layout), the modifiers held as Carbon bits.
struct GlobalKeyPress {
    static constexpr std::uint16_t unknownKey = 0xFFFF; // a key the table does not name

    std::uint16_t keyCode = unknownKey;
    std::uint32_t modifiers = 0;
    bool isRepeat = false; // the key was already down
    bool operator==(const GlobalKeyPress&) const = default;
};

// Listens, without grabbing anything, for the user's Control+V in other applications. Every other
// press is dropped where it arrives: never queued, logged or kept; the monitor only triggers (a key
// that types text says only that it went down, never which it was). Nothing is reported while one of
// the program's own windows has focus. Main thread.
class GlobalKeyMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalKeyMonitor() override;

    // False when the display offers no way to listen (no X input extension).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // While at least one holder wants them, every other key press (modifier keys alone excepted) and
    // every press of the primary or secondary button is reported too, whether or not the paste
    // monitor runs; still nothing while one of the program's own windows has focus. Each retain is
    // matched by one release. False when the display offers no way to listen.
    bool retainPresses();
    void releasePresses();
    bool reportsPresses() const { return m_pressHolders > 0; }

signals:
    void pastePressed(gloamer::PasteKeyPress press);
    // While the paste monitor runs: a key that types into a text field (a character, Backspace or
    // Delete, with no modifier but Shift) went down in another application. Nothing says which.
    void typingPressed();
    void keyPressed(gloamer::GlobalKeyPress press);
    // 1 primary, 3 secondary.
    void buttonPressed(int button);

protected:
    // Called when the first holder arrives and after the last one leaves.
    virtual bool setPressesWanted(bool wanted) = 0;

private:
    int m_pressHolders = 0;
};

} // namespace gloamer
