#include "settings/StatusBadge.h"

#include "design/AccessibleTraits.h"
#include "design/Semantic.h"

#include <QHBoxLayout>
#include <QPainter>

namespace gloamer {

const SemanticToken& toneText(Tone tone)
{
    switch (tone) {
    case Tone::info:
        return Semantic::accentText;
    case Tone::success:
        return Semantic::successText;
    case Tone::attention:
        return Semantic::attentionText;
    case Tone::neutral:
        break;
    }
    return Semantic::textSecondary;
}

const SemanticToken& toneBackground(Tone tone)
{
    switch (tone) {
    case Tone::info:
        return Semantic::accentSoft;
    case Tone::success:
        return Semantic::successSoft;
    case Tone::attention:
        return Semantic::attentionSoft;
    case Tone::neutral:
        break;
    }
    return Semantic::neutralSoft;
}

StatusDot::StatusDot(const SettingsLook& look, Tone tone, QWidget* parent) : QWidget(parent), m_look(look), m_tone(tone)
{
    setFixedSize(6, 6);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.color(toneText(m_tone)));
    painter.drawEllipse(QRectF(0, 0, 6, 6));
}

StatusBadge::StatusBadge(const SettingsLook& look, const QString& title, Tone tone, QWidget* parent)
    : QWidget(parent), m_look(look), m_title(title), m_tone(tone)
{
    setAccessibleName(title);
    // Painted text: to a reader a label, not an unnamed part of the layout.
    AccessibleTraits::setRole(*this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics metrics(m_look.font(TypeScale::Style::badge));
    const int dot = hasDot() ? 6 + 5 : 0;
    return {8 + dot + metrics.horizontalAdvance(m_title) + 8, metrics.height() + 4};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.color(toneBackground(m_tone)));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    double x = 8;
    const QColor text = m_look.color(toneText(m_tone));
    if (hasDot()) {
        painter.setBrush(text);
        painter.drawEllipse(QRectF(x, bounds.center().y() - 3, 6, 6));
        x += 6 + 5;
    }
    painter.setPen(text);
    painter.setFont(m_look.font(TypeScale::Style::badge));
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

QWidget* settingsTrailingActions(const QList<QWidget*>& buttons, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* button : buttons)
        row->addWidget(button);
    return strip;
}

} // namespace gloamer
