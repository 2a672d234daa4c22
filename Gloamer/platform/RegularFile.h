#pragma once

#include "platform/FileHandle.h"

#include <QByteArray>
#include <QString>

#include <expected>

#include <sys/stat.h>

namespace gloamer {

// Opening a file the program reads (its stores, settings, pictures, a backup to import) such that
// whatever stands at the path cannot hold the program: a named pipe would block the open and a device
// (a link to /dev/zero) would never end, so only a regular file is read, and never past the size it had
// when opened. A link to a regular file is followed, as the user may keep a store on another disk.
namespace RegularFile {

struct Opened {
    FileHandle file;
    struct stat info { };
};

// The open file and what fstat says of it; the error says why not (a pipe, device or socket is "not a
// regular file", a folder "Is a directory").
std::expected<Opened, QString> open(const QString& path);

// Fills `into` from the file's start; the bytes read, fewer when the file shrank meanwhile.
std::expected<qsizetype, QString> fill(int fd, QByteArray& into);

// The whole file, at most as many bytes as it held when opened.
std::expected<QByteArray, QString> read(const QString& path);

} // namespace RegularFile

} // namespace gloamer
