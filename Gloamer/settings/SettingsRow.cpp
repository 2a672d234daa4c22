#include "settings/SettingsRow.h"

#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/SettingsSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace gloamer {

namespace {
constexpr int rowMinimumHeight = 40;

// A one-line label that cuts its text with an ellipsis at whatever width it is given.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(
            area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

QLabel* rowLabel(
    const SettingsLook& look, bool oneLine, TypeScale::Style style, const SemanticToken& color, QWidget* parent)
{
    QLabel* label = oneLine ? new ElidingLabel(parent) : new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(look.font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.color(color));
    label->setPalette(palette);
    label->setWordWrap(!oneLine);
    if (oneLine)
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
} // namespace

void applySettingsRowPadding(QWidget& row, QHBoxLayout& layout)
{
    layout.setContentsMargins(12, 8, 12, 8);
    row.setMinimumHeight(rowMinimumHeight);
    row.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SettingsRowText::SettingsRowText(const SettingsLook& look, const QString& label, const std::optional<QString>& detail,
    Options options, QWidget* parent)
    : QWidget(parent), m_look(look), m_options(options), m_labelText(label), m_detailText(detail)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A one-line text gives way to the control beside it.
    const bool oneLine = options.lineLimit && *options.lineLimit == 1;
    m_label
        = rowLabel(look, oneLine, options.emphasized ? TypeScale::Style::rowLabelSemibold : TypeScale::Style::rowLabel,
            options.dimmed ? Semantic::textSecondary : Semantic::textPrimary, this);
    m_detail = rowLabel(look, oneLine, TypeScale::Style::rowDetail, Semantic::textSecondary, this);
    column->addWidget(m_label);
    column->addWidget(m_detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyTexts();
}

void SettingsRowText::setTexts(const QString& label, const std::optional<QString>& detail)
{
    m_labelText = label;
    m_detailText = detail;
    applyTexts();
}

void SettingsRowText::applyTexts()
{
    m_label->setText(m_labelText);
    m_detail->setVisible(m_detailText.has_value());
    m_detail->setText(m_detailText.value_or(QString()));
}

SettingsRow::SettingsRow(const SettingsLook& look, const QString& label, const std::optional<QString>& detail,
    QWidget* accessory, bool flexibleAccessory, QWidget* parent)
    : QWidget(parent), m_accessory(accessory)
{
    auto* row = new QHBoxLayout(this);
    applySettingsRowPadding(*this, *row);
    row->setSpacing(12);
    m_text = new SettingsRowText(look, label, detail, this);
    row->addWidget(m_text, 1);
    if (accessory) {
        if (!flexibleAccessory)
            accessory->setSizePolicy(QSizePolicy::Fixed, accessory->sizePolicy().verticalPolicy());
        row->addWidget(accessory, flexibleAccessory ? 1 : 0, Qt::AlignVCenter);
    }
}

SettingsLinkRow::SettingsLinkRow(const SettingsLook& look, const QString& label, const std::optional<QString>& value,
    std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_look(look), m_value(value)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    setAccessibleDescription(value.value_or(QString()));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void SettingsLinkRow::setValue(const std::optional<QString>& value)
{
    m_value = value;
    setAccessibleDescription(value.value_or(QString()));
    update();
}

QSize SettingsLinkRow::sizeHint() const
{
    return {200, rowMinimumHeight};
}

void SettingsLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered || isDown())
        painter.fillRect(rect(), m_look.color(Semantic::controlFill));
    const QRectF inner = QRectF(rect()).adjusted(12, 8, -12, -8);
    // The chevron at the trailing edge, the value before it, the label from the leading edge.
    const QRectF chevron(inner.right() - 11, inner.center().y() - 5.5, 11, 11);
    Symbols::paint(painter, chevron, u"chevron.right", m_look.color(Semantic::textSecondary), 2.5);
    double trailing = chevron.left() - 8;
    if (m_value) {
        painter.setFont(m_look.font(TypeScale::Style::rowLabelTabular));
        painter.setPen(m_look.color(Semantic::textSecondary));
        const double width = painter.fontMetrics().horizontalAdvance(*m_value);
        painter.drawText(
            QRectF(trailing - width, inner.top(), width, inner.height()), Qt::AlignVCenter | Qt::AlignRight, *m_value);
        trailing -= width + 8;
    }
    painter.setFont(m_look.font(TypeScale::Style::rowLabel));
    painter.setPen(m_look.color(Semantic::textPrimary));
    const QRectF labelRect(inner.left(), inner.top(), std::max(0.0, trailing - 12 - inner.left()), inner.height());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect.width())));
    FocusRing::paint(painter, *this, continuousRoundedRect(FocusRing::inset(QRectF(rect())), 6), m_look.state());
}

void SettingsLinkRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsLinkRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace gloamer
