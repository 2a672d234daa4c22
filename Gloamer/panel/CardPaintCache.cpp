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

// The picture scaled to cover `pixels` and cropped to them, centred.
QImage filling(const QImage& image, const QSize& pixels)
{
    const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2, pixels.width(),
        pixels.height());
}

} // namespace

CardPaintCache::CardPaintCache(Appearance* appearance, QObject* parent) : QObject(parent), m_appearance(appearance)
{
    m_faces.setMaxCost(faceBudget);
    m_thumbnails.setMaxCost(thumbnailBudget);
    // Two at a time: a poster on one worker leaves the other for the cards beside it.
    m_decoder.setMaxThreadCount(2);
    m_decoder.setExpiryTimeout(30000);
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

CardPaintCache::~CardPaintCache()
{
    m_decoder.clear();
    m_decoder.waitForDone();
}

void CardPaintCache::waitForThumbnails()
{
    m_decoder.waitForDone();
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
    if (m_missingImages.contains(fileName) || !load || m_decoding.contains(key))
        return std::nullopt;
    m_decoding.insert(key);
    const QSize pixels = (area * m_ratio).toSize();
    m_decoder.start([this, key, fileName, pixels, load, generation = m_generation] {
        std::optional<QImage> image = load(fileName, pixels, Qt::KeepAspectRatioByExpanding);
        if (image && !image->isNull())
            image = filling(*image, pixels);
        else
            image.reset();
        // The cache outlives its workers (its destructor waits); the answer is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, key, fileName, image = std::move(image), generation] { takeThumbnail(key, fileName, image, generation); },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void CardPaintCache::takeThumbnail(
    const QString& key, const QString& fileName, const std::optional<QImage>& image, int generation)
{
    // Decoded for colours or a ratio since dropped; the next paint asks again.
    if (generation != m_generation)
        return;
    m_decoding.remove(key);
    if (!image) {
        m_missingImages.insert(fileName, true);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(*image);
    pixmap.setDevicePixelRatio(m_ratio);
    m_thumbnails.insert(key, new QPixmap(pixmap), cost(pixmap));
    emit thumbnailReady();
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
    m_decoding.clear();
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
