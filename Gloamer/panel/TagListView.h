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
// when selected, on a tint of the tag's colour. A click on a row toggles its tag.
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

    std::function<void(const Tag&)> onToggle;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HeaderContext m_context;
    QFont m_regular;
    QFont m_semibold;
    QList<Tag> m_rows;
    QSet<QUuid> m_selected;
    std::optional<qsizetype> m_pressed;
};

} // namespace gloamer
