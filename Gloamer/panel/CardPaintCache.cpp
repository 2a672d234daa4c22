#include "panel/CardPaintCache.h"

#include "design/ContinuousCorners.h"
#include "design/Semantic.h"
#include "design/SoftShadow.h"

#include <QPainter>

#include <cmath>

namespace gloamer {

namespace {

qint64 cost(const QPixmap& pixmap)
{
    return std::max<qint64>(1, qint64(pixmap.width()) * pixmap.height() * 4);
}

} // namespace

CardPaintCache::CardPaintCache(Appearance* appearance, QObject* parent) : QObject(parent), m_appearance(appearance)
{
    m_faces.setMaxCost(faceBudget);
    m_thumbnails.setMaxCost(thumbnailBudget);
    if (appearance) {
        m_lastAppearance = appearance->current();
        connect(appearance, &Appearance::changed, this, [this](const AppearanceState& state) {
            if (SemanticToken::variant(state) == SemanticToken::variant(m_lastAppearance))
                return;
            m_lastAppearance = state;
            clear();
        });
    }
}

void CardPaintCache::setDevicePixelRatio(qreal ratio)
{
    if (qFuzzyCompare(ratio, m_ratio))
        return;
    m_ratio = ratio;
    clear();
}

std::optional<QPixmap> CardPaintCache::face(const QString& key) const
{
    if (const QPixmap* pixmap = m_faces.object(key))
        return *pixmap;
    return std::nullopt;
}

void CardPaintCache::storeFace(const QString& key, const QPixmap& face)
{
    m_faces.insert(key, new QPixmap(face), cost(face));
}

std::optional<QPixmap> CardPaintCache::thumbnail(const QString& fileName, const QSizeF& area, const Loader& load)
{
    const QString key = fileName + u'@' + QString::number(area.width()) + u'x' + QString::number(area.height());
    if (const QPixmap* pixmap = m_thumbnails.object(key))
        return *pixmap;
    if (m_missingImages.contains(fileName) || !load)
        return std::nullopt;
    const QSize pixels = (area * m_ratio).toSize();
    const std::optional<QImage> image = load(fileName, pixels, Qt::KeepAspectRatioByExpanding);
    if (!image || image->isNull()) {
        m_missingImages.insert(fileName, true);
        return std::nullopt;
    }
    QImage scaled = image->scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled = scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2, pixels.width(),
        pixels.height());
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(m_ratio);
    m_thumbnails.insert(key, new QPixmap(pixmap), cost(pixmap));
    return pixmap;
}

const CardPaintCache::Shadow& CardPaintCache::shadow(bool lifted, const AppearanceState& appearance)
{
    std::optional<Shadow>& slot = m_shadows[lifted ? 1 : 0];
    if (slot)
        return *slot;
    const double radius = lifted ? 14 : 6;
    const double dy = lifted ? 6 : 2;
    const QColor colour = (lifted ? Semantic::cardShadowLifted : Semantic::cardShadow).color(appearance);
    Shadow made = blurredShadow(QSizeF(188, 188), 17, radius, colour, m_ratio);
    made.offset.ry() += dy;
    slot = std::move(made);
    return *slot;
}

CardPaintCache::Shadow CardPaintCache::blurredShadow(
    const QSizeF& size, double cornerRadius, double radius, const QColor& colour, qreal ratio)
{
    const SoftShadow::Image image
        = SoftShadow::of(continuousRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius), radius, colour, ratio);
    return Shadow{image.pixmap, image.offset};
}

void CardPaintCache::clear()
{
    m_faces.clear();
    m_thumbnails.clear();
    m_missingImages.clear();
    m_shadows[0].reset();
    m_shadows[1].reset();
    ++m_generation;
    emit cleared();
}

int CardPaintCache::entryCount() const
{
    return int(m_faces.count() + m_thumbnails.count()) + (m_shadows[0] ? 1 : 0) + (m_shadows[1] ? 1 : 0);
}

} // namespace gloamer
