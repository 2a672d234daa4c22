#include "settings/SettingsView.h"

#include "design/ContinuousCorners.h"
#include "design/GloamerMark.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/AdvancedSettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/SettingsContentColumn.h"
#include "settings/SettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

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
    if (Appearance* appearance = m_environment.look.appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            render(true);
            update();
        });
    render(true);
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
    render(true);
}

void SettingsView::openSubpage(const SettingsSubpage& page)
{
    m_navigation.subpage = page;
    render(true);
}

void SettingsView::back()
{
    m_navigation.subpage.reset();
    render(true);
}

void SettingsView::refreshPanes()
{
    render(false);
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

void SettingsView::render(bool rebuildContent)
{
    m_leading = leadingPanes();
    m_moduleSections = m_sections ? m_sections() : std::vector<SettingsPaneSection>{};
    m_trailing = trailingPanes();
    const auto panes = SettingsNavigationRules::flatten(m_leading, m_moduleSections, m_trailing);
    const SettingsPane* pane = SettingsNavigationRules::shownPane(panes, m_navigation.selection);
    const QString paneID = pane ? pane->id : QString();
    // A pane that went away (its module was switched off) takes its sub-page with it.
    if (m_rendered && paneID != m_shownPaneID) {
        m_navigation.subpage.reset();
        rebuildContent = true;
    }
    const QString subpageID = m_navigation.subpage ? m_navigation.subpage->id : QString();
    if (subpageID != m_shownSubpageID)
        rebuildContent = true;
    m_rendered = true;
    m_shownPaneID = paneID;
    m_shownSubpageID = subpageID;
    buildSidebar(m_moduleSections);
    if (!rebuildContent && m_column)
        return;

    const SettingsPaneContext context{m_environment, [this](const SettingsSubpage& page) { openSubpage(page); }};
    QWidget* content = nullptr;
    if (m_navigation.subpage && m_navigation.subpage->makeContent)
        content = m_navigation.subpage->makeContent(context);
    else if (pane && pane->makeContent)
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
    if (m_column) {
        m_row->removeWidget(m_column);
        m_column->hide();
        m_column->deleteLater();
    }
    m_column = column;
    m_row->addWidget(m_column, 1);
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

    const auto addItem = [&](const SettingsPane& pane) {
        column->addWidget(sidebarItem(pane, pane.id == m_shownPaneID));
        m_sidebarEntries << pane.id;
    };
    for (const SettingsPane& pane : m_leading)
        addItem(pane);
    for (const SettingsPaneSection& section : sections) {
        QLabel* header
            = settingsLabel(look, section.header, TypeScale::Style::footerSemibold, Semantic::textSecondary, ground);
        header->setContentsMargins(8, 12, 8, 4);
        header->setAccessibleName(section.header);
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
    m_row->insertWidget(0, m_sidebar);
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
