#include "panel/ClipboardView.h"

#include "design/ClipboardPanelSurface.h"
#include "panel/CardPaintCache.h"
#include "panel/CardRow.h"
#include "panel/ClipboardViewModel.h"
#include "panel/EmptyStateView.h"
#include "panel/HeaderBar.h"
#include "panel/PanelActions.h"
#include "panel/RecentInputMonitor.h"
#include "stores/ClipImageStore.h"
#include "stores/SettingsStore.h"

#include <QVBoxLayout>

namespace gloamer {

ClipboardView::ClipboardView(const PanelEnvironment& environment, QWidget* parent) : QWidget(parent), m_env(environment)
{
    setObjectName(QStringLiteral("ClipboardView"));
    // The window is translucent; the surface paints the slab and the corners stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    m_model = new ClipboardViewModel(m_env, this);
    if (m_env.scheduler) {
        // The tag picker is told apart by what closed it: a key or click in the application, or not.
        auto* input = new RecentInputMonitor(*m_env.scheduler, this);
        m_model->pickerClosedFromInside = [input] { return input->latestIsFromInsideApp(); };
    }
    m_cache = new CardPaintCache(m_env.appearance, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = new ClipboardPanelSurfaceWidget(m_env.appearance, this);
    outer->addWidget(m_surface);
    if (SettingsStore* settings = m_env.settings) {
        m_surface->setTransparency(settings->panelOpacity());
        connect(settings, &SettingsStore::panelOpacityChanged, m_surface,
            [this](double value) { m_surface->setTransparency(value); });
    }

    auto* stack = new QVBoxLayout(m_surface);
    stack->setContentsMargins(18, 17, 18, 20);
    stack->setSpacing(18);

    ClipboardViewModel& model = *m_model;
    HeaderBar::Callbacks header;
    header.onSelectFolder = [&model](const std::optional<Folder>& folder) { model.selectFolder(folder); };
    header.onCreateFolder = [&model](const QString& name) { model.createFolder(name); };
    header.onRenameFolder = [&model](const Folder& folder, const QString& name) { model.renameFolder(folder, name); };
    header.onDeleteFolder = [&model](const Folder& folder) { model.deleteFolder(folder); };
    header.onDropItem = [&model](const QUuid& clip, const QUuid& folder) { model.dropItem(clip, folder); };
    header.onSearchDown = [&model] { model.focusGridFromSearch(); };
    header.onReorderFolders = [&model](const QList<QUuid>& ids) { model.reorderFolders(ids); };
    header.onOpenSettings = [&model] { model.openSettings(); };
    m_header = new HeaderBar(model, std::move(header), m_surface);
    stack->addWidget(m_header);

    ClipImageStore* images = m_env.images;
    const auto loadImage
        = [images](const QString& fileName) { return images ? images->image(fileName) : std::optional<QImage>(); };
    const CardContext context{m_env.appearance, m_env.scheduler, m_cache, loadImage, m_env.icons, m_env.fonts};
    m_row = new CardRow(model, context, m_surface);
    m_row->setCallbacksFor(
        [this](const ClipItem& item, bool isSuggestion) { return cardCallbacks(item, isSuggestion); });
    m_emptyState = new EmptyStateView(m_env.appearance, m_env.fonts, m_surface);
    stack->addWidget(m_row);
    stack->addWidget(m_emptyState);
    stack->addStretch(1);

    for (auto signal : {&ClipboardViewModel::filteredItemsChanged, &ClipboardViewModel::suggestionChanged,
             &ClipboardViewModel::activeFolderChanged})
        connect(m_model, signal, this, &ClipboardView::updateContent);
    updateContent();
}

ClipboardView::~ClipboardView() = default;

ClipCardView::Callbacks ClipboardView::cardCallbacks(const ClipItem& item, bool isSuggestion)
{
    ClipCardView::Callbacks callbacks;
    QPointer<ClipboardViewModel> model(m_model);
    PanelActions* actions = m_env.actions;
    if (isSuggestion) {
        callbacks.onDismissSuggestion = [actions] {
            if (actions)
                actions->dismissSuggestionField();
        };
        return callbacks;
    }
    const QUuid id = item.id;
    callbacks.onSelect = [model, id] {
        if (model)
            model->selectClip(id);
    };
    callbacks.onChipTap = [model](const Tag& tag) {
        if (model)
            model->addTagFilter(tag);
    };
    return callbacks;
}

void ClipboardView::updateContent()
{
    const bool empty = m_model->showsEmptyState();
    if (empty)
        m_emptyState->setMessage(m_model->emptyStateMessage());
    m_emptyState->setVisible(empty);
    m_row->setVisible(!empty);
}

void ClipboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->appear();
    // The window hands the keyboard to its first focusable child when it is activated; the row is
    // named here so it is the one, as the view's focus says.
    if (m_model->focus() == ClipboardViewModel::Focus::grid && m_row->isVisible())
        m_row->setFocus(Qt::OtherFocusReason);
}

} // namespace gloamer
