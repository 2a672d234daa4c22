#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace gloamer::test {

// A small ext4 disk that can lose its power. It lives in an image file mounted through a loop device
// in a mount namespace of the test's own, with a journal commit interval far longer than any test, so
// that nothing reaches the image but what was synced (and what a sync carried with it). `cut` copies the
// image as the disk holds it at that moment and mounts the copy: the disk as the next boot finds it,
// its journal replayed. Needs the rights to mount (root); `why` tells what is missing otherwise.
class PowerCutDisk {
public:
    PowerCutDisk()
    {
        if (!m_scratch.isValid()) {
            m_why = QStringLiteral("no scratch folder");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = QStringLiteral("no mount namespace of its own: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        const QString image = m_scratch.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(96) << 20)) {
            m_why = QStringLiteral("no image file");
            return;
        }
        file.close();
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}))
            return;
        m_mounted = mount(image, QStringLiteral("disk"));
    }
    ~PowerCutDisk()
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    // Empty when the disk is up; else why not, for the skip message.
    const QString& why() const { return m_why; }
    // Where the disk is mounted.
    QString path() const { return m_mounted.value_or(QString()); }

    // Everything written so far reaches the disk.
    void syncAll() const { ::sync(); }

    // The power goes now: answers where the disk, as it was left, is mounted after the next boot;
    // nothing (and `why` says why) when that could not be done.
    std::optional<QString> cut()
    {
        const QString image = m_scratch.filePath(QStringLiteral("disk.img"));
        const QString copy = m_scratch.filePath(QStringLiteral("after-cut-%1.img").arg(m_cuts++));
        // The image file, read beside the mount: what the loop device has been given so far.
        if (!QFile::copy(image, copy)) {
            m_why = QStringLiteral("the image could not be copied");
            return std::nullopt;
        }
        return mount(copy, QStringLiteral("after-cut-%1").arg(m_cuts));
    }

private:
    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(60'000) || process.exitCode() != 0) {
            m_why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed()
                + process.errorString();
            return false;
        }
        return true;
    }

    std::optional<QString> mount(const QString& image, const QString& name)
    {
        const QString point = m_scratch.filePath(name);
        QDir().mkpath(point);
        if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,commit=600"), image, point}))
            return std::nullopt;
        m_mounts.append(point);
        return point;
    }

    QTemporaryDir m_scratch;
    QString m_why;
    std::optional<QString> m_mounted;
    QStringList m_mounts;
    int m_cuts = 0;
};

} // namespace gloamer::test
