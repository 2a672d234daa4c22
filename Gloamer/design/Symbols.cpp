#include "design/Symbols.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace gloamer::Symbols {

namespace {

// The outline icons have no solid variants; a ".fill" name maps to its outline unless filling keeps
// the meaning (a plain dot).
constexpr std::array<Entry, 43> kMapping{{
    {"lock", "lock"},
    {"link", "link"},
    {"phone", "phone"},
    {"number", "hash"},
    {"envelope", "mail"},
    {"terminal", "terminal"},
    {"globe", "globe"},
    {"xmark", "x"},
    {"xmark.circle.fill", "circle-x"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "circle-check"},
    {"checkmark.square.fill", "square-check"},
    {"square", "square"},
    {"circle.fill", "circle", true},
    {"doc.on.clipboard", "clipboard-copy"},
    {"text.alignleft", "text-align-start"},
    {"mappin.and.ellipse", "map-pin"},
    {"photo", "image"},
    {"plus", "plus"},
    {"trash", "trash-2"},
    {"tag", "tag"},
    {"magnifyingglass", "search"},
    {"gearshape", "settings"},
    {"command", "command"},
    {"keyboard", "keyboard"},
    {"clock", "clock"},
    {"hand.raised", "hand"},
    {"wand.and.stars", "wand-sparkles"},
    {"slider.horizontal.3", "sliders-horizontal"},
    {"exclamationmark.triangle.fill", "triangle-alert"},
    {"chevron.right", "chevron-right"},
    {"chevron.left", "chevron-left"},
    {"questionmark.circle", "circle-question-mark"},
    {"arrow.uturn.backward", "undo-2"},
    {"arrow.counterclockwise", "rotate-ccw"},
    {"tray.full", "inbox"},
    {"app.dashed", "square-dashed"},
    {"switch.2", "toggle-left"},
    {"externaldrive.badge.exclamationmark", "hard-drive"},
    {"camera.viewfinder", "scan"},
    {"nosign", "ban"},
    {"ellipsis", "ellipsis"},
    {"eye", "eye"},
}};

QByteArray iconSource(std::string_view icon)
{
    QFile file(QStringLiteral(":/gloamer/symbols/%1.svg").arg(QLatin1StringView(icon.data(), qsizetype(icon.size()))));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

std::span<const Entry> mapping()
{
    return kMapping;
}

std::optional<Entry> entry(QStringView symbol)
{
    for (const Entry& e : kMapping) {
        if (symbol == QLatin1StringView(e.symbol.data(), qsizetype(e.symbol.size())))
            return e;
    }
    return std::nullopt;
}

bool contains(QStringView symbol)
{
    return entry(symbol).has_value();
}

QByteArray svg(QStringView symbol, const QColor& color, double strokeWidth)
{
    const auto e = entry(symbol);
    if (!e)
        return {};
    QByteArray data = iconSource(e->icon);
    if (data.isEmpty())
        return {};
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray alpha = QByteArray::number(color.alphaF(), 'g', 4);
    data.replace("stroke=\"currentColor\"", "stroke=\"" + rgb + "\" stroke-opacity=\"" + alpha + "\"");
    data.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth, 'g', 4) + "\"");
    if (e->filled)
        data.replace("fill=\"none\"", "fill=\"" + rgb + "\" fill-opacity=\"" + alpha + "\"");
    return data;
}

namespace {

// A symbol in one colour and stroke, parsed once: every frame of a card row or a header draws the same
// few again, and reading and parsing the file took longer than drawing it. Per thread, as the renderer
// is a QObject; a handful of colours per symbol at most.
QSvgRenderer* parsedSymbol(QStringView symbol, const QColor& color, double strokeWidth)
{
    thread_local QCache<QString, QSvgRenderer> parsed(256);
    const QString key = symbol.toString() + u'|' + QString::number(quint64(color.rgba64()), 16) + u'|' + QString::number(strokeWidth, 'g', 6);
    if (QSvgRenderer* renderer = parsed.object(key))
        return renderer;
    const QByteArray data = svg(symbol, color, strokeWidth);
    if (data.isEmpty())
        return nullptr;
    auto* renderer = new QSvgRenderer(data);
    if (!renderer->isValid()) {
        delete renderer;
        return nullptr;
    }
    parsed.insert(key, renderer);
    return renderer;
}

} // namespace

bool paint(QPainter& painter, const QRectF& rect, QStringView symbol, const QColor& color, double strokeWidth)
{
    QSvgRenderer* parsed = parsedSymbol(symbol, color, strokeWidth);
    if (!parsed)
        return false;
    QSvgRenderer& renderer = *parsed;
    const double side = std::min(rect.width(), rect.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, square);
    painter.restore();
    return true;
}

QPixmap pixmap(QStringView symbol, int size, const QColor& color, qreal devicePixelRatio, double strokeWidth)
{
    const int device = qRound(size * devicePixelRatio);
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (!paint(painter, QRectF(0, 0, size, size), symbol, color, strokeWidth))
        return QPixmap();
    return pixmap;
}

QIcon icon(QStringView symbol, const QColor& color)
{
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        const QPixmap p = pixmap(symbol, size, color);
        if (p.isNull())
            return QIcon();
        result.addPixmap(p);
    }
    return result;
}

} // namespace gloamer::Symbols
