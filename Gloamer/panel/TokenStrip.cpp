#include "panel/TokenStrip.h"

#include "design/EdgeFade.h"
#include "design/Motion.h"
#include "panel/TagTokenView.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace gloamer {

struct TokenStrip::Token {
    TagTokenView* view = nullptr;
    Tween x;
    Tween appear{1};
    bool leaving = false;
};

TokenStrip::TokenStrip(const HeaderContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TokenStrip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(int(TagTokenView::tokenHeight));
    setFixedWidth(0);
    m_content = new QWidget(this);
    m_width.setOnStep([this] { applyWidth(); });
    EdgeFade::apply(*this);
}

TokenStrip::~TokenStrip() = default;

QList<TagTokenView*> TokenStrip::tokenViews() const
{
    QList<TagTokenView*> views;
    for (const auto& token : m_tokens)
        if (!token->leaving && token->view)
            views.append(token->view);
    return views;
}

bool TokenStrip::hasLeavingTokens() const
{
    return std::any_of(m_tokens.begin(), m_tokens.end(), [](const auto& t) { return t->leaving && t->view; });
}

void TokenStrip::setTokens(const QList<Tag>& tags)
{
    const bool animated = m_hasTokens;
    m_hasTokens = true;
    // Tokens that finished fading out are dropped now, outside their animation's own signal.
    std::erase_if(m_tokens, [](const auto& t) { return !t->view; });

    std::vector<std::unique_ptr<Token>> next;
    for (const Tag& tag : tags) {
        auto kept = std::find_if(m_tokens.begin(), m_tokens.end(),
            [&](const auto& t) { return t && !t->leaving && t->view->tag().id == tag.id; });
        std::unique_ptr<Token> token;
        if (kept != m_tokens.end()) {
            token = std::move(*kept);
            m_tokens.erase(kept);
        } else {
            token = std::make_unique<Token>();
            token->view = new TagTokenView(m_context, m_content);
            token->view->onRemove = [this](const QUuid& id) {
                if (onRemove)
                    onRemove(id);
            };
            Token* raw = token.get();
            token->x.setOnStep([this, raw] { place(*raw); });
            token->appear.setOnStep([raw] { raw->view->setOpacity(raw->appear.value()); });
            if (animated)
                token->appear.jumpTo(0);
            token->view->show();
        }
        token->view->setTag(tag);
        next.push_back(std::move(token));
    }
    // What is left was removed: it fades where it stands, above the others' glide.
    const QEasingCurve curve = Motion::easingCurve(Motion::standard.curve);
    for (auto& token : m_tokens) {
        if (!token->leaving) {
            token->leaving = true;
            Token* raw = token.get();
            token->appear.setOnFinished([this, raw] { tokenLeft(raw); });
            if (animated) {
                token->appear.animateTo(0, Motion::standard.durationMs, curve);
            } else {
                token->appear.jumpTo(0);
                tokenLeft(raw);
            }
        }
        next.push_back(std::move(token));
    }
    m_tokens = std::move(next);
    layoutTokens(animated);
}

void TokenStrip::tokenLeft(Token* token)
{
    if (!token->view)
        return;
    token->view->hide();
    token->view->deleteLater();
    token->view = nullptr;
    if (tokenViews().isEmpty() && !hasLeavingTokens())
        emit emptied();
}

void TokenStrip::layoutTokens(bool animated)
{
    const QEasingCurve curve = Motion::easingCurve(Motion::standard.curve);
    double x = 0;
    bool any = false;
    for (auto& token : m_tokens) {
        if (token->leaving || !token->view)
            continue;
        const bool arriving = token->view->opacity() < 1 && token->appear.target() == 0;
        if (animated && !arriving && token->view->width() > 0)
            token->x.animateTo(x, Motion::standard.durationMs, curve);
        else
            token->x.jumpTo(x);
        if (arriving && animated)
            token->appear.animateTo(1, Motion::standard.durationMs, curve);
        token->view->resize(token->view->sizeHint());
        place(*token);
        x += token->view->width() + spacing;
        any = true;
    }
    m_contentWidth = any ? x - spacing : 0;
    const double wanted = std::min(m_contentWidth, maximumWidth);
    if (animated)
        m_width.animateTo(wanted, Motion::standard.durationMs, curve);
    else
        m_width.jumpTo(wanted);
    applyWidth();
}

void TokenStrip::place(Token& token)
{
    if (token.view)
        token.view->move(int(std::round(token.x.value())), 0);
}

void TokenStrip::applyWidth()
{
    double right = m_contentWidth;
    for (const auto& token : m_tokens)
        if (token->view)
            right = std::max(right, token->x.value() + token->view->width());
    m_content->resize(int(std::ceil(right)), int(TagTokenView::tokenHeight));
    setFixedWidth(int(std::ceil(m_width.value())));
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
