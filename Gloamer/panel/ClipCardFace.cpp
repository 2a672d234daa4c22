#include "panel/ClipCardFace.h"

#include "design/AppFont.h"
#include "design/ContinuousCorners.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "design/Symbols.h"
#include "panel/CardFaceRules.h"
#include "stores/ClipPresentation.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace gloamer {

namespace {

constexpr double kPad = 13;
constexpr double kImagePad = 8;

const QString kNotSecret = QStringLiteral("Not a secret");

// The most characters `limit` lines can show.
qsizetype visibleCap(int limit)
{
    return qsizetype(limit) * 160;
}

// The start of a clip's text that `limit` lines can show, and one character more, so that the face
// still sees that the text goes on. A face never takes the whole of a clip's text: made into one
// string on every draw, a clip of 200 MB held the panel back for seconds.
QString shownPart(const ClipText& text, int limit)
{
    const qsizetype cap = visibleCap(limit) + 1;
    return text.visit([cap](auto view) { return view.left(cap).toString(); });
}

// What a masked secret's face shows: the start of its text when revealed, else its mask.
QString maskedShown(const ClipItem& item, bool reveal, int limit)
{
    return reveal ? shownPart(item.content, limit) : ClipPresentation::maskedText(item, false);
}

// The part of a text the face can show in `limit` lines: a long clip is cut before it is laid out, so
// a face never lays out more than the lines it shows.
QString visiblePart(const QString& text, int limit)
{
    const qsizetype cap = visibleCap(limit);
    qsizetype end = std::min(text.size(), cap);
    int breaks = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (text.at(i) == u'\n' && ++breaks >= limit) {
            end = i + 1;
            break;
        }
    QString part = CardFaceRules::withVisibleControls(text.left(end));
    part.replace(u'\n', QChar::LineSeparator);
    return part;
}

struct TextBlock {
    QString text;
    QFont font;
    QColor color;
    int limit = 1;
    double lineSpacing = 0;
    Qt::TextElideMode elide = Qt::ElideRight;
    // Aligned by the text's own direction; off for a line the pointer selects in, measured from the left.
    bool byDirection = true;
};

// Lays out up to `limit` lines in `width`; the last line shown takes the rest of the text, elided.
// A text that reads from right to left (its first strong letter says so) is laid out in that direction
// and starts at the right edge. Draws at `origin` when a painter is given; answers the height taken.
double drawBlock(QPainter* painter, const QPointF& origin, double width, const TextBlock& block)
{
    const QString part = visiblePart(block.text, block.limit);
    const QFont& font = block.font;
    const QFontMetricsF metrics(font);
    const Qt::LayoutDirection direction = block.byDirection && part.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // One line drawn from its left end: a right-to-left one ends at the right edge.
    const auto drawLine = [&](const QString& shown, double y) {
        painter->save();
        painter->setFont(font);
        painter->setPen(block.color);
        painter->setLayoutDirection(direction);
        const double left = direction == Qt::RightToLeft
            ? origin.x() + std::max(0.0, width - metrics.horizontalAdvance(shown))
            : origin.x();
        painter->drawText(QPointF(left, y + metrics.ascent()), shown);
        painter->restore();
    };
    if (block.limit == 1) {
        QString single = part;
        single.replace(QChar::LineSeparator, u' ');
        const QString shown = metrics.elidedText(single, block.elide, width);
        if (painter)
            drawLine(shown, origin.y());
        return metrics.height();
    }
    QTextLayout layout(part, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    option.setAlignment(direction == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    QList<QTextLine> lines;
    while (lines.size() < block.limit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + block.lineSpacing;
        lines.append(line);
    }
    layout.endLayout();
    if (lines.isEmpty())
        return 0;
    if (painter) {
        painter->setPen(block.color);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            lines[i].draw(painter, origin);
        const QTextLine& last = lines.back();
        QString rest = part.mid(last.textStart());
        const bool cut = part.size() < block.text.size() || last.textStart() + last.textLength() < part.size();
        rest.replace(QChar::LineSeparator, u' ');
        const QString shown = cut || metrics.horizontalAdvance(rest) > width
            ? metrics.elidedText(rest + (cut ? QStringLiteral("\u2026") : QString()), block.elide, width)
            : rest;
        drawLine(shown.trimmed(), origin.y() + last.y());
    }
    return y - block.lineSpacing;
}

// `shown` is `visible` elided: a start of it, an ellipsis perhaps, and an end of it. Answers `shown` with
// the characters of `source`, which `visible` draws one for one, back in that start and end.
QString sourceOf(const QString& shown, const QString& visible, const QString& source)
{
    qsizetype head = 0;
    while (head < shown.size() && head < visible.size() && shown[head] == visible[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shown.size() - head && tail < visible.size() - head
        && shown[shown.size() - 1 - tail] == visible[visible.size() - 1 - tail])
        ++tail;
    return source.left(head) + shown.mid(head, shown.size() - head - tail) + source.right(tail);
}

QColor tagColor(const QString& hex, double alpha = 1)
{
    return RGBA::fromHex(QStringView(hex), alpha).color();
}

QFont chipFont(FontLibrary* fonts)
{
    return ClipCardFace::uiFont(fonts, 10.5, FontWeight::semibold);
}

QSizeF chipSize(FontLibrary* fonts, const Tag& tag)
{
    const QFontMetricsF metrics(chipFont(fonts));
    return QSizeF(7 + 6 + 4 + metrics.horizontalAdvance(CardFaceRules::withVisibleControls(tag.name)) + 7,
        3 + metrics.height() + 3);
}

QSizeF notSecretSize(FontLibrary* fonts)
{
    const QFontMetricsF metrics(chipFont(fonts));
    return QSizeF(8 + metrics.horizontalAdvance(kNotSecret) + 8, 3 + metrics.height() + 3);
}

const SettingsHoverButtonStyle& capsuleStyle()
{
    static const SettingsHoverButtonStyle style{
        SettingsHoverButtonStyle::Shape::capsule, Semantic::controlFill, Semantic::controlFillHover};
    return style;
}

const SettingsHoverButtonStyle& circleStyle()
{
    static const SettingsHoverButtonStyle style{
        SettingsHoverButtonStyle::Shape::circle, Semantic::controlFill, Semantic::controlFillHover};
    return style;
}

} // namespace

QFont ClipCardFace::uiFont(FontLibrary* fonts, double size, FontWeight weight, bool tabularDigits)
{
    if (fonts)
        return fonts->ui(size, weight, tabularDigits);
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont ClipCardFace::monoFont(FontLibrary* fonts, double size, FontWeight weight)
{
    if (fonts)
        return fonts->mono(size, weight);
    QFont font = uiFont(nullptr, size, weight);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    return font;
}

QRectF ClipCardFace::SelectableLine::bounds() const
{
    const QFontMetricsF metrics(font);
    return QRectF(origin, QSizeF(metrics.horizontalAdvance(text) * scale, metrics.height() * scale));
}

int ClipCardFace::SelectableLine::boundaryAt(const QPointF& point) const
{
    const QFontMetricsF metrics(font);
    const double x = (point.x() - origin.x()) / scale;
    int best = 0;
    double bestDistance = std::abs(x);
    for (int i = 1; i <= text.size(); ++i) {
        const double distance = std::abs(metrics.horizontalAdvance(text.left(i)) - x);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ClipCardFace::SelectableLine> ClipCardFace::selectableLine() const
{
    const Layout box = layout();
    if (box.lineLimit != 1)
        return std::nullopt;
    const QRectF c = box.content;
    QString text;
    QFont font;
    Qt::TextElideMode elide = Qt::ElideRight;
    double scale = 1;
    if (CardFaceRules::isMasked(item)) {
        text = maskedShown(item, revealSecrets, box.lineLimit);
        font = monoFont(fonts, 13, FontWeight::regular);
        elide = Qt::ElideMiddle;
    } else if (item.renderType == RenderType::number) {
        const bool code = ClipPresentation::isShortCode(item);
        font = code ? monoFont(fonts, 28, FontWeight::semibold) : uiFont(fonts, 22, FontWeight::medium, true);
        if (code)
            font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        text = shownPart(item.displayValue, box.lineLimit);
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        scale = width > c.width() ? std::max(0.7, c.width() / width) : 1.0;
    } else if (item.renderType == RenderType::email) {
        text = shownPart(item.displayValue, box.lineLimit);
        font = uiFont(fonts, 15, FontWeight::medium);
        elide = Qt::ElideMiddle;
    } else {
        return std::nullopt;
    }
    text.replace(u'\n', u' ');
    const QString visible = CardFaceRules::withVisibleControls(text);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(visible, elide, c.width() / scale);
    const double height = metrics.height() * scale;
    return SelectableLine{shown, sourceOf(shown, visible, text), font,
        QPointF(c.left(), c.top() + std::max(0.0, (c.height() - height) / 2)), scale};
}

QSizeF ClipCardFace::imageArea(bool extraRow)
{
    const double below = footerHeight + (extraRow ? chipRowHeight + 2 : 0);
    return QSizeF(side - 2 * kImagePad, side - typeLineHeight - below - kImagePad);
}

ClipCardFace::Layout ClipCardFace::layout() const
{
    Layout out;
    out.typeLine = QRectF(0, 0, side, typeLineHeight);
    double top = typeLineHeight;
    const std::optional<QString> field = CardFaceRules::fieldLine(isSuggestion, suggestionFieldName);
    if (field) {
        const double height = QFontMetricsF(uiFont(fonts, 11, FontWeight::regular)).height();
        out.fieldLine = QRectF(kPad, top, side - 2 * kPad, height);
        top += height;
    }
    const QList<Tag> tags = CardFaceRules::tagList(item, allTags);
    const bool chips = CardFaceRules::showsChipRow(isSuggestion, tags);
    out.lineLimit = CardFaceRules::lineLimit(item, revealSecrets, field.has_value() || chips);
    out.footer = QRectF(0, side - footerHeight, side, footerHeight);
    double bottom = out.footer.top();
    if (chips) {
        out.chipRow = QRectF(0, bottom - 2 - chipRowHeight, side, chipRowHeight);
        double x = kPad;
        for (const Tag& tag : tags) {
            const QSizeF size = chipSize(fonts, tag);
            out.chips.append({QRectF(QPointF(x, out.chipRow->center().y() - size.height() / 2), size), tag});
            x += size.width() + 5;
        }
        bottom = out.chipRow->top();
    }
    const bool image = item.renderType == RenderType::image && !CardFaceRules::isMasked(item);
    const double pad = image ? kImagePad : kPad;
    out.content = QRectF(pad, top, side - 2 * pad, std::max(0.0, bottom - (image ? kImagePad : 4) - top));
    if (showsNotSecret && !isSuggestion && CardFaceRules::isMasked(item)) {
        const QSizeF size = notSecretSize(fonts);
        out.notSecretButton = QRectF(QPointF(out.content.left(), out.content.bottom() - size.height()), size);
    }
    if (isSuggestion) {
        const double d = 9.5 + 10; // symbol and 5 of padding on each side
        out.dismissButton = QRectF(side - kPad - d, out.typeLine.center().y() + 2 - d / 2, d, d);
    }
    return out;
}

void ClipCardFace::paint(QPainter& p, const AppearanceState& a, Hot hot) const
{
    const Layout box = layout();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QColor primary = Semantic::textPrimary.color(a);
    const QColor secondary = Semantic::textSecondary.color(a);
    const QColor tint = Semantic::clipColor(ClipPresentation::colorCategory(item)).color(a);
    const QRectF line = box.typeLine.adjusted(kPad, 4, -kPad, 0);
    const double mid = line.center().y();

    // Type line.
    {
        const QString symbol = isSuggestion ? QStringLiteral("wand.and.stars") : ClipPresentation::symbolName(item);
        const QColor iconColor = isSuggestion ? Semantic::accentText.color(a) : tint;
        Symbols::paint(p, QRectF(line.left(), mid - 6, 12, 12), symbol, iconColor, 2.4);
        const QFont headlineFont = uiFont(fonts, 11.5, FontWeight::semibold);
        QString trailing;
        QFont trailingFont = uiFont(fonts, 11, FontWeight::medium);
        double trailingWidth = 0;
        if (isSuggestion && box.dismissButton) {
            trailingWidth = box.dismissButton->width();
        } else {
            trailing = CardFaceRules::relativeShort(item.date, now);
            trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(trailing);
        }
        const double textLeft = line.left() + 12 + 6;
        const double headlineWidth = std::max(0.0, line.right() - trailingWidth - 6 - textLeft);
        const QString headline = isSuggestion ? QStringLiteral("Suggested") : ClipPresentation::headline(item);
        const QColor headlineColor = isSuggestion ? Semantic::accentText.color(a)
            : ClipPresentation::customTitle(item) ? primary
                                                  : tint;
        const QFontMetricsF hm(headlineFont);
        drawBlock(&p, QPointF(textLeft, mid - hm.height() / 2), headlineWidth,
            {headline, headlineFont, headlineColor, 1, 0, Qt::ElideRight});
        if (!trailing.isEmpty()) {
            const QFontMetricsF tm(trailingFont);
            p.setFont(trailingFont);
            p.setPen(secondary);
            p.drawText(QPointF(line.right() - trailingWidth, mid - tm.height() / 2 + tm.ascent()), trailing);
        }
        if (box.dismissButton) {
            circleStyle().paintGround(p, *box.dismissButton, hot.dismiss, a);
            Symbols::paint(p, box.dismissButton->adjusted(5, 5, -5, -5), u"xmark", secondary, 2.8);
        }
    }

    // Field line.
    if (box.fieldLine) {
        const std::optional<QString> field = CardFaceRules::fieldLine(isSuggestion, suggestionFieldName);
        drawBlock(&p, box.fieldLine->topLeft(), box.fieldLine->width(),
            {*field, uiFont(fonts, 11, FontWeight::regular), secondary, 1, 0, Qt::ElideRight});
    }

    // Content.
    const QRectF c = box.content;
    const int limit = box.lineLimit;
    const auto centred = [&](const TextBlock& block) {
        const double height = drawBlock(nullptr, {}, c.width(), block);
        drawBlock(&p, QPointF(c.left(), c.top() + std::max(0.0, (c.height() - height) / 2)), c.width(), block);
    };
    p.save();
    p.setClipRect(c.adjusted(-2, 0, 2, 0));
    if (selection && selection->second > selection->first)
        if (const std::optional<SelectableLine> line = selectableLine()) {
            const QFontMetricsF metrics(line->font);
            const double left = metrics.horizontalAdvance(line->text.left(selection->first)) * line->scale;
            const double right = metrics.horizontalAdvance(line->text.left(selection->second)) * line->scale;
            p.fillRect(QRectF(line->origin.x() + left, line->origin.y(), right - left, metrics.height() * line->scale),
                Semantic::accentSoft.color(a));
        }
    if (CardFaceRules::isMasked(item)) {
        centred({maskedShown(item, revealSecrets, limit), monoFont(fonts, 13, FontWeight::regular), primary, limit, 0,
            Qt::ElideMiddle});
    } else {
        const QString shown = shownPart(item.renderType == RenderType::key ? item.content : item.displayValue, limit);
        switch (item.renderType) {
        case RenderType::text:
        case RenderType::address:
        case RenderType::key:
            drawBlock(&p, c.topLeft(), c.width(),
                {shown, uiFont(fonts, 13.5, FontWeight::regular), primary, limit, 1, Qt::ElideRight});
            break;
        case RenderType::command:
            drawBlock(&p, c.topLeft(), c.width(),
                {shown, monoFont(fonts, 12.5, FontWeight::regular), primary, limit, 1, Qt::ElideRight});
            break;
        case RenderType::number: {
            const bool code = ClipPresentation::isShortCode(item);
            QFont font = code ? monoFont(fonts, 28, FontWeight::semibold) : uiFont(fonts, 22, FontWeight::medium, true);
            if (code)
                font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            // Shrinks to 0.7 of its size before it is truncated (font sizes are whole pixels, so the
            // painter scales instead).
            const TextBlock block{shown, font, primary, limit, 0, Qt::ElideRight};
            const double width = QFontMetricsF(font).horizontalAdvance(shown);
            const double scale = width > c.width() ? std::max(0.7, c.width() / width) : 1.0;
            const double height = drawBlock(nullptr, {}, c.width() / scale, block) * scale;
            p.save();
            p.translate(c.left(), c.top() + std::max(0.0, (c.height() - height) / 2));
            p.scale(scale, scale);
            drawBlock(&p, QPointF(0, 0), c.width() / scale, block);
            p.restore();
            break;
        }
        case RenderType::email:
            centred({shown, uiFont(fonts, 15, FontWeight::medium), primary, limit, 0, Qt::ElideMiddle, false});
            break;
        case RenderType::link: {
            const QString title = item.linkTitle ? *item.linkTitle : shown;
            double y = c.top();
            y += drawBlock(&p, QPointF(c.left(), y), c.width(),
                {title, uiFont(fonts, 14, FontWeight::semibold), primary, limit, 0.5, Qt::ElideRight});
            if (item.linkHost && !item.linkHost->isEmpty()) {
                y += 6;
                const QFont hostFont = uiFont(fonts, 12, FontWeight::medium);
                const double h = QFontMetricsF(hostFont).height();
                Symbols::paint(p, QRectF(c.left(), y + h / 2 - 5.5, 11, 11), u"globe", tint, 2.2);
                drawBlock(&p, QPointF(c.left() + 11 + 5, y), c.width() - 16,
                    {*item.linkHost, hostFont, tint, 1, 0, Qt::ElideRight});
                y += h;
            }
            if (const std::optional<QString> path = ClipPresentation::linkPath(item)) {
                y += 6;
                drawBlock(&p, QPointF(c.left(), y), c.width(),
                    {*path, uiFont(fonts, 11, FontWeight::regular), secondary, 1, 0, Qt::ElideMiddle});
            }
            break;
        }
        case RenderType::image: {
            const QPainterPath clip = continuousRoundedRect(c, 10);
            p.setClipPath(clip, Qt::IntersectClip);
            if (image) {
                const QSizeF size = image->deviceIndependentSize();
                p.drawPixmap(QPointF(c.center().x() - size.width() / 2, c.center().y() - size.height() / 2), *image);
            } else {
                p.fillPath(clip, Semantic::controlFill.color(a));
                Symbols::paint(p, QRectF(c.center().x() - 12, c.center().y() - 12, 24, 24), u"photo", secondary, 1.8);
            }
            break;
        }
        }
    }
    p.restore();
    if (box.notSecretButton) {
        capsuleStyle().paintGround(p, *box.notSecretButton, hot.notSecret, a);
        p.setFont(chipFont(fonts));
        p.setPen(secondary);
        p.drawText(*box.notSecretButton, Qt::AlignCenter, kNotSecret);
    }

    // Chips.
    for (const auto& [rect, tag] : box.chips) {
        if (rect.left() >= side)
            break;
        p.save();
        p.setClipRect(QRectF(0, rect.top() - 1, side, rect.height() + 2));
        p.fillPath(continuousRoundedRect(rect, rect.height() / 2), tagColor(tag.colorHex, 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(tagColor(tag.colorHex));
        p.drawEllipse(QRectF(rect.left() + 7, rect.center().y() - 3, 6, 6));
        p.setFont(chipFont(fonts));
        p.setPen(primary);
        p.drawText(rect.adjusted(7 + 6 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            CardFaceRules::withVisibleControls(tag.name));
        p.restore();
    }

    // Footer.
    const QRectF f = box.footer;
    p.fillRect(QRectF(f.left(), f.top(), f.width(), 1), Semantic::separator.color(a));
    const QRectF fl = f.adjusted(kPad, 1, -kPad, 0);
    const QFont footerFont = uiFont(fonts, 11, FontWeight::medium);
    const QFontMetricsF fm(footerFont);
    const double textTop = fl.center().y() - fm.height() / 2;
    if (isSuggestion) {
        double right = fl.right();
        if (!pasteChord.isEmpty()) {
            const QFont chordFont = uiFont(fonts, 10.5, FontWeight::semibold);
            const QFontMetricsF cm(chordFont);
            const QRectF badge(fl.right() - cm.horizontalAdvance(pasteChord) - 12,
                fl.center().y() - cm.height() / 2 - 2, cm.horizontalAdvance(pasteChord) + 12, cm.height() + 4);
            p.fillPath(continuousRoundedRect(badge, 5), Semantic::controlFill.color(a));
            p.setFont(chordFont);
            p.setPen(primary);
            p.drawText(badge, Qt::AlignCenter, pasteChord);
            right = badge.left() - 6;
        }
        drawBlock(&p, QPointF(fl.left(), textTop), right - fl.left(),
            {QStringLiteral("\u21a9 Paste"), footerFont, secondary, 1, 0, Qt::ElideRight});
    } else {
        const QRectF iconRect(fl.left(), fl.center().y() - 7, 14, 14);
        if (appIcon && !appIcon->isNull()) {
            appIcon->paint(&p, iconRect.toAlignedRect());
        } else {
            p.fillPath(continuousRoundedRect(iconRect, 4), Semantic::controlFill.color(a));
            if (!item.sourceAppName.isEmpty()) {
                p.setFont(uiFont(fonts, 8.5, FontWeight::semibold));
                p.setPen(secondary);
                p.drawText(iconRect, Qt::AlignCenter,
                    CardFaceRules::withVisibleControls(item.sourceAppName.left(1).toUpper()));
            }
        }
        double right = fl.right();
        if (folder) {
            const double nameWidth
                = std::min(fm.horizontalAdvance(CardFaceRules::withVisibleControls(folder->name)), fl.width() / 2);
            const double left = right - nameWidth - 6 - 5;
            p.setPen(Qt::NoPen);
            p.setBrush(tagColor(folder->colorHex));
            p.drawEllipse(QRectF(left, fl.center().y() - 3, 6, 6));
            drawBlock(&p, QPointF(left + 11, textTop), nameWidth,
                {folder->name, footerFont, secondary, 1, 0, Qt::ElideRight});
            right = left - 6;
        }
        const double nameLeft = iconRect.right() + 6;
        drawBlock(&p, QPointF(nameLeft, textTop), std::max(0.0, right - nameLeft),
            {item.sourceAppName, footerFont, secondary, 1, 0, Qt::ElideRight});
    }
    p.restore();
}

} // namespace gloamer
