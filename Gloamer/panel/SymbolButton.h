#pragma once

#include "design/FontWeight.h"
#include "design/SemanticToken.h"

#include <QAbstractButton>
#include <QMarginsF>
#include <QPointer>
#include <QString>

class QPainter;

namespace gloamer {

class Appearance;

// A symbol as the header names it: a name of the symbol mapping, a point size and a weight, which sets
// how heavy its lines are drawn.
struct HeaderSymbol {
    QString name;
    double pointSize = 13;
    FontWeight weight = FontWeight::regular;

    // The square the symbol fills: glyph-sized for its point size.
    double side() const { return pointSize * 1.15; }
    double strokeWidth() const;
    void paint(QPainter& painter, const QPointF& centre, const QColor& color) const;
};

// A plain button whose label is one symbol in a colour token, with an inset around it; no bezel and no
// ground of its own. The whole rectangle takes clicks. It can be drawn part-way in (faded and scaled
// about its centre) while it appears or goes.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(
        HeaderSymbol symbol, SemanticToken color, QMarginsF inset, Appearance* appearance, QWidget* parent = nullptr);

    const HeaderSymbol& symbol() const { return m_symbol; }
    void setSymbol(HeaderSymbol symbol, SemanticToken color);
    SemanticToken colorToken() const { return m_color; }
    // 0: not drawn; 1: drawn whole. Part-way it is faded and, unless told otherwise, scaled.
    void setRevealed(double amount);
    void setRevealScales(bool scales) { m_revealScales = scales; }
    double revealed() const { return m_revealed; }
    // An inert button only shows its symbol and tooltip: presses pass through and nothing dims.
    void setInert(bool inert) { m_inert = inert; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    HeaderSymbol m_symbol;
    SemanticToken m_color;
    QMarginsF m_inset;
    QPointer<Appearance> m_appearance;
    double m_revealed = 1;
    bool m_inert = false;
    bool m_revealScales = true;
};

} // namespace gloamer
