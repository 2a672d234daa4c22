#pragma once

#include <QImage>
#include <QSize>

#include <optional>

class QIODevice;

namespace gloamer {

// Decodes a PNG straight to a reduced size, one row at a time: a picture costs one of its rows and
// the reduced image, never the whole picture. The image reader cannot do that for every PNG: it
// decodes a 16-bit picture in full before scaling it, which fails past its allocation limit (at about
// 4,000 x 4,000 pixels) and would hold a poster's gigabytes if it did not. Any colour type, bit depth
// and interlacing; 16-bit channels are read as 8-bit.
class ReducedPngReader {
public:
    // The picture averaged over square blocks of pixels, then smoothly scaled to exactly `size` (the
    // aspect ratio is the caller's choice, as with QImageReader::setScaledSize). Nothing when the
    // bytes are no PNG, are truncated or corrupt anywhere up to the last row, or `size` is empty.
    static std::optional<QImage> read(QIODevice& device, const QSize& size);
};

} // namespace gloamer
