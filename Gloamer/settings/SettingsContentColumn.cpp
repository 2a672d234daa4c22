#include "settings/SettingsContentColumn.h"

#include "design/AccessibleTraits.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/SettingsSection.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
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
    // On a screen smaller than the window is laid out for, the window shrinks to fit and the content
    // scrolls under the title row, which keeps the title and the close button in reach.
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(QStringLiteral("settingsContentScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    // Only the controls in it take the keyboard.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroller->viewport()->setAutoFillBackground(false);
    auto* sheet = new QWidget(m_scroller);
    sheet->setAutoFillBackground(false);
    auto* sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);
    if (content)
        sheetColumn->addWidget(content);
    sheetColumn->addStretch(1);
    m_scroller->setWidget(sheet);
    column->addWidget(m_scroller, 1);
    // Tab may move the keyboard to a control scrolled out of sight.
    connect(qApp, &QApplication::focusChanged, m_scroller, [this, sheet](QWidget*, QWidget* now) {
        if (now && now != sheet && sheet->isAncestorOf(now))
            m_scroller->ensureWidgetVisible(now, 0, 16);
    });
}

} // namespace gloamer
