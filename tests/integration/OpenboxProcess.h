#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace gloamer::test {

// openbox managing the test's display, as on a person's desktop, on a configuration of its own (its
// default one binds Super+D and other chords of the program's) and settings kept under `home`.
class OpenboxProcess {
public:
    ~OpenboxProcess();

    // False when openbox is not installed; otherwise whether it took the display within 10 s.
    bool start(const QString& home);
    static bool isInstalled();
    // Ends openbox and takes its root properties away again; nothing when it is not running.
    void stop();

private:
    QProcess m_process;
    QStringList m_rootPropertiesBefore;
};

} // namespace gloamer::test
