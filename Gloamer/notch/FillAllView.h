#pragma once

#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace gloamer {

struct AccessiblePart;
class FillAllState;
class FontLibrary;

// The Fill All panel's content on the glass surface: the header, the outcome's message, the rows
// (check box, label, chosen value, marks and page dots, or the row's outcome after a fill) and the
// footer (key hint, progress or summary). Drawn from `FillAllState`; no input of its own.
class FillAllView : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 44;
    static constexpr double inset = 18;

    FillAllView(FontLibrary& fonts, FillAllState& state, QWidget* parent = nullptr);

    // The clipboard panel's opacity setting, the glass's fill.
    void setPanelOpacity(double opacity);
    double panelOpacity() const { return m_panelOpacity; }
    // The desktop's increased-contrast setting: the glass turns nearly opaque, the quieter texts as
    // clear as the rest, and the chosen row is outlined.
    void setIncreasedContrast(bool on);
    bool increasedContrast() const { return m_increasedContrast; }

    // The area the rows scroll in, and how far they are scrolled (for tests).
    QRectF rowArea() const;
    double scrollOffset() const { return m_scroll; }
    // The help text at a point ("Partial list", a guess mark, page dots); empty elsewhere.
    QString helpAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<AccessiblePart> accessibleParts() const;

    struct Help {
        QRectF rect;
        QString text;
    };

    void stateChanged();
    // Tells a reader what the keys just did: the row they are on, a row ticked or cleared, a row's
    // value switched.
    void tellReader();
    double messageHeight() const;
    double footerHeight() const;
    QString footerText() const;
    void scrollToRow(int position, bool animated);
    void paintRow(QPainter& painter, const QRectF& rect, int position);
    QColor secondaryText() const;
    QColor tertiaryText() const;

    FontLibrary& m_fonts;
    QPointer<FillAllState> m_state;
    double m_panelOpacity = 0.5;
    bool m_increasedContrast = false;
    double m_scroll = 0;
    int m_lastSelection = -1;
    std::optional<int> m_lastFillingRow;
    QVariantAnimation m_scrollAnimation;
    std::vector<Help> m_help;
    // The rows as a reader was last told of them, by id: ticked, and the name read.
    struct ReadRow {
        bool checked = false;
        QString name;
    };
    QHash<QString, ReadRow> m_readRows;
    std::optional<QString> m_readFocus;
    bool m_readPreview = false;
};

} // namespace gloamer
