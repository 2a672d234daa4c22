#pragma once

#include <QObject>

namespace gloamer {

// The modifiers held, by the X keyboard state, when the paste key went down.
struct PasteKeyPress {
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool operator==(const PasteKeyPress&) const = default;
};

// Listens, without grabbing anything, for the user's Control+V in other applications. Every other
// press is dropped where it arrives: never queued, logged or kept; the monitor only triggers. Nothing
// is reported while one of the program's own windows has focus. Main thread.
class GlobalKeyMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalKeyMonitor() override;

    // False when the display offers no way to listen (no X input extension).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void pastePressed(gloamer::PasteKeyPress press);
};

} // namespace gloamer
