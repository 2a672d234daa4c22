#include "panel/ImagePreviewOverlay.h"

#include "design/ContinuousCorners.h"
#include "design/Motion.h"
#include "design/Semantic.h"
#include "panel/CardPaintCache.h"
#include "panel/ClipboardViewModel.h"
#include "platform/Appearance.h"

#include <QMouseEvent>
#include <QPainter>

namespace gloamer {

ImagePreviewOverlay::ImagePreviewOverlay(
    ClipboardViewModel& model, ImageLoader loadImage, Appearance* appearance, QWidget* parent)
    : QWidget(parent), m_model(model), m_loadImage(std::move(loadImage)), m_appearance(appearance)
{
    setObjectName(QStringLiteral("ImagePreviewOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    Motion::apply(Motion::standard, m_fade);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_opacity <= 0) {
            m_image.reset();
            hide();
        }
    });
    connect(&m_model, &ClipboardViewModel::previewChanged, this, &ImagePreviewOverlay::follow);
    hide();
}

void ImagePreviewOverlay::follow()
{
    const std::optional<QUuid> wanted = m_model.previewImageID();
    if (wanted == m_shownID)
        return;
    m_shownID = wanted;
    if (!wanted) {
        fadeTo(0);
        return;
    }
    std::optional<QImage> image;
    if (const std::optional<ClipItem> item = m_model.previewItem(); item && item->imageFileName && m_loadImage) {
        // The picture is drawn to fit the space inside the inset.
        const QRect area = parentWidget() ? parentWidget()->rect() : rect();
        const QSizeF space = QSizeF(area.size()) - QSizeF(2 * inset, 2 * inset);
        image = m_loadImage(*item->imageFileName, (space * devicePixelRatioF()).toSize(), Qt::KeepAspectRatio);
    }
    if (!image || image->isNull()) {
        // Nothing to show; the preview still counts as open until a key or the panel closes it.
        m_fade.stop();
        m_opacity = 0;
        m_image.reset();
        hide();
        return;
    }
    m_image = std::move(image);
    show();
    raise();
    fadeTo(1);
}

void ImagePreviewOverlay::fadeTo(double target)
{
    if (!isVisible() && target <= 0)
        return;
    m_fade.stop();
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(target);
    m_fade.start();
}

QRectF ImagePreviewOverlay::imageRect() const
{
    if (!m_image)
        return {};
    const QRectF space = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QSizeF size = QSizeF(m_image->size()) / m_image->devicePixelRatio();
    if (size.isEmpty() || space.isEmpty())
        return {};
    size.scale(space.size(), Qt::KeepAspectRatio);
    return QRectF(space.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImagePreviewOverlay::paintEvent(QPaintEvent*)
{
    if (!m_image)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(m_opacity, 0.0, 1.0));
    const AppearanceState a = m_appearance ? m_appearance->current() : AppearanceState{};
    p.setClipPath(continuousRoundedRect(QRectF(rect()), cornerRadius));
    p.fillRect(rect(), Semantic::scrim.color(a));
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    const QColor shadowColour = Semantic::cardShadowLifted.color(a);
    const QString key = QStringLiteral("%1x%2@%3/%4")
                            .arg(target.width())
                            .arg(target.height())
                            .arg(devicePixelRatioF())
                            .arg(shadowColour.name(QColor::HexArgb));
    if (key != m_shadowKey) {
        m_shadow = CardPaintCache::blurredShadow(target.size(), 0, 22, shadowColour, devicePixelRatioF());
        m_shadowKey = key;
    }
    p.drawPixmap(target.topLeft() + m_shadow.offset + QPointF(0, 8), m_shadow.pixmap);
    p.drawImage(target, *m_image);
}

void ImagePreviewOverlay::mousePressEvent(QMouseEvent* event)
{
    // The scrim and the picture alike.
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_model.setPreviewImageID(std::nullopt);
}

} // namespace gloamer
