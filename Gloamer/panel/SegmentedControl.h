#pragma once

#include "panel/HeaderContext.h"

#include <QStringList>
#include <QWidget>

namespace gloamer {

// A row of segments of which one is chosen, as a segmented picker draws it: a rounded track with the
// chosen segment raised on it. A click chooses a segment; from the keyboard (a Tab stop, never taken by a
// click) Left and Right choose the one beside, which wears the focus ring and is a reader's focus.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double controlHeight = 24;

    SegmentedControl(const QStringList& labels, const HeaderContext& context, QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    // The user chose a segment (not sent by setCurrent).
    void chosen(int index);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void choose(int index);

    QStringList m_labels;
    HeaderContext m_context;
    QFont m_font;
    int m_current = 0;
};

} // namespace gloamer
