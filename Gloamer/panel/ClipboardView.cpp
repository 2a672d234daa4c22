#include "panel/ClipboardView.h"

#include "design/ClipboardPanelSurface.h"
#include "panel/CardPaintCache.h"
#include "panel/CardRow.h"
#include "panel/ClipboardViewModel.h"
#include "panel/EmptyStateView.h"
#include "panel/HeaderBar.h"
#include "panel/PanelActions.h"
#include "stores/ClipImageStore.h"
#include "stores/SettingsStore.h"

#include <QVBoxLayout>

namespace gloamer {

ClipboardView::ClipboardView(const PanelEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , env_(environment)
{
    setObjectName(QStringLiteral("ClipboardView"));
    // The window is translucent; the surface paints the slab and the corners stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    model_ = new ClipboardViewModel(env_, this);
    cache_ = new CardPaintCache(env_.appearance, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    surface_ = new ClipboardPanelSurfaceWidget(env_.appearance, this);
    outer->addWidget(surface_);
    if (SettingsStore* settings = env_.settings) {
        surface_->setTransparency(settings->panelOpacity());
        connect(settings, &SettingsStore::panelOpacityChanged, surface_,
                [this](double value) { surface_->setTransparency(value); });
    }

    auto* stack = new QVBoxLayout(surface_);
    stack->setContentsMargins(18, 17, 18, 20);
    stack->setSpacing(18);

    ClipboardViewModel& model = *model_;
    HeaderBar::Callbacks header;
    header.onSelectFolder = [&model](const std::optional<Folder>& folder) { model.selectFolder(folder); };
    header.onCreateFolder = [&model](const QString& name) { model.createFolder(name); };
    header.onRenameFolder = [&model](const Folder& folder, const QString& name) { model.renameFolder(folder, name); };
    header.onDeleteFolder = [&model](const Folder& folder) { model.deleteFolder(folder); };
    header.onDropItem = [&model](const QUuid& clip, const QUuid& folder) { model.dropItem(clip, folder); };
    header.onSearchDown = [&model] { model.focusGridFromSearch(); };
    header.onReorderFolders = [&model](const QList<QUuid>& ids) { model.reorderFolders(ids); };
    header.onOpenSettings = [&model] { model.openSettings(); };
    header_ = new HeaderBar(model, std::move(header), surface_);
    stack->addWidget(header_);

    ClipImageStore* images = env_.images;
    const auto loadImage = [images](const QString& fileName) {
        return images ? images->image(fileName) : std::optional<QImage>();
    };
    const CardContext context{env_.appearance, env_.scheduler, cache_, loadImage, env_.icons, env_.fonts};
    row_ = new CardRow(model, context, surface_);
    row_->setCallbacksFor([this](const ClipItem& item, bool isSuggestion) { return cardCallbacks(item, isSuggestion); });
    emptyState_ = new EmptyStateView(env_.appearance, env_.fonts, surface_);
    stack->addWidget(row_);
    stack->addWidget(emptyState_);
    stack->addStretch(1);

    for (auto signal : {&ClipboardViewModel::filteredItemsChanged, &ClipboardViewModel::suggestionChanged,
                        &ClipboardViewModel::activeFolderChanged})
        connect(model_, signal, this, &ClipboardView::updateContent);
    updateContent();
}

ClipboardView::~ClipboardView() = default;

ClipCardView::Callbacks ClipboardView::cardCallbacks(const ClipItem& item, bool isSuggestion)
{
    ClipCardView::Callbacks callbacks;
    QPointer<ClipboardViewModel> model(model_);
    PanelActions* actions = env_.actions;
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
    const bool empty = model_->showsEmptyState();
    if (empty)
        emptyState_->setMessage(model_->emptyStateMessage());
    emptyState_->setVisible(empty);
    row_->setVisible(!empty);
}

void ClipboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->appear();
    // The window hands the keyboard to its first focusable child when it is activated; the row is
    // named here so it is the one, as the view's focus says.
    if (model_->focus() == ClipboardViewModel::Focus::grid && row_->isVisible())
        row_->setFocus(Qt::OtherFocusReason);
}

} // namespace gloamer
