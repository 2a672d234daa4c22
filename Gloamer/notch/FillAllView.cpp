#include "notch/FillAllView.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

#include "design/AccessibleParts.h"
#include "design/AppFont.h"
#include "design/ClipboardPanelSurface.h"
#include "design/ContinuousCorners.h"
#include "design/GlassPanel.h"
#include "design/Motion.h"
#include "design/Palette.h"
#include "design/Symbols.h"
#include "notch/FillAllState.h"

namespace gloamer {

namespace {
constexpr double kSpacing = 12;
constexpr double kHeaderHeight = 20;
constexpr double kRowInset = 10;
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
} // namespace

FillAllView::FillAllView(FontLibrary& fonts, FillAllState& state, QWidget* parent)
    : QWidget(parent), m_fonts(fonts), m_state(&state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    Motion::apply(Motion::standard, m_scrollAnimation);
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scroll = value.toDouble();
        update();
    });
    connect(&state, &FillAllState::changed, this, &FillAllView::stateChanged);
    // Everything here is painted: a reader is told the title, the message, each row as a check box
    // (the row the keys act on selected) and the footer, side by side in one group; as a list, the
    // title and the footer would be counted among its entries.
    setAccessibleName(QStringLiteral("Fill All"));
    AccessibleParts::install(*this, QAccessible::Grouping, [this] { return accessibleParts(); });
}

std::vector<AccessiblePart> FillAllView::accessibleParts() const
{
    std::vector<AccessiblePart> parts;
    if (!m_state)
        return parts;
    const double contentWidth = width() - 2 * inset;
    const auto text = [&](const QString& id, const QString& words, const QRectF& at, QAccessible::Role role) {
        parts.push_back({.id = id,
            .role = role,
            .name = words,
            .description = {},
            .rect = at.toAlignedRect(),
            .selected = {},
            .checked = {},
            .focused = false,
            .press = {}});
    };
    text(QStringLiteral("title"), QStringLiteral("Fill All"), QRectF(inset, inset, contentWidth, kHeaderHeight),
        QAccessible::Heading);
    if (const auto message = FillAllTexts::message(m_state->model.outcome))
        text(QStringLiteral("message"), *message,
            QRectF(inset, inset + kHeaderHeight + kSpacing, contentWidth, messageHeight()), QAccessible::StaticText);
    const QRectF area = rowArea();
    const bool preview = m_state->phase == FillAllPhase::preview;
    for (int i = 0; i < int(m_state->model.rows.size()); ++i) {
        const FillAllRow& row = m_state->model.rows[size_t(i)];
        const QRectF at(area.left(), area.top() + i * rowHeight - m_scroll, area.width(), rowHeight);
        const auto outcome = m_state->phase == FillAllPhase::result ? m_state->outcomes.constFind(row.id)
                                                                    : m_state->outcomes.constEnd();
        parts.push_back({.id = QString::number(row.id),
            .role = QAccessible::CheckBox,
            .name = row.label + QStringLiteral(", ") + FillAllTexts::detail(row),
            .description = outcome != m_state->outcomes.constEnd() ? FillAllTexts::outcomeLabel(*outcome) : QString(),
            .rect = at.intersects(area) ? at.intersected(area).toAlignedRect() : QRect(),
            .selected = preview ? std::optional<bool>(i == m_state->model.selection) : std::nullopt,
            .checked = row.enabled,
            .focused = preview && i == m_state->model.selection,
            .press = {}});
    }
    text(QStringLiteral("footer"), footerText(),
        QRectF(inset, height() - inset - footerHeight(), contentWidth, footerHeight()), QAccessible::StaticText);
    return parts;
}

void FillAllView::setPanelOpacity(double opacity)
{
    m_panelOpacity = opacity;
    update();
}

