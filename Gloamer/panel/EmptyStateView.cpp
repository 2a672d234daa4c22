#include "panel/EmptyStateView.h"

#include "panel/ClipCardFace.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "platform/Appearance.h"

#include <QFontMetricsF>
#include <QPainter>

namespace gloamer {

EmptyStateView::EmptyStateView(Appearance* appearance, FontLibrary* fonts, QWidget* parent)
    : QWidget(parent), m_appearance(appearance), m_fonts(fonts)
{
    setObjectName(QStringLiteral("EmptyStateView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(height));
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] { update(); });
}

void EmptyStateView::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    update();
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppearanceState a = m_appearance ? m_appearance->current() : AppearanceState{};
    const QFont font = ClipCardFace::uiFont(m_fonts, 14, FontWeight::medium);
    const QFontMetricsF metrics(font);
    const double symbol = 34;
    const double total = symbol + 12 + metrics.height();
    const double top = (height - total) / 2;
    const double cx = width() / 2.0;
    // A light symbol: a thin stroke.
    Symbols::paint(
        p, QRectF(cx - symbol / 2, top, symbol, symbol), u"doc.on.clipboard", Semantic::textSecondary.color(a), 1.2);
    p.setFont(font);
    p.setPen(Semantic::textPrimary.color(a));
    p.drawText(QRectF(0, top + symbol + 12, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, m_message);
}

} // namespace gloamer
