#pragma once

#include "platform/Appearance.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace gloamer {

// What the card row draws again and again: card faces at rest, image thumbnails and the two card
// shadows. Every entry depends on the colours and the device pixel ratio, so a light/dark (or
// contrast) change or a new ratio drops them all. Bounded by cost; main thread only.
class CardPaintCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 faceBudget = 12 * 1024 * 1024;
    static constexpr qint64 thumbnailBudget = 8 * 1024 * 1024;

    explicit CardPaintCache(Appearance* appearance, QObject* parent = nullptr);

    // A new ratio (the row's screen changed) drops every entry.
    void setDevicePixelRatio(qreal ratio);
    qreal devicePixelRatio() const { return m_ratio; }

    std::optional<QPixmap> face(const QString& key) const;
    void storeFace(const QString& key, const QPixmap& face);

    // The image of `fileName` scaled to fill `area` (aspect kept, cropped to it), decoded by `load`
    // on the first request, at the size in pixels it is drawn at.
    using Loader = std::function<std::optional<QImage>(const QString&, const QSize&, Qt::AspectRatioMode)>;
    std::optional<QPixmap> thumbnail(const QString& fileName, const QSizeF& area, const Loader& load);

    // The blurred shadow of a 188-point card, drawn with its offset from the card's top left corner.
    struct Shadow {
        QPixmap pixmap;
        QPointF offset;
    };
    const Shadow& shadow(bool lifted, const AppearanceState& appearance);
    // The blurred shadow of any rounded rectangle of `size`, as the view framework draws a shadow of
    // `radius`; its offset is from the shape's top left corner (vertical shift not included).
    static Shadow blurredShadow(
        const QSizeF& size, double cornerRadius, double radius, const QColor& colour, qreal ratio);

    void clear();
    int entryCount() const;
    // Raised by every clear, so holders of derived data know to rebuild it.
    int generation() const { return m_generation; }

signals:
    void cleared();

private:
    QPointer<Appearance> m_appearance;
    AppearanceState m_lastAppearance;
    qreal m_ratio = 1;
    int m_generation = 0;
    QCache<QString, QPixmap> m_faces;
    QCache<QString, QPixmap> m_thumbnails;
    // Misses are remembered too, so a missing image file is not read again on every paint.
    QHash<QString, bool> m_missingImages;
    std::optional<Shadow> m_shadows[2];
};

} // namespace gloamer
