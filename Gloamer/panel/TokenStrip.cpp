#include "panel/TokenStrip.h"

#include "design/EdgeFade.h"
#include "panel/TagTokenView.h"

#include <QWheelEvent>

#include <cmath>

namespace gloamer {

TokenStrip::TokenStrip(const HeaderContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TokenStrip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(int(TagTokenView::tokenHeight));
    m_content = new QWidget(this);
    EdgeFade::apply(*this);
}

void TokenStrip::setTokens(const QList<Tag>& tags)
{
    QList<TagTokenView*> kept;
    for (const Tag& tag : tags) {
        TagTokenView* view = nullptr;
        for (TagTokenView* old : std::as_const(m_tokens)) {
            if (old->tag().id == tag.id && !kept.contains(old)) {
                view = old;
                break;
            }
        }
        if (!view) {
            view = new TagTokenView(m_context, m_content);
            view->onRemove = [this](const QUuid& id) {
                if (onRemove)
                    onRemove(id);
            };
            view->show();
        }
        view->setTag(tag);
        kept.append(view);
    }
    for (TagTokenView* old : std::as_const(m_tokens))
        if (!kept.contains(old))
            old->deleteLater();
    m_tokens = kept;
    layoutTokens();
}

void TokenStrip::layoutTokens()
{
    double x = 0;
    for (TagTokenView* view : std::as_const(m_tokens)) {
        const QSize size = view->sizeHint();
        view->setGeometry(int(std::round(x)), 0, size.width(), size.height());
        x += size.width() + spacing;
    }
    m_contentWidth = m_tokens.isEmpty() ? 0 : x - spacing;
    m_content->resize(int(std::ceil(m_contentWidth)), int(TagTokenView::tokenHeight));
    setFixedWidth(int(std::ceil(std::min(m_contentWidth, maximumWidth))));
    setScrollOffset(m_offset);
}

void TokenStrip::setScrollOffset(double offset)
{
    const double limit = std::max(0.0, m_contentWidth - width());
    m_offset = std::clamp(offset, 0.0, limit);
    m_content->move(int(std::round(-m_offset)), 0);
}

void TokenStrip::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel turns vertically; the strip runs sideways, so the larger axis scrolls it.
    const QPoint pixels = event->pixelDelta();
    const QPointF delta = pixels.isNull() ? QPointF(event->angleDelta()) * 0.5 : QPointF(pixels);
    const double step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    setScrollOffset(m_offset - step);
    event->accept();
}

} // namespace gloamer
