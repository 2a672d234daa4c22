#pragma once

#include "panel/CardPaintCache.h"

#include <QImage>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace gloamer {

class Appearance;
class ClipboardViewModel;

// A large view of an image clip over the whole panel: the scrim and the picture fitted inside it. It
// follows the view model's preview target, fading in and out with the standard motion whatever the
// reduce-motion setting says; a click anywhere on it closes it. With no picture to show (the clip is
// gone, has no file, or the file does not decode) it shows nothing and takes no clicks.
class ImagePreviewOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 24;
    static constexpr double inset = 26;

    // Decodes a picture at no more than the size in pixels it is drawn at.
    using ImageLoader = CardPaintCache::Loader;

    ImagePreviewOverlay(
        ClipboardViewModel& model, ImageLoader loadImage, Appearance* appearance, QWidget* parent = nullptr);

    // The picture shown (also while it fades out), or nothing.
    const std::optional<QImage>& image() const { return m_image; }
    double opacity() const { return m_opacity; }
    bool isAnimating() const { return m_fade.state() == QAbstractAnimation::Running; }
    // Where the picture is drawn, in the overlay's coordinates.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();
    void fadeTo(double target);

    ClipboardViewModel& m_model;
    ImageLoader m_loadImage;
    Appearance* m_appearance = nullptr;
    std::optional<QUuid> m_shownID;
    std::optional<QImage> m_image;
    double m_opacity = 0;
    QVariantAnimation m_fade;
    // The picture's shadow, kept while its size, colour and pixel ratio stay.
    QString m_shadowKey;
    CardPaintCache::Shadow m_shadow;
};

} // namespace gloamer
