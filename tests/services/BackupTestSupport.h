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

#include <sys/stat.h>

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

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace gloamer::test
