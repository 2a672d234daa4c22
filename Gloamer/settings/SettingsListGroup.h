#pragma once

#include "design/SettingsHoverButtonStyle.h"
#include "settings/SettingsEnvironment.h"

#include <QAbstractScrollArea>
#include <QToolButton>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

class SettingsFooter;
class SettingsSection;

// One row of a list: the row's content with its padding, tracking whether the pointer is over it.
class SettingsListItem : public QWidget {
    Q_OBJECT
public:
    explicit SettingsListItem(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    bool isRowHovered() const { return m_hovered; }
    QString itemID;
    // Where the item stands in the list, as last laid out.
    qsizetype itemIndex = -1;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    QWidget* m_content = nullptr;
    bool m_hovered = false;
};

// The small remove button of a list row: shown only while the pointer is over its row or itself, or
// while a screen reader runs; outside a list it always shows. It keeps its place while hidden.
class RemoveButton : public SettingsHoverButton {
    Q_OBJECT
public:
    RemoveButton(const SettingsLook& look, const QString& help, const QString& symbol,
        std::function<bool()> screenReader, QWidget* parent = nullptr);
    bool isShown() const;
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsLook m_look;
    QString m_symbol;
    std::function<bool()> m_screenReader;
};

// A scrolling list of rows inside a group surface, at most `maxHeight` high (a shorter list takes its
// own height), with an optional add control under it. Only the rows in view exist as widgets; they are
// recycled by item id, so a row whose item stays keeps its widget (and its hover or typing) across
// reloads. Rows are separated by a hairline inset 12; the last has none.
class SettingsListGroup : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Rows {
        std::function<qsizetype()> count;
        std::function<QString(qsizetype index)> id;
        // A new row content widget for the item at `index`.
        std::function<QWidget*(qsizetype index)> make;
        // Fills a recycled row content with the item at `index`.
        std::function<void(QWidget* content, qsizetype index)> update;
        // What a screen reader calls the entry at `index`: what tells it apart from the others.
        std::function<QString(qsizetype index)> name = {};
    };

    SettingsListGroup(
        const SettingsLook& look, Rows rows, int maxHeight, QWidget* addControl = nullptr, QWidget* parent = nullptr);

    // Re-reads the items (their number, ids and contents).
    void reload();
    qsizetype count() const { return m_count; }
    int rowHeight() const { return m_rowHeight; }
    QWidget* addControl() const { return m_addControl; }
    // The strip under the list that holds the add control; none without one.
    QWidget* addRow() const { return m_addRow; }
    // The rows that exist now, in view order.
    std::vector<SettingsListItem*> visibleItems() const;
    // Scrolls so the item at `index` is in view.
    void scrollToIndex(qsizetype index);
    int listHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsListItem* rowOf(const QWidget* widget) const;
    // The controls of a row the keyboard stops at, left to right.
    static std::vector<QWidget*> stopsIn(const SettingsListItem* item);
    static qsizetype columnOf(const std::vector<QWidget*>& stops, const QWidget* widget);
    SettingsListItem* shownAt(qsizetype index) const;
    // Scrolls the row at `index` into view and gives its control at `column` (the last one when
    // `column` is past the end) the keyboard.
    bool focusRow(qsizetype index, qsizetype column, Qt::FocusReason reason);
    void putRowsInScreenOrder();
    void watchKeys(SettingsListItem* item);
    void layoutRows();
    void updateScrollRange();
    SettingsListItem* takeItem(const QString& id, qsizetype index, QHash<QString, SettingsListItem*>& previous);

    SettingsLook m_look;
    Rows m_rows;
    int m_maxHeight;
    qsizetype m_count = 0;
    int m_rowHeight = 40;
    QWidget* m_addControl = nullptr;
    QWidget* m_addRow = nullptr;
    QHash<QString, SettingsListItem*> m_shown;
    std::vector<SettingsListItem*> m_spare;
    bool m_layingOut = false;
};

// A list in a group with a footer under it, or, with no items, only a footer (the empty text when
// given).
class SettingsListSection : public QWidget {
    Q_OBJECT
public:
    SettingsListSection(const SettingsLook& look, SettingsListGroup::Rows rows, int maxHeight, const QString& footer,
        const std::optional<QString>& emptyFooter, QWidget* parent = nullptr);
    void reload();
    SettingsListGroup* list() const { return m_list; }
    SettingsSection* section() const { return m_section; }
    SettingsFooter* emptyFooter() const { return m_empty; }
    bool isEmpty() const;

private:
    SettingsListGroup* m_list;
    SettingsSection* m_section;
    SettingsFooter* m_empty;
    std::function<qsizetype()> m_count;
};

// The label of a list's add control: the title after a "plus" symbol.
QIcon settingsAddIcon(const SettingsLook& look);
// A list's add control: a borderless button showing `title` after the "plus" symbol, both in the
// accent colour of the window's appearance, named `title` for assistive technologies.
QToolButton* settingsAddButton(const SettingsLook& look, const QString& title, QWidget* parent);

} // namespace gloamer