void FillAllView::stateChanged()
{
    if (!m_state)
        return;
    const int selection = m_state->model.selection;
    if (selection != m_lastSelection) {
        // A fresh preview jumps; a moved selection glides.
        scrollToRow(selection, m_lastSelection >= 0 && m_state->phase == FillAllPhase::preview);
        m_lastSelection = selection;
    }
    if (m_state->fillingRowID && m_state->fillingRowID != m_lastFillingRow) {
        // Rows stand in screen order, which need not be their fields' order in the listing.
        const auto& rows = m_state->model.rows;
        const auto filling = std::find_if(
            rows.begin(), rows.end(), [&](const FillAllRow& row) { return row.id == *m_state->fillingRowID; });
        if (filling != rows.end())
            scrollToRow(int(filling - rows.begin()), true);
    }
    m_lastFillingRow = m_state->fillingRowID;
    if (m_state->phase == FillAllPhase::preview && selection == 0 && m_state->model.rows.size() > 0
        && m_scrollAnimation.state() != QAbstractAnimation::Running)
        scrollToRow(0, false);
    update();
    AccessibleParts::changed(*this);
    tellReader();
}

void FillAllView::tellReader()
{
    if (!m_state)
        return;
    QHash<QString, ReadRow> rows;
    std::optional<QString> focus;
    for (const AccessiblePart& part : accessibleParts()) {
        if (part.role != QAccessible::CheckBox)
            continue;
        rows.insert(part.id, {part.checked.value_or(false), part.name});
        if (part.focused)
            focus = part.id;
    }
    const QHash<QString, ReadRow> before = std::exchange(m_readRows, rows);
    const std::optional<QString> focusBefore = std::exchange(m_readFocus, focus);
    // Only the keys of one preview change its rows; a new preview is read afresh.
    const bool preview = m_state->phase == FillAllPhase::preview;
    const bool samePreview = preview && m_readPreview;
    m_readPreview = preview;
    for (auto row = rows.cbegin(); samePreview && row != rows.cend(); ++row) {
        const auto old = before.constFind(row.key());
        if (old == before.cend())
            continue;
        if (old->checked != row->checked) {
            QAccessible::State checked;
            checked.checked = true;
            AccessibleParts::statesChanged(*this, row.key(), checked);
        }
        if (old->name != row->name)
            AccessibleParts::renamed(*this, row.key());
    }
    if (focus != focusBefore && hasFocus())
        AccessibleParts::focusMoved(*this);
}

void FillAllView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The next showing is a new preview, whatever rows it shares with this one.
    m_readRows.clear();
    m_readFocus.reset();
    m_readPreview = false;
}

void FillAllView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The keys act on a row, not on the preview as a whole.
    AccessibleParts::focusMovedAfterFocusIn(*this);
}

void FillAllView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_state)
        scrollToRow(m_state->model.selection, false);
}

void FillAllView::setIncreasedContrast(bool on)
{
    if (on == m_increasedContrast)
        return;
    m_increasedContrast = on;
    update();
}

QColor FillAllView::secondaryText() const
{
    return (m_increasedContrast ? Palette::textSecondaryHighContrast : Palette::textSecondary).color();
}

QColor FillAllView::tertiaryText() const
{
    return (m_increasedContrast ? Palette::textTertiaryHighContrast : Palette::textTertiary).color();
}

double FillAllView::messageHeight() const
{
    const auto text = m_state ? FillAllTexts::message(m_state->model.outcome) : std::nullopt;
    if (!text)
        return 0;
    const QFontMetricsF metrics(m_fonts.ui(13, FontWeight::regular));
    return std::ceil(metrics.boundingRect(QRectF(0, 0, width() - 2 * inset, 1e6), kWrap, *text).height());
}

QString FillAllView::footerText() const
{
    if (!m_state)
        return {};
    switch (m_state->phase) {
    case FillAllPhase::filling:
        return FillAllTexts::filling(*m_state);
    case FillAllPhase::result:
        return FillAllTexts::resultSummary(*m_state);
    default:
        return FillAllTexts::hint(m_state->model);
    }
}

double FillAllView::footerHeight() const
{
    const QFontMetricsF metrics(m_fonts.ui(11.5, FontWeight::semibold));
    return std::ceil(metrics.boundingRect(QRectF(0, 0, width() - 2 * inset, 1e6), kWrap, footerText()).height());
}

