#include "design/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gloamer::SoftShadow {

void blurAlpha(QImage& image, int radius)
{
    if (radius < 1 || image.isNull())
        return;
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb* const pixels = reinterpret_cast<QRgb*>(image.bits());
    std::vector<int> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        const qsizetype step = horizontal ? 1 : stride;
        for (int o = 0; o < outer; ++o) {
            QRgb* const first = horizontal ? pixels + o * stride : pixels + o;
            for (int i = 0; i < inner; ++i)
                line[std::size_t(i)] = qAlpha(first[i * step]);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                first[i * step] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[std::size_t(std::min(i + radius + 1, inner - 1))]
                    - line[std::size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

Image of(const QPainterPath& path, double radius, const QColor& colour, qreal ratio)
{
    const double pad = reach(radius);
    const QRectF bounds = path.boundingRect();
    const QSizeF outer(bounds.width() + 2 * pad, bounds.height() + 2 * pad);
    QImage image(QSize(int(std::ceil(outer.width() * ratio)), int(std::ceil(outer.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.translate(pad - bounds.left(), pad - bounds.top());
        p.fillPath(path, Qt::black);
    }
    // The view framework's shadow radius is about twice the blur's standard deviation.
    blurAlpha(image, std::max(1, int(std::lround(radius / 2 * ratio * 0.9))));
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    return Image{pixmap, bounds.topLeft() - QPointF(pad, pad)};
}

} // namespace gloamer::SoftShadow
