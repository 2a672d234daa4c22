#pragma once

#include "model/Tag.h"
#include "panel/HeaderContext.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace gloamer {

// The tag picker's rows, drawn by the list itself so that a filter keystroke over hundreds of tags only
// repaints the rows in view: each row a colour dot, the name (semibold when selected) and a checkmark
// when selected, on a tint of the tag's colour. A click on a row toggles its tag. From the keyboard
// (a Tab stop, never taken by a click, so that typing stays in the picker's filter) the arrows, Home,
// End and the page keys move along the rows, a typed letter moves to the next tag whose name starts
// with it, and Space or Return toggles the row the keyboard is on, which wears the focus ring and is a
// reader's focus. Up on the first row leaves the list for what leads into it.
class TagListView : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 26;
    static constexpr double rowSpacing = 2;

    TagListView(const HeaderContext& context, QWidget* parent = nullptr);

    void setRows(const QList<Tag>& tags, const QSet<QUuid>& selected);
    const QList<Tag>& rows() const { return m_rows; }
    double contentHeight() const;
    QRectF rowRect(qsizetype index) const;
    std::optional<qsizetype> rowAt(const QPointF& point) const;
    // The row the keyboard is on while the list has it.
    std::optional<qsizetype> currentRow() const { return m_current; }

    std::function<void(const Tag&)> onToggle;
    // The keyboard moved to the row at `rect` (the list's coordinates): what holds the list brings it
    // into view.
    std::function<void(const QRectF& rect)> onCurrentRowMoved;
    // Up on the first row: the keyboard goes back above the list. Unset, it stays on the row.
    std::function<void()> onLeaveAbove;

    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveCurrent(qsizetype row);
    // The rows that fit in the part of the list on screen, at least one.
    qsizetype rowsPerPage() const;
    // The next row after the current one, round to the start, whose name begins with `typed`.
    std::optional<qsizetype> nextRowStartingWith(const QString& typed) const;

    HeaderContext m_context;
    QFont m_regular;
    QFont m_semibold;
    QList<Tag> m_rows;
    QSet<QUuid> m_selected;
    std::optional<qsizetype> m_pressed;
    std::optional<qsizetype> m_current;
};

} // namespace gloamer
