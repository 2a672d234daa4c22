#include "settings/SettingsContentColumn.h"

#include "design/AccessibleTraits.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/SettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace gloamer {

namespace {
SettingsHoverButton* roundButton(const SettingsLook& look, const QString& symbol, double glyph, const QString& label,
    std::function<void()> action, QWidget* parent)
{
    auto* button = new SettingsHoverButton(
        {SettingsHoverButtonStyle::Shape::circle, Semantic::controlFill, Semantic::controlFillHover}, look.appearance,
        parent);
    button->setFixedSize(24, 24);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setPaintLabel([look, symbol, glyph](QPainter& painter, const QRectF& rect, const AppearanceState&) {
        const QRectF box(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
        Symbols::paint(painter, box, symbol, look.color(Semantic::textSecondary), 2.6);
    });
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}
} // namespace

SettingsTitleRow::SettingsTitleRow(const SettingsLook& look, const QString& title, std::optional<Back> back,
    std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (back)
        m_back = roundButton(
            look, QStringLiteral("chevron.left"), 11, QStringLiteral("Back to ") + back->title, back->action, this);
    if (m_back)
        row->addWidget(m_back);
    m_title = settingsLabel(look, title, TypeScale::Style::paneTitle, Semantic::textPrimary, this);
    m_title->setAccessibleName(title);
    AccessibleTraits::setRole(*m_title, QAccessible::Heading);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    row->addSpacing(8);
    m_close = roundButton(look, QStringLiteral("xmark"), 10, QStringLiteral("Close"), std::move(onClose), this);
    row->addWidget(m_close);
    setFixedHeight(28);
}

SettingsContentColumn::SettingsContentColumn(const SettingsLook& look, const QString& title,
    std::optional<SettingsTitleRow::Back> back, std::function<void()> onClose, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 22);
    column->setSpacing(0);
    m_titleRow = new SettingsTitleRow(look, title, std::move(back), std::move(onClose), this);
    column->addWidget(m_titleRow);
    column->addSpacing(16);
    if (content)
        column->addWidget(content);
    column->addStretch(1);
}

} // namespace gloamer
