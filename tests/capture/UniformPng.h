#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace gloamer::test {

// A white RGBA PNG written a row at a time: huge images stay small on disk and cheap to make.
// `interlaced`: Adam7, which a reader can only decode whole. `bitDepth`: 8 or 16 bits a channel.
inline bool writeUniformPng(const QString& path, quint32 width, quint32 height, bool interlaced, int bitDepth = 8)
{
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        char length[4];
        char crc[4];
        qToBigEndian<quint32>(quint32(data.size()), length);
        qToBigEndian<quint32>(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
        return QByteArray(length, 4) + body + QByteArray(crc, 4);
    };
    struct Pass {
        quint32 x, y, dx, dy;
    };
    const QList<Pass> passes = interlaced
        ? QList<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : QList<Pass>{{0, 0, 1, 1}};
    z_stream stream{};
    deflateInit(&stream, 1);
    QByteArray compressed;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const auto feed = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    for (const Pass& pass : passes) {
        const quint32 columns = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
        const quint32 rows = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
        if (columns == 0)
            continue;
        QByteArray row(1 + qsizetype(columns) * 4 * (bitDepth / 8), '\xff'); // filter byte 0, then white opaque pixels
        row[0] = 0;
        for (quint32 i = 0; i < rows; ++i)
            feed(row, Z_NO_FLUSH);
    }
    feed({}, Z_FINISH);
    deflateEnd(&stream);

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = char(bitDepth); // bits a channel
    header[9] = 6; // RGBA
    header[12] = interlaced ? 1 : 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("\x89PNG\r\n\x1a\n", 8);
    file.write(chunk("IHDR", header));
    file.write(chunk("IDAT", compressed));
    file.write(chunk("IEND", {}));
    return file.error() == QFileDevice::NoError;
}

} // namespace gloamer::test
