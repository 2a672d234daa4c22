#include "stores/ReducedPngReader.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace gloamer {

namespace {

// The largest block whose sum of premultiplied 8-bit channels fits 32 bits (4096² x 255 < 2³²).
constexpr int maxBlock = 4096;
// An interlaced picture sends its pixels in seven sweeps over the whole image, so its sums are held
// for the whole reduced image at once; beyond this they are not held at all.
constexpr qint64 maxInterlacedSums = qint64(256) << 20;

struct Decoding {
    QIODevice* device = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0;
    int height = 0;
    int block = 1;
    int outWidth = 0;
    int outHeight = 0;
    std::vector<png_byte> row;
    // Per reduced pixel, the sums of its block's premultiplied red, green, blue and alpha, for the
    // reduced rows from `bandTop` on.
    std::vector<quint32> sums;
    int bandTop = 0;
    QImage out;

    ~Decoding() { png_destroy_read_struct(&png, &info, nullptr); }
};

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    size_t got = 0;
    while (got < length) {
        const qint64 read = device->read(reinterpret_cast<char*>(data) + got, qint64(length - got));
        if (read <= 0)
            png_error(png, "truncated");
        got += size_t(read);
    }
}

[[noreturn]] void jumpBack(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Adds `count` RGBA pixels of the row buffer, lying at image row `y` from column `x` every `step`.
void accumulate(Decoding& d, int y, int x, int step, int count)
{
    quint32* line = d.sums.data() + size_t(y / d.block - d.bandTop) * size_t(d.outWidth) * 4;
    int column = x / d.block;
    int within = x % d.block;
    const png_byte* pixel = d.row.data();
    for (int i = 0; i < count; ++i, pixel += 4) {
        quint32* sum = line + size_t(column) * 4;
        const quint32 alpha = pixel[3];
        sum[0] += (pixel[0] * alpha + 127) / 255;
        sum[1] += (pixel[1] * alpha + 127) / 255;
        sum[2] += (pixel[2] * alpha + 127) / 255;
        sum[3] += alpha;
        for (within += step; within >= d.block; within -= d.block)
            ++column;
    }
}

// Averages `rows` reduced rows of sums into the image and starts the next band.
void flush(Decoding& d, int rows)
{
    for (int r = 0; r < rows; ++r) {
        const int outY = d.bandTop + r;
        const int blockHeight = std::min(d.block, d.height - outY * d.block);
        auto* target = reinterpret_cast<QRgb*>(d.out.scanLine(outY));
        const quint32* sum = d.sums.data() + size_t(r) * size_t(d.outWidth) * 4;
        for (int outX = 0; outX < d.outWidth; ++outX, sum += 4) {
            const quint32 count = quint32(std::min(d.block, d.width - outX * d.block) * blockHeight);
            target[outX] = qRgba(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count), int(sum[3] / count));
        }
    }
    std::fill(d.sums.begin(), d.sums.end(), 0);
    d.bandTop += rows;
}

// Everything libpng's errors may jump out of. It holds nothing that needs destroying: the state lives
// in `d`, owned by the caller.
bool decode(Decoding& d, const QSize& size)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_read_fn(d.png, d.device, readBytes);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    // Every picture is read as 8-bit RGBA: palettes, low depths and a transparent colour expanded,
    // 16-bit channels scaled down, grey spread to RGB, and opaque alpha added where there is none.
    png_set_expand(d.png);
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(d.png, d.info, PNG_INFO_tRNS))
        png_set_add_alpha(d.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != size_t(width) * 4)
        return false;

    d.width = int(width);
    d.height = int(height);
    d.block = std::clamp(std::min(d.width / size.width(), d.height / size.height()), 1, maxBlock);
    d.outWidth = (d.width + d.block - 1) / d.block;
    d.outHeight = (d.height + d.block - 1) / d.block;
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    const qint64 bandRows = interlaced ? d.outHeight : 1;
    if (interlaced && bandRows * d.outWidth * 16 > maxInterlacedSums)
        return false;
    d.out = QImage(d.outWidth, d.outHeight, QImage::Format_ARGB32_Premultiplied);
    if (d.out.isNull())
        return false;
    d.row.resize(size_t(width) * 4);
    d.sums.assign(size_t(bandRows) * size_t(d.outWidth) * 4, 0);

    if (!interlaced) {
        for (int y = 0; y < d.height; ++y) {
            png_read_row(d.png, d.row.data(), nullptr);
            accumulate(d, y, 0, 1, d.width);
            if ((y + 1) % d.block == 0 || y + 1 == d.height)
                flush(d, 1);
        }
        return true;
    }
    // Without libpng's own interlace handling (which needs the whole picture), each pass comes as
    // the rows of its own sub-image; libpng skips the passes that hold no pixels.
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = int(PNG_PASS_COLS(width, pass));
        const int rows = int(PNG_PASS_ROWS(height, pass));
        if (columns == 0 || rows == 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            png_read_row(d.png, d.row.data(), nullptr);
            accumulate(d, int(PNG_ROW_FROM_PASS_ROW(r, pass)), int(PNG_PASS_START_COL(pass)),
                1 << PNG_PASS_COL_SHIFT(pass), columns);
        }
    }
    flush(d, d.outHeight);
    return true;
}

} // namespace

std::optional<QImage> ReducedPngReader::read(QIODevice& device, const QSize& size)
{
    if (size.isEmpty())
        return std::nullopt;
    Decoding d;
    d.device = &device;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
    if (!d.png)
        return std::nullopt;
    d.info = png_create_info_struct(d.png);
    if (!d.info || !decode(d, size))
        return std::nullopt;
    if (d.out.size() == size)
        return std::move(d.out);
    QImage scaled = d.out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

} // namespace gloamer
