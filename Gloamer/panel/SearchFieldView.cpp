#include "panel/SearchFieldView.h"

#include "design/ContinuousCorners.h"
#include "design/Motion.h"
#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "panel/SymbolButton.h"
#include "panel/TokenStrip.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace gloamer {

namespace {

HeaderSymbol leadingSymbol(bool accessibilityOK)
{
    return {accessibilityOK ? QStringLiteral("magnifyingglass") : QStringLiteral("exclamationmark.triangle.fill"), 13,
        FontWeight::semibold};
}

} // namespace

SearchFieldView::SearchFieldView(const HeaderContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("SearchFieldView"));
    setFixedHeight(int(fieldHeight));
    setMinimumWidth(int(minimumWidth));
    setMaximumWidth(int(maximumWidth));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);

    m_leading = new SymbolButton(leadingSymbol(true), Semantic::textSecondary, {}, context.appearance, this);
    m_leading->setToolTip(QStringLiteral("Search"));
    connect(m_leading, &QAbstractButton::clicked, this, &SearchFieldView::leadingIconClicked);
    row->addWidget(m_leading);

    m_tokens = new TokenStrip(context, this);
    m_tokens->onRemove = [this](const QUuid& id) { emit tokenRemoved(id); };
    m_tokens->hide();
    connect(m_tokens, &TokenStrip::emptied, this, [this] {
        if (m_tokens->tokenViews().isEmpty())
            m_tokens->hide();
    });
    row->addWidget(m_tokens);

    const SettingsHoverButtonStyle capsule{
        SettingsHoverButtonStyle::Shape::capsule, Semantic::controlFill, Semantic::controlFill};
    m_matchToggle = new SettingsHoverButton(capsule, context.appearance, this);
    m_matchToggle->setFont(context.ui(11.5, FontWeight::semibold));
    m_matchToggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_matchToggle->setFocusPolicy(Qt::NoFocus);
    m_matchToggle->setPaintLabel([this](QPainter& p, const QRectF& area, const AppearanceState& a) {
        p.setFont(m_matchToggle->font());
        p.setPen(Semantic::textPrimary.color(a));
        p.drawText(area, Qt::AlignCenter, m_matchToggle->text());
    });
    connect(m_matchToggle, &QAbstractButton::clicked, this, &SearchFieldView::matchModeToggled);
    m_matchToggle->hide();
    row->addWidget(m_matchToggle);
    setMatchMode(MatchMode::any);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("SearchField"));
    m_edit->setPlaceholderText(QStringLiteral("Search"));
    m_edit->setAccessibleName(QStringLiteral("Search"));
    m_edit->setFrame(false);
    m_edit->setFont(context.ui(13.5, FontWeight::regular));
    m_edit->setMinimumWidth(60);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_edit, &QLineEdit::textEdited, this, &SearchFieldView::textEdited);
    row->addWidget(m_edit, 1);

    m_clear = new SymbolButton({QStringLiteral("xmark.circle.fill"), 13, FontWeight::regular}, Semantic::textSecondary,
        {}, context.appearance, this);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->hide();
    m_clear->setRevealed(0);
    connect(m_clear, &QAbstractButton::clicked, this, &SearchFieldView::clearClicked);
    row->addWidget(m_clear);
    Motion::apply(Motion::standard, m_clearReveal);
    connect(&m_clearReveal, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { m_clear->setRevealed(value.toDouble()); });
    connect(&m_clearReveal, &QVariantAnimation::finished, this, [this] {
        if (m_clear->revealed() <= 0)
            m_clear->hide();
    });

    const SettingsHoverButtonStyle rounded{
        SettingsHoverButtonStyle::Shape::roundedRect, Semantic::controlFill, Semantic::controlFillHover, 6};
    m_tagButton = new SettingsHoverButton(rounded, context.appearance, this);
    m_tagButton->setObjectName(QStringLiteral("TagButton"));
    m_tagButton->setFixedSize(24, 24);
    m_tagButton->setFocusPolicy(Qt::NoFocus);
    m_tagButton->setToolTip(QStringLiteral("Filter by tags"));
    m_tagButton->setAccessibleName(QStringLiteral("Filter by tags"));
    m_tagButton->setPaintLabel([](QPainter& p, const QRectF& area, const AppearanceState& a) {
        p.setRenderHint(QPainter::Antialiasing);
        HeaderSymbol{QStringLiteral("tag"), 12, FontWeight::medium}.paint(
            p, area.center(), Semantic::textPrimary.color(a));
    });
    row->addWidget(m_tagButton);

    applyPalette();
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] {
            applyPalette();
            update();
        });
}

void SearchFieldView::applyPalette()
{
    const AppearanceState a = m_context.appearanceState();
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Semantic::textPrimary.color(a));
    palette.setColor(QPalette::PlaceholderText, Semantic::textSecondary.color(a));
    m_edit->setPalette(palette);
}

void SearchFieldView::setTokens(const QList<Tag>& tokens)
{
    m_tokens->setTokens(tokens);
    // The last tokens fade out before the strip goes.
    if (!tokens.isEmpty())
        m_tokens->show();
    else if (!m_tokens->hasLeavingTokens())
        m_tokens->hide();
    m_matchToggle->setVisible(tokens.size() >= 2);
    updateGeometry();
}

void SearchFieldView::setMatchMode(MatchMode mode)
{
    m_matchMode = mode;
    const bool all = mode == MatchMode::all;
    m_matchToggle->setText(all ? QStringLiteral("All") : QStringLiteral("Any"));
    m_matchToggle->setToolTip(all ? QStringLiteral("Show clips with all of these tags")
                                  : QStringLiteral("Show clips with any of these tags"));
    const double width = 8 + QFontMetricsF(m_matchToggle->font()).horizontalAdvance(m_matchToggle->text()) + 8;
    m_matchToggle->setFixedSize(int(std::ceil(width)), 22);
    m_matchToggle->update();
}

void SearchFieldView::setAccessibilityOK(bool ok)
{
    m_leading->setSymbol(leadingSymbol(ok), ok ? Semantic::textSecondary : Semantic::attentionText);
    m_leading->setToolTip(ok ? QStringLiteral("Search") : QStringLiteral("Pasting is disabled - click to fix"));
    // The field is named "Search"; the icon beside it, a button too, says what a click on it does.
    m_leading->setAccessibleName(ok ? QStringLiteral("Focus search") : QStringLiteral("Pasting is disabled, fix it"));
}

void SearchFieldView::setText(const QString& text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
    revealClearButton(!text.isEmpty());
}

void SearchFieldView::revealClearButton(bool shown)
{
    const double target = shown ? 1 : 0;
    const bool heading = m_clearReveal.state() == QAbstractAnimation::Running && m_clearReveal.endValue() == target;
    if (heading || (m_clearReveal.state() != QAbstractAnimation::Running && m_clear->revealed() == target))
        return;
    m_clearReveal.stop();
    if (shown)
        m_clear->show();
    m_clearReveal.setStartValue(m_clear->revealed());
    m_clearReveal.setEndValue(target);
    m_clearReveal.start();
}

QSize SearchFieldView::sizeHint() const
{
    return QSize(int(maximumWidth), int(fieldHeight));
}

void SearchFieldView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = m_context.appearanceState();
    const QRectF area = rect();
    p.fillPath(continuousRoundedRect(area, 10), Semantic::fieldBackground.color(a));
    p.setPen(QPen(Semantic::groupStroke.color(a), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
}

} // namespace gloamer
