#include "panel/AccessibilityHelpView.h"

#include "design/Semantic.h"
#include "panel/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gloamer {

AccessibilityHelpView::AccessibilityHelpView(const HeaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("AccessibilityHelp"));
    setFixedWidth(int(width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* warning = new SymbolButton({QStringLiteral("exclamationmark.triangle.fill"), 14, FontWeight::semibold},
        Semantic::attentionText, {}, context.appearance, this);
    warning->setInert(true);
    heading->addWidget(warning);
    m_title = new QLabel(title, this);
    m_title->setFont(context.ui(14, FontWeight::semibold));
    heading->addWidget(m_title, 1);
    column->addLayout(heading);

    m_explanation = new QLabel(explanation, this);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(context.ui(12.5, FontWeight::regular));
    column->addWidget(m_explanation);

    m_allowOnce = new QLabel(allowOnce, this);
    m_allowOnce->setWordWrap(true);
    m_allowOnce->setFont(context.ui(11.5, FontWeight::regular));
    column->addWidget(m_allowOnce);

    m_allow = new QPushButton(QStringLiteral("Allow Accessibility..."), this);
    m_allow->setObjectName(QStringLiteral("AllowAccessibility"));
    m_allow->setFont(context.ui(13, FontWeight::medium));
    m_allow->setCursor(Qt::ArrowCursor);
    m_allow->setDefault(true);
    connect(m_allow, &QPushButton::clicked, this, &AccessibilityHelpView::allowClicked);
    column->addWidget(m_allow, 0, Qt::AlignLeft);

    applyStyle();
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, &AccessibilityHelpView::applyStyle);
}

void AccessibilityHelpView::applyStyle()
{
    const AppearanceState a = m_context.appearanceState();
    const auto tint = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    tint(m_title, Semantic::textPrimary.color(a));
    tint(m_explanation, Semantic::textSecondary.color(a));
    tint(m_allowOnce, Semantic::textSecondary.color(a));
    // The bordered, prominent style: the accent as ground.
    m_allow->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                       " padding: 4px 12px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(Semantic::accentFill.color(a).name(QColor::HexArgb), Semantic::onAccent.color(a).name(QColor::HexArgb),
                Semantic::accentFill.color(a).darker(115).name(QColor::HexArgb)));
}

} // namespace gloamer
