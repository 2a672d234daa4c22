#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

// Why a move into the applications folder did not happen.
enum class MoveFailure { otherCopyRunning, notOurApp, copyFailed };

QString moveFailureName(MoveFailure failure);

// The end of a move: the program now lies at `destination` and must be started from there, or it
// did not move, for `failure`.
struct MoveOutcome {
    enum class Kind { moved, failed };
    Kind kind = Kind::failed;
    QString destination;
    MoveFailure failure = MoveFailure::copyFailed;

    static MoveOutcome moved(QString destination) { return {Kind::moved, std::move(destination), {}}; }
    static MoveOutcome failed(MoveFailure failure) { return {Kind::failed, {}, failure}; }

    bool operator==(const MoveOutcome& other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::moved ? destination == other.destination : failure == other.failure;
    }
};

// Where the running program lies. A read-only image or a quarantined copy would have to move before
// a permission given to it could last; on Linux the permission is the session's, so neither occurs
// live and only the simulated system reports them.
struct AppLocation {
    enum class Kind { diskImage, translocated, installed, elsewhere };
    Kind kind = Kind::elsewhere;
    // The read-only volume a relaunch may detach (disk image and translocated copies only).
    std::optional<QString> volume;

    bool needsMove() const { return kind == Kind::diskImage || kind == Kind::translocated; }
    // "diskImage", "translocated ejects=true", "installed", "elsewhere".
    QString label() const;
    bool operator==(const AppLocation& other) const
    {
        if (kind != other.kind)
            return false;
        return (kind != Kind::diskImage && kind != Kind::translocated) || volume == other.volume;
    }
};

// What the accessibility grant needs of the desktop: where the program lies, the check that stands
// for resetting its permission entry, the request for the permission, opening the desktop's settings
// page, the move and relaunch, and what the desktop's settings application is doing on screen.
//
// Every member is called on the main thread; the asynchronous ones call `done` on the main thread
// later, never from inside the call. Frames are in the model's coordinates (bottom-left origin).
class AccessibilityGrantSystem {
public:
    virtual ~AccessibilityGrantSystem() = default;

    virtual AppLocation location() = 0;
    // The exit status of the reset: 0 when the entry was reset.
    virtual void resetEntry(std::function<void(int status)> done) = 0;
    // Asks for the permission; `done` says whether the desktop took the request (not whether the
    // permission is now held: the trust change notice says that).
    virtual void prompt(std::function<void(bool accepted)> done) = 0;
    // Whether the desktop opened its settings at the permission's switch.
    virtual bool openPane() = 0;
    virtual void moveToApplications(std::function<void(MoveOutcome)> done) = 0;
    // Starts the moved copy and quits; `ejecting` is a volume to detach once this process has ended.
    virtual void relaunch(const QString& at, const std::optional<QString>& ejecting) = 0;

    virtual bool settingsIsRunning() = 0;
    virtual bool settingsIsFrontmost() = 0;
    virtual std::optional<QRectF> settingsWindowFrame() = 0;
    // The visible area of every screen, the main screen first.
    virtual std::vector<QRectF> screenVisibleFrames() = 0;
};

} // namespace gloamer
