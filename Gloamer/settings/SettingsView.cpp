#include "settings/SettingsView.h"

#include "design/AccessibleTraits.h"
#include "design/ContinuousCorners.h"
#include "design/GloamerMark.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/AdvancedSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/SettingsContentColumn.h"
#include "settings/SettingsPaneView.h"
#include "settings/SettingsSection.h"
#include "stores/SettingsStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace gloamer {

namespace {
constexpr int sidebarWidth = 210;
constexpr SemanticToken clear{RGBA{0, 0, 0, 0}, RGBA{0, 0, 0, 0}, std::nullopt, std::nullopt};

// The sidebar's rounded ground.
class SidebarGround : public QWidget {
public:
    SidebarGround(const SettingsLook& look, QWidget* parent) : QWidget(parent), m_look(look) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 16), m_look.color(Semantic::sidebarBackground));
    }

private:
    SettingsLook m_look;
};

// Return and Enter open the entry the keyboard is on, as Space does: the sidebar reads as a list of
// tabs, and from a list people expect Return to open what they are on.
class OpensOnReturn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                    button->click();
                    return true;
                }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Says, over the foot of the content, that changes can't be saved; shown only while that is so.
class SaveWarning : public QWidget {
public:
    SaveWarning(const SettingsLook& look, QWidget* parent) : QWidget(parent), m_look(look)
    {
        setObjectName(QStringLiteral("SettingsSaveWarning"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        m_label = settingsLabel(look, QString(), TypeScale::Style::footer, Semantic::dangerText, this);
        m_label->setWordWrap(true);
        layout->addWidget(m_label);
    }
    void setReason(const QString& reason)
    {
        m_label->setText(QStringLiteral("Settings can't be saved%1. Changes made now are lost when Gloamer quits.")
                             .arg(reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    }
    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.fillPath(continuousRoundedRect(area, 8), m_look.color(Semantic::groupBackground));
        painter.fillPath(continuousRoundedRect(area, 8), m_look.color(Semantic::attentionSoft));
    }

private:
    SettingsLook m_look;
    QLabel* m_label = nullptr;
};

// Sorts `widgets` as they are read on the screen: by line, top to bottom, and along a line left to
// right. A widget is on the line of the first one whose height spans its centre.
void sortOnScreen(std::vector<QWidget*>& widgets, const QWidget& root)
{
    struct Place {
        QWidget* widget;
        QRect box;
    };
    std::vector<Place> places;
    places.reserve(widgets.size());
    for (QWidget* widget : widgets)
        places.push_back({widget, QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size())});
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.box.top() < b.box.top(); });
    widgets.clear();
    for (auto line = places.begin(); line != places.end();) {
        auto end = std::find_if(line + 1, places.end(), [&](const Place& p) {
            const int centre = p.box.center().y();
            return centre < line->box.top() || centre > line->box.bottom();
        });
        std::stable_sort(line, end, [](const Place& a, const Place& b) { return a.box.left() < b.box.left(); });
        for (auto it = line; it != end; ++it)
            widgets.push_back(it->widget);
        line = end;
    }
}
} // namespace

