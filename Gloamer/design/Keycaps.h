#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace gloamer {

class FontLibrary;

// Key caps of a shortcut, drawn light on a dark surface: one rounded cap per key ("Shift", "Super", "V"),
// 19 points high, at least as wide as high, 3 points apart. Also the dimmable arrow caps the island
// shows either side of its value.
namespace Keycaps {

inline constexpr double height = 19;
inline constexpr double spacing = 3;
inline constexpr double arrowWidth = 22;

enum class Arrow { left, right };

// The symbols' face: the UI face at 11.5 points, semibold, proportional digits.
QFont font(FontLibrary& fonts);

double keycapWidth(FontLibrary& fonts, const QString& symbol);
// The caps side by side; 0 for no symbols.
double totalWidth(FontLibrary& fonts, const QStringList& symbols);

// The cap look around `text`: a 5-point continuous-cornered cap of white at 0.14 with a half-point
// white edge at 0.12 inside it, the text centred in white at 0.9.
void paintCap(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font);
// The caps in a row starting at `topLeft`; returns the width drawn.
double paint(QPainter& painter, FontLibrary& fonts, const QStringList& symbols, const QPointF& topLeft);
// A 22 x 19 arrow cap ("◀" or "▶" at 8.5 points), faded to 0.28 when `dimmed`.
void paintArrow(QPainter& painter, FontLibrary& fonts, const QPointF& topLeft, Arrow arrow, bool dimmed);

} // namespace Keycaps

// The key caps as a widget of their own size, for layouts that place them beside text.
class KeycapsWidget : public QWidget {
    Q_OBJECT
public:
    KeycapsWidget(FontLibrary& fonts, QStringList symbols, QWidget* parent = nullptr);

    QStringList symbols() const { return m_symbols; }
    void setSymbols(const QStringList& symbols);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FontLibrary& m_fonts;
    QStringList m_symbols;
};

} // namespace gloamer
