#include "panel/EmptyStateView.h"

#include "panel/ClipCardFace.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "platform/Appearance.h"

#include <QFontMetricsF>
#include <QPainter>

namespace gloamer {

EmptyStateView::EmptyStateView(Appearance* appearance, FontLibrary* fonts, QWidget* parent)
    : QWidget(parent)
    , appearance_(appearance)
    , fonts_(fonts)
{
    setObjectName(QStringLiteral("EmptyStateView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(height));
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] { update(); });
}

void EmptyStateView::setMessage(const QString& message)
{
    if (message == message_)
        return;
    message_ = message;
    update();
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppearanceState a = appearance_ ? appearance_->current() : AppearanceState{};
    const QFont font = ClipCardFace::uiFont(fonts_, 14, FontWeight::medium);
    const QFontMetricsF metrics(font);
    const double symbol = 34;
    const double total = symbol + 12 + metrics.height();
    const double top = (height - total) / 2;
    const double cx = width() / 2.0;
    // A light symbol: a thin stroke.
    Symbols::paint(p, QRectF(cx - symbol / 2, top, symbol, symbol), u"doc.on.clipboard",
                   Semantic::textSecondary.color(a), 1.2);
    p.setFont(font);
    p.setPen(Semantic::textPrimary.color(a));
    p.drawText(QRectF(0, top + symbol + 12, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, message_);
}

} // namespace gloamer
