#include "panel/HeaderBar.h"

#include "design/Motion.h"
#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "design/ControlPalette.h"
#include "design/TextAlert.h"
#include "panel/AccessibilityHelpView.h"
#include "panel/ClipboardPanel.h"
#include "panel/ClipboardViewModel.h"
#include "panel/FolderStrip.h"
#include "panel/HeaderRules.h"
#include "panel/PanelActions.h"
#include "panel/SearchFieldView.h"
#include "panel/SymbolButton.h"
#include "panel/TagPickerPopover.h"
#include "platform/Scheduler.h"
#include "stores/FolderStore.h"
#include "stores/TagStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVariantAnimation>

namespace gloamer {

namespace {

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

HeaderBar::HeaderBar(ClipboardViewModel& bindings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_bindings(bindings), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("HeaderBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    const HeaderContext ctx = context();
    const PanelEnvironment& env = m_bindings.environment();

    // The pills of the folder strip set in this face stand a little taller than the search field; the
    // row keeps its planned height, so the panel's card row still fits the panel.
    setFixedHeight(plannedHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(9);

    m_search = new SearchFieldView(ctx, this);
    row->addWidget(m_search, 0, Qt::AlignVCenter);
    QLineEdit* edit = m_search->edit();
    edit->installEventFilter(this);
    connect(m_search, &SearchFieldView::textEdited, &m_bindings, &ClipboardViewModel::setSearchText);
    connect(m_search, &SearchFieldView::clearClicked, this, [this] { m_bindings.setSearchText(QString()); });
    connect(m_search, &SearchFieldView::tokenRemoved, this, [this](const QUuid& id) {
        QSet<QUuid> ids = m_bindings.selectedTagIDs();
        ids.remove(id);
        m_bindings.setSelectedTagIDs(ids);
    });
    connect(m_search, &SearchFieldView::matchModeToggled, this, [this] {
        m_bindings.setMatchMode(m_bindings.matchMode() == MatchMode::all ? MatchMode::any : MatchMode::all);
    });
    connect(m_search->leadingIcon(), &QAbstractButton::pressed, this,
        [this] { m_iconPressCloses = pressClosesPopover(m_showHelp, m_helpLostAt); });
    connect(m_search, &SearchFieldView::leadingIconClicked, this, &HeaderBar::leadingIconClicked);
    QAbstractButton* tagButton = m_search->tagButton();
    connect(tagButton, &QAbstractButton::pressed, this,
        [this] { m_tagPressCloses = pressClosesPopover(m_bindings.showTagPicker(), m_pickerLostAt); });
    connect(tagButton, &QAbstractButton::clicked, this,
        [this] { m_bindings.setShowTagPicker(!m_tagPressCloses && !m_bindings.showTagPicker()); });

    FolderStrip::Callbacks strip;
    strip.onSelectFolder = [this](const std::optional<Folder>& folder) {
        if (m_callbacks.onSelectFolder)
            m_callbacks.onSelectFolder(folder);
    };
    strip.onDropItem = [this](const QUuid& clip, const QUuid& folder) {
        if (m_callbacks.onDropItem)
            m_callbacks.onDropItem(clip, folder);
    };
    strip.onReorderFolders = [this](const QList<QUuid>& ids) {
        if (m_callbacks.onReorderFolders)
            m_callbacks.onReorderFolders(ids);
    };
    strip.onNewFolder = [this] { openNewFolderAlert(); };
    strip.onRenameFolder = [this](const Folder& folder) { openRenameAlert(folder); };
    strip.onDeleteFolder = [this](const Folder& folder) { openDeleteAlert(folder); };
    m_strip = new FolderStrip(ctx, std::move(strip), this);
    row->addWidget(m_strip, 1);

    m_saveWarning = new SymbolButton({QStringLiteral("externaldrive.badge.exclamationmark"), 15, FontWeight::medium},
        Semantic::attentionText, QMarginsF(6, 6, 6, 6), ctx.appearance, this);
    m_saveWarning->setObjectName(QStringLiteral("SaveWarning"));
    m_saveWarning->setInert(true);
    m_saveWarning->setRevealScales(false);
    m_saveWarning->setToolTip(HeaderRules::saveFailedTooltip(env.dataDirectory));
    m_saveWarning->setVisible(m_bindings.saveFailed());
    row->addWidget(m_saveWarning, 0, Qt::AlignVCenter);

    m_settings = new SymbolButton({QStringLiteral("gearshape"), 15, FontWeight::medium}, Semantic::textPrimary,
        QMarginsF(6, 6, 6, 6), ctx.appearance, this);
    m_settings->setObjectName(QStringLiteral("SettingsButton"));
    m_settings->setToolTip(QStringLiteral("Settings"));
    m_settings->setAccessibleName(QStringLiteral("Settings"));
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onOpenSettings)
            m_callbacks.onOpenSettings();
    });
    row->addWidget(m_settings, 0, Qt::AlignVCenter);