SettingsView::SettingsView(
    SettingsEnvironment environment, Sections sections, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_environment(std::move(environment)), m_sections(std::move(sections)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("SettingsView"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The style's own controls (buttons, menus, sliders) take their colours from the palette, which
    // the desktop's theme would leave light in a dark window: every child inherits this one instead.
    setPalette(m_environment.look.palette(QApplication::palette()));
    if (Appearance* appearance = m_environment.look.appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            setPalette(m_environment.look.palette(QApplication::palette()));
            render(Change::look);
            // The note takes its colours when made.
            delete std::exchange(m_saveWarning, nullptr);
            updateSaveWarning();
            update();
        });
    render(Change::navigation);
    if (SettingsStore* settings = m_environment.stores.settings) {
        connect(settings, &SettingsStore::unsavedChangesChanged, this, [this] { updateSaveWarning(); });
        updateSaveWarning();
    }
}

QWidget* SettingsView::saveWarning() const
{
    return m_saveWarning;
}

void SettingsView::updateSaveWarning()
{
    SettingsStore* settings = m_environment.stores.settings;
    const bool unsaved = settings && settings->hasUnsavedChanges();
    if (!unsaved) {
        if (m_saveWarning)
            m_saveWarning->hide();
        return;
    }
    if (!m_saveWarning)
        m_saveWarning = new SaveWarning(m_environment.look, this);
    static_cast<SaveWarning*>(m_saveWarning)->setReason(settings->saveFailure());
    placeSaveWarning();
    m_saveWarning->show();
    m_saveWarning->raise();
}

void SettingsView::placeSaveWarning()
{
    if (!m_saveWarning)
        return;
    const int left = sidebarWidth + 16;
    const int width = std::max(0, this->width() - left - 16);
    const int height = m_saveWarning->heightForWidth(width) > 0 ? m_saveWarning->heightForWidth(width)
                                                                : m_saveWarning->sizeHint().height();
    m_saveWarning->setGeometry(left, this->height() - height - 16, width, height);
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSaveWarning();
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (SettingsHoverButton* item = m_sidebarItems.value(m_shownPaneID))
        item->setFocus(Qt::ActiveWindowFocusReason);
}

void SettingsView::focusInto(SettingsContentColumn* column)
{
    if (!column)
        return;
    // The page's own controls first; a page without any leaves the keyboard in its title row.
    QWidget* first = nullptr;
    QWidget* titleControl = nullptr;
    for (QWidget* stop : tabStops()) {
        if (column->content() && column->content()->isAncestorOf(stop)) {
            first = stop;
            break;
        }
        if (!titleControl && column->isAncestorOf(stop))
            titleControl = stop;
    }
    if (QWidget* target = first ? first : titleControl)
        target->setFocus(Qt::OtherFocusReason);
}

std::vector<SettingsPane> SettingsView::leadingPanes()
{
    return {SettingsPane{QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape"), false,
        [](const SettingsPaneContext& context) -> QWidget* { return new GeneralSettingsPane(context); }}};
}

std::vector<SettingsPane> SettingsView::trailingPanes()
{
    return {SettingsPane{QStringLiteral("advanced"), QStringLiteral("Advanced"), QStringLiteral("slider.horizontal.3"),
        false, [](const SettingsPaneContext& context) -> QWidget* { return new AdvancedSettingsPane(context); }}};
}

void SettingsView::select(const QString& paneID)
{
    m_navigation.selection = paneID;
    m_navigation.subpage.reset();
    render(Change::navigation);
}

void SettingsView::openSubpage(const SettingsSubpage& page)
{
    m_navigation.subpage = page;
    render(Change::subpageOpened);
}

void SettingsView::back()
{
    m_navigation.subpage.reset();
    render(Change::navigation);
}

void SettingsView::refreshPanes()
{
    render(Change::panes);
}

QString SettingsView::shownTitle() const
{
    if (m_navigation.subpage)
        return m_navigation.subpage->title;
    const auto panes = SettingsNavigationRules::flatten(m_leading, m_moduleSections, m_trailing);
    const SettingsPane* pane = SettingsNavigationRules::shownPane(panes, m_navigation.selection);
    return pane ? pane->title : QString();
}

QWidget* SettingsView::shownContent() const
{
    return m_column ? m_column->content() : nullptr;
}

void SettingsView::render(Change change)
{
    m_leading = leadingPanes();
    m_moduleSections = m_sections ? m_sections() : std::vector<SettingsPaneSection>{};
    m_trailing = trailingPanes();
    const auto panes = SettingsNavigationRules::flatten(m_leading, m_moduleSections, m_trailing);
    const SettingsPane* pane = SettingsNavigationRules::shownPane(panes, m_navigation.selection);
    const QString paneID = pane ? pane->id : QString();
    // A pane that went away (its module was switched off) takes its sub-page with it.
    if (m_rendered && paneID != m_shownPaneID)
        m_navigation.subpage.reset();
    m_rendered = true;
    m_shownPaneID = paneID;

    if (change == Change::look) {
        dropPaneColumns({});
        dropSubpageColumn();
    } else {
        // A pane whose module was switched off is built anew when it returns.
        QSet<QString> present;
        for (const SettingsPane* each : panes)
            present.insert(each->id);
        dropPaneColumns(present);
    }
    updateSidebar(change == Change::look);

    const QString subpageID = m_navigation.subpage ? m_navigation.subpage->id : QString();
    SettingsContentColumn* next = nullptr;
    if (m_navigation.subpage) {
        if (change == Change::subpageOpened || subpageID != m_shownSubpageID || !m_subpageColumn) {
            SettingsContentColumn* old = m_subpageColumn;
            m_subpageColumn = makeColumn(pane);
            if (old) {
                if (m_column == old)
                    m_column = nullptr;
                m_row->removeWidget(old);
                old->hide();
                old->deleteLater();
            }
        }
        next = m_subpageColumn;
    } else {
        if (m_column && m_column == m_subpageColumn)
            m_column = nullptr;
        dropSubpageColumn();
        if (pane) {
            next = m_paneColumns.value(pane->id);
            if (!next) {
                next = makeColumn(pane);
                m_paneColumns.insert(pane->id, next);
            }
        } else {
            next = makeColumn(nullptr);
            m_subpageColumn = next;
        }
    }
    m_shownSubpageID = subpageID;
    // A page opened from a pane takes the keyboard: the control that opened it goes away with its pane.
    showColumn(next, change == Change::subpageOpened);
}

SettingsContentColumn* SettingsView::makeColumn(const SettingsPane* pane)
{
    const SettingsPaneContext context{m_environment, [this](const SettingsSubpage& page) { openSubpage(page); }};
    QWidget* content = nullptr;
    if (m_navigation.subpage && m_navigation.subpage->makeContent)
        content = m_navigation.subpage->makeContent(context);
    else if (!m_navigation.subpage && pane && pane->makeContent)
        content = pane->makeContent(context);
    std::optional<SettingsTitleRow::Back> backTarget;
    if (m_navigation.subpage)
        backTarget = SettingsTitleRow::Back{pane ? pane->title : QString(), [this] { back(); }};
    auto* column = new SettingsContentColumn(
        m_environment.look, shownTitle(), backTarget,
        [this] {
            if (m_onClose)
                m_onClose();
        },
        content, this);
    // Hidden until it is the one shown; a column not shown takes no room in the row.
    column->hide();
    m_row->addWidget(column, 1);
    return column;
}

void SettingsView::showColumn(SettingsContentColumn* column, bool takeFocus)
{
    if (column == m_column)
        return;
    SettingsContentColumn* old = m_column;
    m_column = column;
    if (m_column) {
        if (auto* pane = qobject_cast<SettingsPaneView*>(m_column->content()); pane && pane->isParked())
            pane->unpark();
        m_column->show();
        if (takeFocus) {
            // Laid out now, so the first control on the screen is known; and focused before the old
            // column hides, which would otherwise pass the keyboard to the sidebar on its way.
            m_row->activate();
            focusInto(m_column);
        }
    }
    if (old) {
        if (auto* pane = qobject_cast<SettingsPaneView*>(old->content()))
            pane->park();
        old->hide();
    }
}

void SettingsView::dropPaneColumns(const QSet<QString>& keep)
{
    for (auto it = m_paneColumns.begin(); it != m_paneColumns.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        SettingsContentColumn* column = it.value();
        if (m_column == column)
            m_column = nullptr;
        m_row->removeWidget(column);
        column->hide();
        column->deleteLater();
        it = m_paneColumns.erase(it);
    }
}

void SettingsView::dropSubpageColumn()
{
    if (!m_subpageColumn)
        return;
    if (m_column == m_subpageColumn)
        m_column = nullptr;
    m_row->removeWidget(m_subpageColumn);
    m_subpageColumn->hide();
    // Deleted later: the sub-page's own back button may be what brought us here.
    m_subpageColumn->deleteLater();
    m_subpageColumn = nullptr;
}

void SettingsView::updateSidebar(bool rebuild)
{
    QStringList key;
    const auto addPane = [&key](const SettingsPane& pane) { key << pane.id << pane.title << pane.icon; };
    for (const SettingsPane& pane : m_leading)
        addPane(pane);
    for (const SettingsPaneSection& section : m_moduleSections) {
        key << u'#' + section.header;
        for (const SettingsPane& pane : section.panes)
            addPane(pane);
    }
    for (const SettingsPane& pane : m_trailing)
        addPane(pane);
    if (rebuild || !m_sidebar || key != m_sidebarKey) {
        m_sidebarKey = key;
        buildSidebar(m_moduleSections);
        return;
    }
    if (m_sidebarSelection == m_shownPaneID)
        return;
    // Only the item losing the selection and the one gaining it change.
    const auto replace = [this](const QString& id) {
        SettingsHoverButton* old = m_sidebarItems.value(id);
        if (!old)
            return;
        const auto panes = SettingsNavigationRules::flatten(m_leading, m_moduleSections, m_trailing);
        for (const SettingsPane* pane : panes)
            if (pane->id == id) {
                SettingsHoverButton* item = sidebarItem(*pane, id == m_shownPaneID);
                // The layout hands back the old widget's item; it is ours to delete.
                delete m_sidebarColumn->replaceWidget(old, item);
                m_sidebarItems.insert(id, item);
                // The keyboard stays on the entry the user chose with it, not on whatever follows
                // the entry it replaces.
                const bool focused = old->hasFocus();
                item->show();
                if (focused)
                    item->setFocus(Qt::OtherFocusReason);
                old->hide();
                // Deleted later: its own click may be what brought us here.
                old->deleteLater();
                return;
            }
    };
    replace(m_sidebarSelection);
    replace(m_shownPaneID);
    m_sidebarSelection = m_shownPaneID;
    // A reader reads the sidebar in the order its widgets were made: the new entries would come last.
    // Raising each in turn, top to bottom, puts that order back in step with the screen.
    for (int index = 0; index < m_sidebarColumn->count(); ++index)
        if (QWidget* widget = m_sidebarColumn->itemAt(index)->widget())
            widget->raise();
}

SettingsHoverButton* SettingsView::sidebarItem(const SettingsPane& pane, bool selected)
{
    const SettingsLook& look = m_environment.look;
    auto* item = new SettingsHoverButton(
        {SettingsHoverButtonStyle::Shape::roundedRect, selected ? Semantic::accentSoft : clear,
            selected ? Semantic::accentSoft : Semantic::controlFill, 8},
        look.appearance);
    item->setFixedHeight(28);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each entry shows one pane in the content column, the entry of the pane on show selected: to a
    // reader the sidebar is a list of tabs.
    AccessibleTraits::set(*item, {.role = QAccessible::PageTab, .selected = selected, .press = {}});
    item->setAccessibleName(pane.title);
    item->setCheckable(false);
    item->setProperty("selected", selected);
    item->setObjectName(QStringLiteral("sidebar:") + pane.id);
    const QString icon = pane.icon;
    const QString title = pane.title;
    item->setPaintLabel([look, icon, title, selected](QPainter& painter, const QRectF& rect, const AppearanceState&) {
        const QRectF glyph(rect.left() + 8 + 2.5, rect.center().y() - 6.5, 13, 13);
        Symbols::paint(
            painter, glyph, icon, look.color(selected ? Semantic::accentText : Semantic::textSecondary), 2.2);
        painter.setFont(look.font(selected ? TypeScale::Style::rowLabelMedium : TypeScale::Style::rowLabel));
        painter.setPen(look.color(Semantic::textPrimary));
        painter.drawText(QRectF(rect.left() + 8 + 18 + 9, rect.top(), rect.width() - 43, rect.height()),
            Qt::AlignVCenter | Qt::AlignLeft, title);
    });
    item->installEventFilter(new OpensOnReturn(item));
    const QString id = pane.id;
    connect(item, &QAbstractButton::clicked, this, [this, id] { select(id); });
    return item;
}

void SettingsView::buildSidebar(const std::vector<SettingsPaneSection>& sections)
{
    const SettingsLook& look = m_environment.look;
    auto* outer = new QWidget(this);
    outer->setFixedWidth(sidebarWidth);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(8, 8, 0, 8);
    auto* ground = new SidebarGround(look, outer);
    AccessibleTraits::setRole(*ground, QAccessible::PageTabList);
    ground->setAccessibleName(QStringLiteral("Settings"));
    outerLayout->addWidget(ground);
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(1);
    m_sidebarEntries.clear();

    auto* identity = new QWidget(ground);
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(6, 6, 6, 6);
    identityRow->setSpacing(10);
    identityRow->addWidget(new GloamerIconTileView(32, identity));
    identityRow->addWidget(settingsLabel(
        look, QStringLiteral("Gloamer"), TypeScale::Style::sectionHeader, Semantic::textPrimary, identity));
    identityRow->addStretch(1);
    column->addWidget(identity);
    column->addSpacing(6);

    m_sidebarItems.clear();
    const auto addItem = [&](const SettingsPane& pane) {
        SettingsHoverButton* item = sidebarItem(pane, pane.id == m_shownPaneID);
        column->addWidget(item);
        m_sidebarItems.insert(pane.id, item);
        m_sidebarEntries << pane.id;
    };
    for (const SettingsPane& pane : m_leading)
        addItem(pane);
    for (const SettingsPaneSection& section : sections) {
        QLabel* header
            = settingsLabel(look, section.header, TypeScale::Style::footerSemibold, Semantic::textSecondary, ground);
        header->setContentsMargins(8, 12, 8, 4);
        header->setAccessibleName(section.header);
        AccessibleTraits::setRole(*header, QAccessible::Heading);
        column->addWidget(header);
        m_sidebarEntries << u'#' + section.header;
        for (const SettingsPane& pane : section.panes)
            addItem(pane);
    }
    column->addStretch(1);
    for (const SettingsPane& pane : m_trailing)
        addItem(pane);

    if (m_sidebar) {
        m_row->removeWidget(m_sidebar);
        m_sidebar->hide();
        m_sidebar->deleteLater();
    }
    m_sidebar = outer;
    m_sidebarColumn = column;
    m_sidebarSelection = m_shownPaneID;
    m_row->insertWidget(0, m_sidebar);
}

std::vector<QWidget*> SettingsView::tabStops() const
{
    std::vector<QWidget*> sidebar;
    std::vector<QWidget*> content;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || !widget->isEnabled()
            || !widget->isVisible() || widget->isWindow() || widget->window() != window())
            continue;
        (m_sidebar && m_sidebar->isAncestorOf(widget) ? sidebar : content).push_back(widget);
    }
    sortOnScreen(sidebar, *this);
    sortOnScreen(content, *this);
    sidebar.insert(sidebar.end(), content.begin(), content.end());
    return sidebar;
}

bool SettingsView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> stops = tabStops();
    if (stops.empty())
        return QWidget::focusNextPrevChild(next);
    const auto count = qsizetype(stops.size());
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    qsizetype target = next ? 0 : count - 1;
    if (at != stops.end())
        target = ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
    stops[std::size_t(target)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsLook& look = m_environment.look;
    const QRectF bounds = QRectF(rect());
    painter.fillPath(continuousRoundedRect(bounds, 24), look.color(Semantic::windowBackground));
    painter.setPen(QPen(look.color(Semantic::windowStroke), 1));
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 23.5));
}

} // namespace gloamer
