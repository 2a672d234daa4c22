#pragma once

#include <QProcess>
#include <QString>

namespace gloamer::test {

// Presses a chord with xdotool on the test's display, letting go of whatever modifiers are down first.
inline bool key(const QString& chord)
{
    return QProcess::execute(QStringLiteral("xdotool"), {"key", "--clearmodifiers", chord}) == 0;
}

// The session's accessibility switch, which tells the program whether it may read and paste.
inline bool setAccessibility(bool on)
{
    QProcess dbus;
    dbus.start(QStringLiteral("dbus-send"),
        {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
            "string:org.a11y.Status", "string:IsEnabled", on ? "variant:boolean:true" : "variant:boolean:false"});
    return dbus.waitForFinished(10000) && dbus.exitStatus() == QProcess::NormalExit && dbus.exitCode() == 0;
}

} // namespace gloamer::test
