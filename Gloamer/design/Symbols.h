#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

class QPainter;

// The symbols views name ("lock", "link", "doc.on.clipboard", ...) drawn from the shipped Lucide
// icons (ISC licence, compiled into the library), through this one mapping. Icons are outlines on a
// 24-unit grid with a 2-unit stroke in the colour asked for.
namespace gloamer::Symbols {

struct Entry {
    std::string_view symbol; // the name views use
    std::string_view icon; // the shipped icon file, without ".svg"
    bool filled = false; // filled with the colour as well as outlined
};

std::span<const Entry> mapping();
std::optional<Entry> entry(QStringView symbol);
bool contains(QStringView symbol);

// The icon's SVG with its colour (and stroke width, in grid units) applied; empty for an unmapped name.
QByteArray svg(QStringView symbol, const QColor& color, double strokeWidth = 2);

// Draws a symbol into `rect` (kept square, centred); false, drawing nothing, for an unmapped name.
bool paint(QPainter& painter, const QRectF& rect, QStringView symbol, const QColor& color, double strokeWidth = 2);
QPixmap pixmap(QStringView symbol, int size, const QColor& color, qreal devicePixelRatio = 1, double strokeWidth = 2);
QIcon icon(QStringView symbol, const QColor& color);

} // namespace gloamer::Symbols
