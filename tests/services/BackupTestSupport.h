#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace gloamer::test {

// One member of a zip made for a test, including the kinds the backup must refuse.
struct ZipMember {
    enum class Kind { file, folder, symlink, fifo, device };
    QString name;
    QByteArray data;
    Kind kind = Kind::file;
};

// Writes the zip with Debian's own Python zipfile module, which writes whatever names and file types
// it is told to.
inline bool makeZip(const QString& path, const QList<ZipMember>& members)
{
    QJsonArray list;
    for (const ZipMember& m : members) {
        int mode = 0100644;
        switch (m.kind) {
        case ZipMember::Kind::file:
            break;
        case ZipMember::Kind::folder:
            mode = 040755;
            break;
        case ZipMember::Kind::symlink:
            mode = 0120777;
            break;
        case ZipMember::Kind::fifo:
            mode = 010644;
            break;
        case ZipMember::Kind::device:
            mode = 020644;
            break;
        }
        list.append(QJsonObject{{"name", m.name}, {"data", QString::fromLatin1(m.data.toBase64())}, {"mode", mode}});
    }
    static const char* script = R"(
import base64, json, sys, zipfile
members = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for m in members:
        info = zipfile.ZipInfo(m['name'], (2024, 1, 2, 3, 4, 6))
        info.external_attr = m['mode'] << 16
        info.create_system = 3
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, base64.b64decode(m['data']))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForStarted())
        return false;
    python.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    return python.waitForFinished(30'000) && python.exitCode() == 0;
}

// A zip holding `members` (small, deflated) and one file `bigName` that inflates to `realBytes` zeros
// while its headers declare `declaredBytes`: a zip bomb when both are large, a liar when they differ.
// The deflate stream is one flushed block of a MiB of zeros repeated, so a GiB costs about a MB on disk
// and no time. The CRC is right only for up to 64 MiB (beyond that no reader gets to check it).
inline bool makeInflatingZip(const QString& path, const QList<ZipMember>& members, const QString& bigName,
    qint64 realBytes, qint64 declaredBytes)
{
    QJsonArray list;
    for (const ZipMember& m : members)
        list.append(QJsonObject{{"name", m.name}, {"data", QString::fromLatin1(m.data.toBase64())}});
    static const char* script = R"(
import base64, json, struct, sys, zlib
path, big, real, declared = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
members = json.load(sys.stdin)
mib = 1 << 20
out = open(path, 'wb')
central = b''
count = 0
def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
for m in members:
    name, data = m['name'].encode(), base64.b64decode(m['data'])
    packed, crc, offset = deflate(data), zlib.crc32(data), out.tell()
    out.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(name), 0) + name + packed)
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (3 << 8) | 20, 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name
    count += 1
c = zlib.compressobj(9, zlib.DEFLATED, -15)
block = c.compress(b'\0' * mib) + c.flush(zlib.Z_FULL_FLUSH)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
rest = c.compress(b'\0' * (real % mib)) + c.flush(zlib.Z_FULL_FLUSH) if real % mib else b''
packedSize = len(block) * (real // mib) + len(rest) + 2
crc = 0
if real <= 64 * mib:
    for i in range(real // mib):
        crc = zlib.crc32(b'\0' * mib, crc)
    crc = zlib.crc32(b'\0' * (real % mib), crc)
offset = out.tell()
extra = struct.pack('<HHQQ', 1, 16, declared, packedSize)
out.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(big), len(extra)) + big + extra)
for i in range(real // mib):
    out.write(block)
out.write(rest + b'\x03\x00')
central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (3 << 8) | 45, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(big), len(extra), 0, 0, 0, 0o100644 << 16, offset) + big + extra
count += 1
start = out.tell()
out.write(central)
out.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), start, 0))
out.close()
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromUtf8(script), path, bigName, QString::number(realBytes),
            QString::number(declaredBytes)});
    if (!python.waitForStarted())
        return false;
    python.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    return python.waitForFinished(60'000) && python.exitCode() == 0;
}

// Every file and folder under `root` with its content ("/" for a folder) and mode.
inline QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isSymLink()) {
            tree.insert(relative, "link");
        } else if (info.isDir()) {
            tree.insert(relative, "/");
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree.insert(relative, file.readAll());
        }
    }
    return tree;
}

inline int modeOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

// A named pipe with a watcher at its writing end: it notes whether anything opened the pipe to read it
// and lets such a reader go at once with an end of file, so a test of code that must not read it
// fails instead of hanging.
class PipeWatch {
public:
    explicit PipeWatch(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_watcher = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    bool made() const { return m_made; }
    bool wasOpened() const { return m_opened; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_opened{false};
    std::jthread m_watcher;
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace gloamer::test
