#pragma once

#include "platform/Appearance.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace gloamer {

// What the card row draws again and again: card faces at rest, image thumbnails and the two card
// shadows. Every entry depends on the colours and the device pixel ratio, so a light/dark (or
// contrast) change or a new ratio drops them all. Bounded by cost; main thread only (thumbnails are
// decoded on workers of its own).
class CardPaintCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 faceBudget = 12 * 1024 * 1024;
    static constexpr qint64 thumbnailBudget = 8 * 1024 * 1024;

    explicit CardPaintCache(Appearance* appearance, QObject* parent = nullptr);
    ~CardPaintCache() override;

    // A new ratio (the row's screen changed) drops every entry.
    void setDevicePixelRatio(qreal ratio);
    qreal devicePixelRatio() const { return m_ratio; }

    std::optional<QPixmap> face(const QString& key) const;
    void storeFace(const QString& key, const QPixmap& face);

    // The image of `fileName` scaled to fill `area` (aspect kept, cropped to it), at the size in
    // pixels it is drawn at. The first request starts its decoding by `load` on a worker (a poster
    // takes seconds) and answers nothing, as every request does until `thumbnailReady`.
    using Loader = std::function<std::optional<QImage>(const QString&, const QSize&, Qt::AspectRatioMode)>;
    std::optional<QPixmap> thumbnail(const QString& fileName, const QSizeF& area, const Loader& load);
    // Waits until the thumbnails being decoded are done; they are taken in at the next turn of the
    // event loop (tests, benchmarks).
    void waitForThumbnails();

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
    // A thumbnail asked for is decoded: a card that showed its placeholder can show it now.
    void thumbnailReady();

private:
    void takeThumbnail(const QString& key, const QString& fileName, const std::optional<QImage>& image, int generation);

    QPointer<Appearance> m_appearance;
    AppearanceState m_lastAppearance;
    qreal m_ratio = 1;
    int m_generation = 0;
    QCache<QString, QPixmap> m_faces;
    QCache<QString, QPixmap> m_thumbnails;
    // Misses are remembered too, so a missing image file is not read again on every paint.
    QHash<QString, bool> m_missingImages;
    QSet<QString> m_decoding; // thumbnails on a worker, by key
    std::optional<Shadow> m_shadows[2];
    QThreadPool m_decoder;
};

} // namespace gloamer
