#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace gloamer {

class GlobalKeyMonitor;

// Follows key presses made in another application while the island shows, without taking them: in
// `arrows` mode Left and Right step the island's values and the first other key (a chord included)
// ends the arrow session; in `typing` mode every key but Escape means the field's text may have
// changed. Main thread.
class NotchKeyWatcher : public QObject {
    Q_OBJECT
public:
    enum class Mode { arrows, typing };

    struct KeyPress {
        std::uint16_t keyCode = 0; // the program's key codes (Carbon, ANSI layout)
        std::uint32_t modifiers = 0; // Carbon modifier bits
        bool isRepeat = false;
        bool operator==(const KeyPress&) const = default;
    };

    // How presses reach the watcher: `install` starts delivering them to the handler and answers a
    // token (none when it cannot), `remove` ends that delivery.
    struct Driver {
        std::function<std::optional<int>(std::function<void(const KeyPress&)>)> install;
        std::function<void(int)> remove;
    };

    // Presses of the global key monitor. A press that completes one of the program's own hot keys
    // (`isOwnChord`) is not delivered: it is the program's, not typing.
    static Driver monitorDriver(GlobalKeyMonitor& monitor, std::function<bool(const KeyPress&)> isOwnChord = {});

    NotchKeyWatcher(Driver driver, Mode mode, QObject* parent = nullptr);
    ~NotchKeyWatcher() override;

    std::function<void(int)> onStep; // -1 or +1
    std::function<void()> onRelease;

    Mode mode() const { return m_mode; }
    bool isRunning() const { return m_token.has_value(); }

    void start();
    void stop();

    // One press, as the driver delivers it.
    void handle(const KeyPress& press);

private:
    Driver m_driver;
    Mode m_mode;
    std::optional<int> m_token;
};

} // namespace gloamer