QRectF FillAllView::rowArea() const
{
    double top = inset + kHeaderHeight + kSpacing;
    if (const double message = messageHeight(); message > 0)
        top += message + kSpacing;
    const double bottom = height() - inset - footerHeight() - kSpacing;
    return QRectF(inset, top, width() - 2 * inset, std::max(0.0, bottom - top));
}

void FillAllView::scrollToRow(int position, bool animated)
{
    if (!m_state || position < 0 || position >= int(m_state->model.rows.size()))
        return;
    const QRectF area = rowArea();
    const double content = rowHeight * double(m_state->model.rows.size());
    const double centred = position * rowHeight + rowHeight / 2 - area.height() / 2;
    const double target = std::clamp(centred, 0.0, std::max(0.0, content - area.height()));
    m_scrollAnimation.stop();
    if (!animated || target == m_scroll) {
        m_scroll = target;
        update();
        return;
    }
    m_scrollAnimation.setStartValue(m_scroll);
    m_scrollAnimation.setEndValue(target);
    m_scrollAnimation.start();
}

void FillAllView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    // As the clipboard panel under increased contrast: the tint at its most opaque.
    const GlassPanel glass{m_increasedContrast ? ClipboardPanelSurface::maximumSetting : m_panelOpacity, true};
    glass.paintFill(painter, bounds);
    m_help.clear();
    if (m_state) {
        const double contentWidth = width() - 2 * inset;
        // Header.
        Symbols::paint(painter, QRectF(inset, inset + 2, 16, 16), u"wand.and.stars", Palette::selection.color(), 2.2);
        painter.setFont(m_fonts.ui(15, FontWeight::semibold));
        painter.setPen(Palette::textPrimary.color());
        painter.drawText(QRectF(inset + 16 + 9, inset, contentWidth, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Fill All"));
        if (m_state->model.truncated) {
            const QFont badge = m_fonts.ui(11, FontWeight::semibold);
            const QString text = QStringLiteral("Partial list");
            const double w = QFontMetricsF(badge).horizontalAdvance(text);
            const QRectF at(width() - inset - w, inset, w, kHeaderHeight);
            painter.setFont(badge);
            painter.setPen(Palette::warning.color());
            painter.drawText(at, Qt::AlignRight | Qt::AlignVCenter, text);
            m_help.push_back({at, FillAllTexts::partialListHelp()});
        }
        // Message.
        double y = inset + kHeaderHeight + kSpacing;
        if (const auto message = FillAllTexts::message(m_state->model.outcome)) {
            painter.setFont(m_fonts.ui(13, FontWeight::regular));
            painter.setPen(secondaryText());
            painter.drawText(QRectF(inset, y, contentWidth, messageHeight()), kWrap, *message);
        }
        // Rows.
        const QRectF area = rowArea();
        painter.save();
        painter.setClipRect(area);
        for (int i = 0; i < int(m_state->model.rows.size()); ++i) {
            const QRectF row(area.left(), area.top() + i * rowHeight - m_scroll, area.width(), rowHeight);
            if (row.bottom() < area.top() || row.top() > area.bottom())
                continue;
            paintRow(painter, row, i);
        }
        painter.restore();
        // Footer.
        const QRectF footer(inset, height() - inset - footerHeight(), contentWidth, footerHeight());
        QColor colour = tertiaryText();
        FontWeight weight = FontWeight::medium;
        if (m_state->phase == FillAllPhase::filling) {
            colour = secondaryText();
        } else if (m_state->phase == FillAllPhase::result) {
            weight = FontWeight::semibold;
            colour = m_state->abort ? Palette::warning.color() : secondaryText();
        }
        painter.setFont(m_fonts.ui(11.5, weight));
        painter.setPen(colour);
        painter.drawText(footer, kWrap, footerText());
    }
    GlassPanel::paintEdge(painter, bounds);
}

void FillAllView::paintRow(QPainter& painter, const QRectF& rect, int position)
{
    const FillAllRow& row = m_state->model.rows[size_t(position)];
    const bool selected = position == m_state->model.selection && m_state->phase == FillAllPhase::preview;
    const QPainterPath background = continuousRoundedRect(rect, 9);
    if (selected)
        painter.fillPath(background, QColor::fromRgbF(1, 1, 1, 0.1f));
    if (selected && m_increasedContrast) {
        // A lighter ground alone hardly tells the row the keys act on from the others.
        painter.save();
        painter.setPen(QPen(Palette::textPrimary.color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(rect.adjusted(1, 1, -1, -1), 8));
        painter.restore();
    }
    if (m_state->fillingRowID == row.id) {
        RGBA fill = Palette::selection;
        fill.alpha = 0.18;
        painter.fillPath(background, fill.color());
    }
    double x = rect.left() + kRowInset;
    const double mid = rect.center().y();
    Symbols::paint(painter, QRectF(x, mid - 8, 16, 16), row.enabled ? u"checkmark.square.fill" : u"square",
        row.enabled ? Palette::selection.color() : tertiaryText(), 2.2);
    x += 16 + 10;

    // Trailing part, right to left.
    double right = rect.right() - kRowInset;
    const auto outcome
        = m_state->phase == FillAllPhase::result ? m_state->outcomes.constFind(row.id) : m_state->outcomes.constEnd();
    if (outcome != m_state->outcomes.constEnd()) {
        const QFont font = m_fonts.ui(11, FontWeight::semibold);
        const QString label = FillAllTexts::outcomeLabel(*outcome);
        painter.setFont(font);
        painter.setPen(*outcome == FillRowOutcome::Filled ? Palette::success.color() : tertiaryText());
        const double w = QFontMetricsF(font).horizontalAdvance(label);
        painter.drawText(QRectF(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter | Qt::AlignRight, label);
        right -= w + 8;
    } else {
        if (row.candidates.size() >= 2) {
            const qsizetype count = row.candidates.size();
            const double w = count * 5 + (count - 1) * 3;
            const QRectF dots(right - w, mid - 2.5, w, 5);
            for (qsizetype i = 0; i < count; ++i) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgbF(1, 1, 1, i == row.selectedCandidate ? 0.9f : 0.32f));
                painter.drawEllipse(QRectF(dots.left() + i * 8, dots.top(), 5, 5));
            }
            m_help.push_back({dots.adjusted(-3, -6, 3, 6), FillAllTexts::dotsHelp(count)});
            right -= w + 8;
        }
        if (row.tier == FillAllRow::Tier::TitleGuess) {
            const QRectF mark(right - 13, mid - 6.5, 13, 13);
            Symbols::paint(painter, mark, u"questionmark.circle", Palette::warning.color(), 2.4);
            m_help.push_back({mark, FillAllTexts::titleGuessHelp()});
            right -= 13 + 8;
        }
        if (row.alreadyFilled) {
            const QFont font = m_fonts.ui(10.5, FontWeight::semibold);
            const QString text = QStringLiteral("has text");
            const double w = QFontMetricsF(font).horizontalAdvance(text);
            painter.setFont(font);
            painter.setPen(tertiaryText());
            painter.drawText(QRectF(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter | Qt::AlignRight, text);
            right -= w + 8;
        }
    }

    const double textWidth = std::max(0.0, right - x - 10);
    const QFont labelFont = m_fonts.ui(13, FontWeight::medium);
    const QFont detailFont = m_fonts.ui(11.5, FontWeight::regular);
    const QFontMetricsF labelMetrics(labelFont), detailMetrics(detailFont);
    const double block = labelMetrics.height() + 2 + detailMetrics.height();
    const double top = mid - block / 2;
    painter.setFont(labelFont);
    painter.setPen(Palette::textPrimary.color());
    painter.drawText(QRectF(x, top, textWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        labelMetrics.elidedText(row.label, Qt::ElideRight, textWidth));
    painter.setFont(detailFont);
    painter.setPen(row.hasUsableCandidate() ? secondaryText() : tertiaryText());
    painter.drawText(QRectF(x, top + labelMetrics.height() + 2, textWidth, detailMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        detailMetrics.elidedText(FillAllTexts::detail(row), Qt::ElideRight, textWidth));
}

QString FillAllView::helpAt(const QPointF& point) const
{
    for (const Help& help : m_help) {
        if (help.rect.contains(point))
            return help.text;
    }
    return {};
}

bool FillAllView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace gloamer
