#include "platform/linux/PortalIntroduction.h"

#include "platform/linux/CoreDumps.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace gloamer::DesktopPortal {

namespace {

const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

Introduction introduce(int boundMs, const QString& destination)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Introduction::absent;
    // A read the appearance makes anyway; the portal starts on it where the bus activates it.
    QDBusMessage message = QDBusMessage::createMethodCall(destination.isEmpty() ? kPortalName : destination,
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    message << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(message, QDBus::Block, boundMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Introduction::answered;
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return Introduction::absent;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return Introduction::late;
    case QDBusError::AccessDenied:
        return Introduction::refused;
    default:
        // An unknown setting is refused only after the caller was told apart.
        return reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound") ? Introduction::answered
                                                                                           : Introduction::refused;
    }
}

namespace {

// The program the bus starts for the portal, as its system-wide service file names it; empty where there
// is no such file, and a name no program has where the file names none.
QString portalProgram()
{
    QFile service(QStringLiteral("/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service"));
    if (!service.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : service.readAll().split('\n'))
        if (line.startsWith("Exec=")) {
            const QStringList command = QProcess::splitCommand(QString::fromUtf8(line.mid(5).trimmed()));
            return command.isEmpty() ? QStringLiteral("-") : command.first();
        }
    return QStringLiteral("-");
}

} // namespace

QString whyNotThePortal(const QString& owner)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> pid = bus->servicePid(owner);
    const QDBusReply<uint> uid = bus->serviceUid(owner);
    if (!pid.isValid() || !uid.isValid() || pid.value() == 0)
        return QStringLiteral("the bus does not say which process it is");
    if (uid.value() != ::getuid())
        return QStringLiteral("it runs as another user");
    // Any program of the user can take the name; only one installed by the system is let look.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid.value()));
    if (!exe.startsWith(QLatin1String("/usr/")) && !exe.startsWith(QLatin1String("/lib/"))
        && !exe.startsWith(QLatin1String("/lib64/")))
        return QStringLiteral("its program is not one of the system's");
    struct stat info { };
    if (::stat(QFile::encodeName(exe).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0
        || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return QStringLiteral("its program is not one of the system's");
    // Without the system's own service file, no program is the portal: any of the system's would pass.
    const QString expected = portalProgram();
    if (expected.isEmpty())
        return QStringLiteral("no desktop portal is installed for the bus to start");
    if (QFileInfo(expected).canonicalFilePath() != exe)
        return QStringLiteral("its program is not the one the bus starts for the portal");
    return {};
}

LateIntroductions::LateIntroductions(Introduction atStart, bool memoryWithheld, int boundMs, QObject* parent)
    : QObject(parent), m_withheld(memoryWithheld), m_boundMs(boundMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString portal = kPortalName;
    // A portal that took the launch's introduction knows this program: one coming again later (restarted,
    // or a program that took its name) is never let look.
    if (atStart == Introduction::answered)
        m_windowUsed = true;
    m_watcher = new QDBusServiceWatcher(portal, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &LateIntroductions::introduceAgain);
    // It may have come between the launch's giving up and the watch.
    if (atStart != Introduction::answered && bus.interface()->isServiceRegistered(portal).value())
        QTimer::singleShot(0, this, &LateIntroductions::introduceAgain);
}

void LateIntroductions::introduceAgain()
{
    if (m_windowUsed)
        return;
    Introduction introduction = Introduction::absent;
    if (!m_withheld) {
        m_windowUsed = true;
        introduction = introduce(m_boundMs);
    } else {
        // Checked and then called by its unique name, so a program that takes the name meanwhile is
        // not the one called.
        const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(kPortalName);
        if (!owner.isValid())
            return;
        const QString why = whyNotThePortal(owner.value());
        if (!why.isEmpty()) {
            emit trouble(
                QStringLiteral("the desktop portal's name was taken by a program not let look at this one: ") + why);
            return;
        }
        // Once in the life of the process: a name that keeps changing hands does not keep it open.
        m_windowUsed = true;
        const CoreDumps::Withholding after
            = CoreDumps::lookedAtWhile([&] { introduction = introduce(m_boundMs, owner.value()); });
        if (after == CoreDumps::Withholding::failed)
            emit trouble(
                QStringLiteral("the process stays dumpable after the desktop portal came; a crash may write what it "
                               "holds to a core dump"));
        else if (after == CoreDumps::Withholding::traced)
            emit trouble(QStringLiteral("a program attached to this one while the desktop portal was let look at it"));
    }
    if (introduction == Introduction::answered) {
        emit introduced();
    } else if (introduction != Introduction::absent) {
        emit trouble(QStringLiteral("the desktop portal that came did not take this program"));
    }
}

} // namespace gloamer::DesktopPortal
