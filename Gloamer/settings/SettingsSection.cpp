#include "settings/SettingsSection.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/Semantic.h"

#include <QPainter>
#include <QVBoxLayout>

namespace gloamer {

namespace {
constexpr double groupRadius = 10;
constexpr int separatorInset = 12;

void setTextColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label.setPalette(palette);
}
} // namespace

QLabel* settingsLabel(
    const SettingsLook& look, const QString& text, TypeScale::Style style, const SemanticToken& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(look.font(style));
    label->setTextFormat(Qt::PlainText);
    setTextColor(*label, look.color(color));
    return label;
}

SettingsFooter::SettingsFooter(const SettingsLook& look, const QString& text, bool isError, QWidget* parent)
    : QLabel(parent), m_look(look)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(look.font(TypeScale::Style::footer));
    setContentsMargins(2, 0, 2, 0);
    setFooter(text, isError);
}

void SettingsFooter::setFooter(const QString& text, bool isError)
{
    m_isError = isError;
    setText(text);
    setTextColor(*this, m_look.color(isError ? Semantic::dangerText : Semantic::textSecondary));
}

SettingsGroupSurface::SettingsGroupSurface(const SettingsLook& look, QWidget* parent)
    : QWidget(parent), m_look(look), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsGroupSurface::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

std::vector<int> SettingsGroupSurface::separatorPositions() const
{
    std::vector<int> positions;
    const QWidget* previous = nullptr;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        if (previous)
            positions.push_back(row->geometry().top() - 1);
        previous = row;
    }
    return positions;
}

QPainterPath SettingsGroupSurface::outline() const
{
    return continuousRoundedRect(QRectF(rect()), groupRadius);
}

void SettingsGroupSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = outline();
    painter.fillPath(shape, m_look.color(Semantic::groupBackground));
    painter.setClipPath(shape);
    for (int y : separatorPositions())
        painter.fillRect(QRectF(separatorInset, y, width() - separatorInset, 1), m_look.color(Semantic::separator));
    painter.setClipping(false);
    // A stroke that stays inside the shape.
    QPen pen(m_look.color(Semantic::groupStroke), 0.5);
    painter.setPen(pen);
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), groupRadius - 0.25));
}

SettingsSection::SettingsSection(const SettingsLook& look, const std::optional<QString>& header,
    const std::optional<QString>& footer, bool footerIsError, QWidget* parent)
    : QWidget(parent), m_look(look)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header) {
        m_header = settingsLabel(look, *header, TypeScale::Style::sectionHeader, Semantic::textPrimary, this);
        m_header->setContentsMargins(2, 0, 0, 0);
        m_header->setAccessibleName(*header);
        AccessibleTraits::setRole(*m_header, QAccessible::Heading);
        column->addWidget(m_header);
    }
    m_surface = new SettingsGroupSurface(look, this);
    column->addWidget(m_surface);
    setFooter(footer, footerIsError);
}

void SettingsSection::addRow(QWidget* row)
{
    m_surface->addRow(row);
}

void SettingsSection::setFooter(const std::optional<QString>& footer, bool isError)
{
    if (!footer) {
        delete m_footer;
        m_footer = nullptr;
        return;
    }
    if (!m_footer) {
        m_footer = new SettingsFooter(m_look, *footer, isError, this);
        layout()->addWidget(m_footer);
    } else {
        m_footer->setFooter(*footer, isError);
    }
}

} // namespace gloamer