    // Bindings.
    connect(&m_bindings, &ClipboardViewModel::searchTextChanged, this,
        [this] { m_search->setText(m_bindings.searchText()); });
    connect(&m_bindings, &ClipboardViewModel::selectedTagIDsChanged, this, &HeaderBar::refreshTokens);
    connect(&m_bindings, &ClipboardViewModel::tagsChanged, this, &HeaderBar::refreshTokens);
    connect(&m_bindings, &ClipboardViewModel::matchModeChanged, this, [this] {
        m_search->setMatchMode(m_bindings.matchMode());
        if (TagPickerPopover* picker = tagPicker())
            picker->setMatchMode(m_bindings.matchMode());
    });
    connect(&m_bindings, &ClipboardViewModel::accessibilityOKChanged, this, [this] {
        m_search->setAccessibilityOK(m_bindings.accessibilityOK());
        // The permission arrived: the help has nothing left to say.
        if (m_bindings.accessibilityOK())
            setShowAccessibilityHelp(false);
    });
    connect(&m_bindings, &ClipboardViewModel::saveFailedChanged, this, [this] {
        if (!m_bindings.saveFailed() || m_saveWarning->isVisible())
            return;
        m_saveWarning->setRevealed(0);
        m_saveWarning->show();
        auto* fade = new QVariantAnimation(m_saveWarning);
        Motion::apply(Motion::standard, *fade);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QVariantAnimation::valueChanged, m_saveWarning,
            [this](const QVariant& v) { m_saveWarning->setRevealed(v.toDouble()); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    connect(&m_bindings, &ClipboardViewModel::foldersChanged, this, [this] {
        if (FolderStore* folders = m_bindings.environment().folderStore)
            m_strip->setFolders(folders->folders());
    });
    connect(&m_bindings, &ClipboardViewModel::activeFolderChanged, this,
        [this] { m_strip->setActiveFolderID(m_bindings.activeFolderID()); });
    connect(&m_bindings, &ClipboardViewModel::showTagPickerChanged, this, &HeaderBar::followTagPickerFlag);
    // The help is a window of its own: it goes with the panel.
    connect(&m_bindings, &ClipboardViewModel::hidingChanged, this, [this] {
        if (m_bindings.isHiding())
            setShowAccessibilityHelp(false);
    });
    connect(&m_bindings, &ClipboardViewModel::focusChanged, this, &HeaderBar::followFocus);

    m_search->setText(m_bindings.searchText());
    m_search->setMatchMode(m_bindings.matchMode());
    m_search->setAccessibilityOK(m_bindings.accessibilityOK());
    refreshTokens();
    if (FolderStore* folders = env.folderStore)
        m_strip->setFolders(folders->folders());
    m_strip->setActiveFolderID(m_bindings.activeFolderID());
}

HeaderBar::~HeaderBar()
{
    // The popovers are windows of their own; they go with the header.
    delete m_pickerWindow.data();
    delete m_help.data();
}

TextAlert::Content HeaderBar::alertContent() const
{
    return {.palette = controlPalette(context().appearanceState(), palette())};
}

HeaderContext HeaderBar::context() const
{
    const PanelEnvironment& env = m_bindings.environment();
    return HeaderContext{env.appearance, env.fonts, env.scheduler, env.haptics};
}

QLineEdit* HeaderBar::searchField() const
{
    return m_search->edit();
}

std::chrono::milliseconds HeaderBar::now() const
{
    if (Scheduler* scheduler = m_bindings.environment().scheduler)
        return scheduler->uptime();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool HeaderBar::pressClosesPopover(bool open, const std::optional<std::chrono::milliseconds>& closedAt) const
{
    // Under a window manager the press that lands on the button first moves the keyboard to the panel,
    // which closes the popover before the press arrives; that press must not open it again.
    return open || (closedAt && now() - *closedAt < closingPressWindow);
}

void HeaderBar::refreshTokens()
{
    const QList<Tag> all = m_bindings.environment().tagStore ? m_bindings.environment().tagStore->tags() : QList<Tag>();
    m_search->setTokens(HeaderRules::tokens(m_bindings.selectedTagIDs(), all));
    if (TagPickerPopover* picker = tagPicker()) {
        picker->setAllTags(all);
        picker->setSelectedTagIDs(m_bindings.selectedTagIDs());
    }
}

void HeaderBar::followFocus()
{
    QLineEdit* field = searchField();
    if (m_bindings.focus() == std::optional(ClipboardViewModel::Focus::search) && !field->hasFocus()
        && field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

bool HeaderBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchField()) {
        if (event->type() == QEvent::FocusIn)
            m_bindings.setFocus(ClipboardViewModel::Focus::search);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
            && m_callbacks.onSearchDown) {
            m_callbacks.onSearchDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The tag picker ---------------------------------------------------------------------------------------

TagPickerPopover* HeaderBar::tagPicker() const
{
    return m_picker ? static_cast<TagPickerPopover*>(m_picker->content()) : nullptr;
}

void HeaderBar::followTagPickerFlag()
{
    const bool show = m_bindings.showTagPicker();
    if (show && !m_picker)
        openTagPicker();
    else if (!show && m_picker)
        m_picker->dismiss(Popover::CloseReason::owner);
}

void HeaderBar::openTagPicker()
{
    const HeaderContext ctx = context();
    if (!m_pickerWindow) {
        auto* picker = new TagPickerPopover(ctx);
        picker->onSelectedTagIDsChanged = [this](const QSet<QUuid>& ids) { m_bindings.setSelectedTagIDs(ids); };
        picker->onMatchModeChanged = [this](MatchMode mode) { m_bindings.setMatchMode(mode); };
        picker->onAnnounce = [this](const QString& text) { m_bindings.announce(text); };
        picker->onSearchText = [this](const QString& text) {
            // Appended as it comes: the search text keeps whatever it ended with.
            m_bindings.setSearchText(m_bindings.searchText() + text);
            m_bindings.setShowTagPicker(false);
        };
        m_pickerWindow = new Popover(picker, this, ctx);
        m_pickerWindow->setAccessibleName(m_search->tagButton()->accessibleName());
        connect(m_pickerWindow, &Popover::closed, this, &HeaderBar::tagPickerClosed);
    }
    auto* picker = static_cast<TagPickerPopover*>(m_pickerWindow->content());
    picker->setAllTags(m_bindings.environment().tagStore ? m_bindings.environment().tagStore->tags() : QList<Tag>());
    picker->setSelectedTagIDs(m_bindings.selectedTagIDs());
    picker->setMatchMode(m_bindings.matchMode());
    picker->clearFilter();
    m_picker = m_pickerWindow;
    // The panel sits at the bottom of the screen: the picker opens above its button.
    m_picker->present(globalRect(m_search->tagButton()), Popover::Placement::above);
}

void HeaderBar::tagPickerClosed(Popover::CloseReason reason)
{
    m_picker = nullptr;
    if (reason == Popover::CloseReason::lostActivation)
        m_pickerLostAt = now();
    if (reason != Popover::CloseReason::owner)
        m_bindings.setShowTagPicker(false);
}

// The accessibility help -------------------------------------------------------------------------------

AccessibilityHelpView* HeaderBar::accessibilityHelp() const
{
    return m_help ? static_cast<AccessibilityHelpView*>(m_help->content()) : nullptr;
}

void HeaderBar::leadingIconClicked()
{
    if (m_bindings.accessibilityOK()) {
        m_bindings.setFocus(ClipboardViewModel::Focus::search);
        followFocus();
        return;
    }
    setShowAccessibilityHelp(!m_iconPressCloses && !m_showHelp);
}

void HeaderBar::setShowAccessibilityHelp(bool show)
{
    if (show == m_showHelp)
        return;
    m_showHelp = show;
    if (!show) {
        if (m_help)
            m_help->dismiss(Popover::CloseReason::owner);
        return;
    }
    const HeaderContext ctx = context();
    auto* help = new AccessibilityHelpView(ctx);
    connect(help, &AccessibilityHelpView::allowClicked, this, &HeaderBar::allowAccessibility);
    m_help = new Popover(help, this, ctx);
    m_help->setAccessibleName(QStringLiteral("Pasting is disabled"));
    connect(m_help, &Popover::closed, this, &HeaderBar::helpClosed);
    // Below the icon, over the cards.
    m_help->present(globalRect(m_search->leadingIcon()), Popover::Placement::below);
}

void HeaderBar::helpClosed(Popover::CloseReason reason)
{
    Popover* popover = m_help;
    m_help = nullptr;
    m_showHelp = false;
    if (popover)
        popover->deleteLater();
    if (reason == Popover::CloseReason::lostActivation)
        m_helpLostAt = now();
    // Closed by the keyboard or a button, the help gives the panel the keyboard back; closed because
    // the keyboard went elsewhere, the panel checks where it went and hides unless it stayed here.
    if (m_bindings.isHiding())
        return;
    if (auto* panel = qobject_cast<ClipboardPanel*>(window()))
        panel->regainKeyAfterPickerClosed(reason != Popover::CloseReason::lostActivation);
}

void HeaderBar::allowAccessibility()
{
    setShowAccessibilityHelp(false);
    if (PanelActions* actions = m_bindings.environment().actions)
        actions->allowAccessibility();
}

// Alerts -----------------------------------------------------------------------------------------------

void HeaderBar::showAlert(TextAlert* alert)
{
    m_alert = alert;
}

void HeaderBar::openNewFolderAlert()
{
    m_newFolderName.clear();
    m_showSaveFolder = true;
    TextAlert::Content content = alertContent();
    content.title = QStringLiteral("New Folder");
    content.message = QStringLiteral("Create a folder, then drag clips onto it.");
    content.field = QStringLiteral("Folder name");
    content.fieldText = m_newFolderName;
    content.defaultButton = QStringLiteral("Create");
    TextAlert* alert = TextAlert::open(this, content, [this](const TextAlert::Result& result) {
        m_showSaveFolder = false;
        if (result.choice == TextAlert::Choice::defaultButton) {
            m_newFolderName = result.text;
            saveFolder();
        } else {
            m_newFolderName.clear();
        }
    });
    connect(alert->field(), &QLineEdit::textChanged, this, [this](const QString& text) { m_newFolderName = text; });
    showAlert(alert);
}

void HeaderBar::saveFolder()
{
    const std::optional<QString> name = HeaderRules::folderName(m_newFolderName);
    m_newFolderName.clear();
    if (name && m_callbacks.onCreateFolder)
        m_callbacks.onCreateFolder(*name);
}

void HeaderBar::openRenameAlert(const Folder& folder)
{
    m_renamingFolder = folder;
    m_renameDraft = folder.name;
    TextAlert::Content content = alertContent();
    content.title = QStringLiteral("Rename Folder");
    content.field = QStringLiteral("Folder name");
    content.fieldText = m_renameDraft;
    content.defaultButton = QStringLiteral("Rename");
    TextAlert* alert = TextAlert::open(this, content, [this](const TextAlert::Result& result) {
        if (result.choice == TextAlert::Choice::defaultButton) {
            m_renameDraft = result.text;
            commitRename();
        } else {
            m_renamingFolder.reset();
        }
    });
    connect(alert->field(), &QLineEdit::textChanged, this, [this](const QString& text) { m_renameDraft = text; });
    showAlert(alert);
}

void HeaderBar::commitRename()
{
    if (!m_renamingFolder)
        return;
    const std::optional<QString> name = HeaderRules::folderName(m_renameDraft);
    const Folder folder = *m_renamingFolder;
    m_renamingFolder.reset();
    if (name && m_callbacks.onRenameFolder)
        m_callbacks.onRenameFolder(folder, *name);
}

void HeaderBar::openDeleteAlert(const Folder& folder)
{
    m_deletingFolder = folder;
    // The count of the folder as stored now: a clip may have been filed since the menu was built.
    qsizetype count = folder.items.size();
    for (const Folder& current : m_strip->folders())
        if (current.id == folder.id)
            count = current.items.size();
    TextAlert::Content content = alertContent();
    content.title = HeaderRules::deleteFolderTitle(folder);
    content.message = HeaderRules::deleteFolderWarning(count);
    // Return keeps the folder: the alert's default is to cancel, deleting takes the destructive button.
    content.defaultButton = QStringLiteral("Cancel");
    content.cancelButton.reset();
    content.destructiveButton = QStringLiteral("Delete Folder");
    showAlert(TextAlert::open(this, content, [this](const TextAlert::Result& result) {
        const std::optional<Folder> folder = std::exchange(m_deletingFolder, std::nullopt);
        if (result.choice == TextAlert::Choice::destructive && folder && m_callbacks.onDeleteFolder)
            m_callbacks.onDeleteFolder(*folder);
    }));
}

} // namespace gloamer
