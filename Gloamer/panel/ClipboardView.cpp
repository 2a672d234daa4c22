#include "panel/ClipboardView.h"

#include "design/AccessibleTraits.h"
#include "design/ClipboardPanelSurface.h"
#include "design/TextAlert.h"
#include "panel/CardPaintCache.h"
#include "panel/CardRow.h"
#include "panel/ClipActions.h"
#include "panel/ClipboardViewModel.h"
#include "panel/EmptyStateView.h"
#include "panel/FolderStrip.h"
#include "panel/HeaderBar.h"
#include "panel/ImagePreviewOverlay.h"
#include "panel/PanelActions.h"
#include "panel/Popover.h"
#include "panel/RecentInputMonitor.h"
#include "rules/SecretPatterns.h"
#include "stores/ClipImageStore.h"
#include "stores/SettingsStore.h"

#include "panel/ClipboardPanel.h"
#include "platform/HotKeyRegistrar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <mutex>

namespace gloamer {

ClipboardView::ClipboardView(const PanelEnvironment& environment, QWidget* parent) : QWidget(parent), m_env(environment)
{
    setObjectName(QStringLiteral("ClipboardView"));
    // A masked card's face needs the secret patterns, compiled on first use. They are compiled beside
    // the rest of the first show (this view built, its window mapped and cleared) rather than inside
    // the first frame's card faces.
    static std::once_flag patternsCompiling;
    std::call_once(patternsCompiling, [] { QThreadPool::globalInstance()->start([] { SecretPatterns::get(); }); });
    // Holds the keyboard while neither the row nor the header can (an empty row).
    setFocusPolicy(Qt::ClickFocus);
    // When it holds the keyboard, a reader says where that is.
    AccessibleTraits::setRole(*this, QAccessible::Pane);
    setAccessibleName(QStringLiteral("Clipboard"));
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
    const auto loadImage = [images](const QString& fileName, const QSize& pixels, Qt::AspectRatioMode mode) {
        return images ? images->image(fileName, pixels, mode) : std::optional<QImage>();
    };
    const CardContext context{m_env.appearance, m_env.scheduler, m_cache, loadImage, m_env.icons, m_env.fonts};
    m_row = new CardRow(model, context, m_surface);
    m_row->setCallbacksFor(
        [this](const ClipItem& item, bool isSuggestion) { return cardCallbacks(item, isSuggestion); });
    m_row->onComposedText = [this](QInputMethodEvent& event) { composeIntoSearch(event); };
    m_emptyState = new EmptyStateView(m_env.appearance, m_env.fonts, m_surface);
    stack->addWidget(m_row);
    stack->addWidget(m_emptyState);
    stack->addStretch(1);

    // Over everything, header included.
    m_preview = new ImagePreviewOverlay(model, loadImage, m_env.appearance, this);

    connect(m_model, &ClipboardViewModel::searchCaretToEndRequested, this, [this] { collapseSearchSelectionToEnd(); });
    connect(m_model, &ClipboardViewModel::hidingChanged, this, [this] {
        if (m_model->isHiding())
            closeWindowsOverPanel();
    });

    for (auto signal : {&ClipboardViewModel::filteredItemsChanged, &ClipboardViewModel::suggestionChanged,
             &ClipboardViewModel::activeFolderChanged})
        connect(m_model, signal, this, &ClipboardView::updateContent);
    // Keys walk the folder strip while the row keeps its place; a reader follows the keyboard there.
    connect(m_model, &ClipboardViewModel::inFolderNavChanged, this, [this] {
        if (window()->isActiveWindow())
            giveKeyboardToFocusedPart();
    });
    updateContent();
}

ClipboardView::~ClipboardView()
{
    removeKeyMonitor();
    removeScrollMonitor();
}

ClipCardView::Callbacks ClipboardView::cardCallbacks(const ClipItem& item, bool isSuggestion)
{
    ClipCardView::Callbacks callbacks;
    QPointer<ClipboardViewModel> model(m_model);
    PanelActions* actions = m_env.actions;
    callbacks.onAnnounce = [model](const QString& text) {
        if (model)
            model->announce(text);
    };
    if (isSuggestion) {
        callbacks.onDismissSuggestion = [actions] {
            if (actions)
                actions->dismissSuggestionField();
        };
        callbacks.onSelect = [model] {
            if (model)
                model->selectSuggestion();
        };
        callbacks.onActivate = [model] {
            if (model)
                model->activateSuggestion();
        };
        return callbacks;
    }
    const QUuid id = item.id;
    // Each callback acts on the clip as the card was given it; the stores are changed by its id.
    const auto act = [model, item](void (ClipActions::*action)(const ClipItem&)) {
        return [model, item, action] {
            if (model)
                (model->clipActions().*action)(item);
        };
    };
    callbacks.onActivate = act(&ClipActions::activate);
    callbacks.onCopy = act(&ClipActions::copy);
    callbacks.onCopyText = act(&ClipActions::copyText);
    callbacks.onDelete = act(&ClipActions::remove);
    callbacks.onSelect = [model, id] {
        if (model)
            model->selectClip(id);
    };
    callbacks.onChipTap = [model](const Tag& tag) {
        if (model)
            model->addTagFilter(tag);
    };
    callbacks.onToggleTag = [model, item](const Tag& tag) {
        if (model)
            model->clipActions().toggleTag(tag, item);
    };
    callbacks.onCreateTag = [model, item](const QString& name) {
        if (model)
            model->clipActions().createTag(name, item);
    };
    callbacks.onBeginEdit = [model, id] {
        if (model)
            model->beginEdit(id);
    };
    callbacks.onCommitEdit = [model, item](const QString& text, const std::optional<QString>& title) {
        if (model)
            model->clipActions().commitEdit(item, text, title);
    };
    callbacks.onCancelEdit = [model] {
        if (model)
            model->cancelEdit();
    };
    callbacks.onSecretChoice = [model, item](SecretChoice choice) {
        if (model)
            model->clipActions().applySecretChoice(choice, item);
    };
    return callbacks;
}

void ClipboardView::updateContent()
{
    const bool empty = m_model->showsEmptyState();
    if (empty)
        m_emptyState->setMessage(m_model->emptyStateMessage());
    // A hidden row would hand the keyboard on to the search field; the view keeps it instead, so
    // stepping through the folder strip onto an empty folder stays in the strip.
    if (empty && m_row->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // The outgoing widget goes first: showing a child lays its window out at once, and with both in the
    // stack for that moment the window would grow to hold them and keep that height.
    QWidget* outgoing = empty ? static_cast<QWidget*>(m_row) : m_emptyState;
    QWidget* incoming = empty ? static_cast<QWidget*>(m_emptyState) : m_row;
    outgoing->setVisible(false);
    incoming->setVisible(true);
    if (!empty && m_model->focus() == ClipboardViewModel::Focus::grid && hasFocus())
        m_row->setFocus(Qt::OtherFocusReason);
}

void ClipboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_preview->setGeometry(rect());
}

void ClipboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    installKeyMonitor();
    installScrollMonitor();
    m_model->appear();
    // The window hands the keyboard to its first focusable child when it is activated; the row is
    // named here so it is the one, as the view's focus says.
    if (m_model->focus() == ClipboardViewModel::Focus::grid && m_row->isVisible())
        m_row->setFocus(Qt::OtherFocusReason);
}

bool ClipboardView::event(QEvent* event)
{
    // Back from an alert, a menu or a popover: the part the panel's focus names takes the keyboard
    // again, the search field with its caret at the end.
    if (event->type() == QEvent::WindowActivate && !m_model->isHiding()) {
        giveKeyboardToFocusedPart();
        if (m_model->focus() == ClipboardViewModel::Focus::search)
            collapseSearchSelectionToEnd(window());
    }
    return QWidget::event(event);
}

void ClipboardView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A click on a part of the panel that takes no keyboard (a button, the folder strip, the surface)
    // lands here; the keyboard stays with the part the panel's focus names. The view keeps it only
    // while that part cannot take it (an empty row, the folder strip).
    giveKeyboardToFocusedPart();
}

void ClipboardView::giveKeyboardToFocusedPart()
{
    // An open inline editor holds the keyboard for the row itself.
    if (m_model->editingID())
        return;
    // The view holds it while the named part cannot (a row that is empty, or about to be hidden because
    // it is) and while the folder strip has it.
    QWidget* part = this;
    QLineEdit* field = m_header->searchField();
    if (m_model->focus() == ClipboardViewModel::Focus::search && field->isVisible())
        part = field;
    else if (m_model->inFolderNav())
        part = m_header->folderStrip();
    else if (m_model->focus() == ClipboardViewModel::Focus::grid && m_row->isVisible() && !m_model->showsEmptyState())
        part = m_row;
    if (!part->hasFocus())
        part->setFocus(Qt::OtherFocusReason);
}

void ClipboardView::closeWindowsOverPanel()
{
    const QWidget* panel = window();
    const auto isOverPanel = [panel](const QWidget* top) {
        for (const QWidget* owner = top->parentWidget(); owner; owner = owner->parentWidget())
            if (owner == panel)
                return true;
        return false;
    };
    QList<QPointer<QWidget>> open;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != panel && top->isVisible() && isOverPanel(top))
            open.append(top);
    for (const QPointer<QWidget>& top : std::as_const(open)) {
        if (!top || !top->isVisible())
            continue;
        if (auto* alert = qobject_cast<TextAlert*>(top))
            alert->withdraw();
        else if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->reject();
        else if (auto* popover = qobject_cast<Popover*>(top))
            popover->dismiss(Popover::CloseReason::owner);
        else if (qobject_cast<QMenu*>(top))
            top->close();
    }
}

void ClipboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeKeyMonitor();
    removeScrollMonitor();
}

bool ClipboardView::isPanelWindow(const QWidget* window) const
{
    return window && window == this->window() && qobject_cast<const ClipboardPanel*>(window);
}

// The key and scroll monitors -------------------------------------------------------------------------

void ClipboardView::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    qApp->installEventFilter(this);
    m_keyMonitor = true;
}

void ClipboardView::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    m_keyMonitor = false;
    if (!m_scrollMonitor)
        qApp->removeEventFilter(this);
}

void ClipboardView::installScrollMonitor()
{
    if (m_scrollMonitor)
        return;
    qApp->installEventFilter(this);
    m_scrollMonitor = true;
}

void ClipboardView::removeScrollMonitor()
{
    if (!m_scrollMonitor)
        return;
    m_scrollMonitor = false;
    if (!m_keyMonitor)
        qApp->removeEventFilter(this);
}

bool ClipboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_keyMonitor) {
        // A key press goes first to the widget with the keyboard (or the window when none has it), then,
        // when ignored, to each parent, and the filter sees every leg: only the first leg is routed.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* first = QApplication::focusWidget();
        if (widget && (widget == first || (!first && widget->isWindow())))
            return handleKey(*static_cast<QKeyEvent*>(event), widget);
        return false;
    }
    if (event->type() == QEvent::Wheel && m_scrollMonitor) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const std::pair<const void*, quint64> seen(event, wheel->timestamp());
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && seen != m_lastWheel) {
            m_lastWheel = seen;
            handleScroll(*wheel, widget);
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

PanelKeyPress ClipboardView::keyPress(const QKeyEvent& event, bool inPanel) const
{
    PanelKeyPress press;
    press.keyCode = std::uint16_t(CarbonKeys::keyCodeOf(event, m_env.keyboardLayouts).value_or(PanelKeyCode::none));
    if (!event.text().isEmpty())
        press.characters = event.text();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Qt already reads Ctrl as the shortcut key; Super stands for Control.
    if (modifiers & Qt::ControlModifier)
        press.modifierFlags |= PanelModifier::command;
    if (modifiers & Qt::AltModifier)
        press.modifierFlags |= PanelModifier::option;
    if (modifiers & Qt::MetaModifier)
        press.modifierFlags |= PanelModifier::control;
    if (modifiers & Qt::ShiftModifier)
        press.modifierFlags |= PanelModifier::shift;
    if (modifiers & Qt::KeypadModifier)
        press.modifierFlags |= PanelModifier::numericPad;
    // Qt keeps no Caps Lock modifier; on X11 the event's native modifiers are the X state (LockMask).
    constexpr quint32 xLockMask = 1u << 1;
    if (event.nativeModifiers() & xLockMask)
        press.modifierFlags |= PanelModifier::capsLock;
    press.inPanel = inPanel;
    return press;
}

std::optional<PanelKeyState::SearchEditor> ClipboardView::searchEditor(QWidget* window) const
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window)
        return std::nullopt;
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        const QString text = line->text();
        return PanelKeyState::SearchEditor{text, !line->hasSelectedText() && line->cursorPosition() >= text.size()};
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
        const QString text = plain->toPlainText();
        const QTextCursor cursor = plain->textCursor();
        return PanelKeyState::SearchEditor{text, !cursor.hasSelection() && cursor.position() >= text.size()};
    }
    return std::nullopt;
}

bool ClipboardView::handleKey(const QKeyEvent& event, QWidget* receiver)
{
    QWidget* window = receiver ? receiver->window() : nullptr;
    const bool inPanel = isPanelWindow(window);
    const PanelKeyState state = m_model->keyState(inPanel ? searchEditor(window) : std::nullopt);
    const PanelKeyAction action = PanelKeyRouter::route(keyPress(event, inPanel), state);
    switch (action.kind) {
    case PanelKeyAction::Kind::typeIntoSearch:
        m_model->setSuggestionFocused(false);
        m_model->setSearchText(m_model->searchText() + action.text);
        m_model->setFocus(ClipboardViewModel::Focus::search);
        // The focus may have named the search field already while another part held the keyboard.
        giveKeyboardToFocusedPart();
        collapseSearchSelectionToEnd(window);
        return true;
    case PanelKeyAction::Kind::openSettings:
        if (m_env.actions)
            m_env.actions->showSettings();
        return true;
    default:
        return m_model->perform(action);
    }
}

void ClipboardView::composeIntoSearch(QInputMethodEvent& event)
{
    QLineEdit* field = m_header->searchField();
    if (!field->isVisible())
        return;
    m_model->setSuggestionFocused(false);
    // The field takes the keyboard as a popup would: for any other reason the toolkit first has the
    // input method commit what it holds and start afresh, which would end the composition this event
    // opens. Then the model's focus follows, with the field already holding the keyboard.
    field->setFocus(Qt::PopupFocusReason);
    field->deselect();
    field->end(false);
    m_model->setFocus(ClipboardViewModel::Focus::search);
    QCoreApplication::sendEvent(field, &event);
}

void ClipboardView::handleScroll(const QWheelEvent& event, QWidget* receiver)
{
    if (!receiver || !isPanelWindow(receiver->window()))
        return;
    using Phase = ClipboardViewModel::ScrollPhase;
    Phase phase = Phase::none;
    switch (event.phase()) {
    case Qt::ScrollBegin:
        phase = Phase::began;
        break;
    case Qt::ScrollUpdate:
        phase = Phase::changed;
        break;
    case Qt::ScrollEnd:
        phase = Phase::ended;
        break;
    case Qt::NoScrollPhase:
    case Qt::ScrollMomentum:
        break;
    }
    const QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) / 8.0 : QPointF(event.pixelDelta());
    m_model->scrolled(phase, delta.x(), delta.y());
}

void ClipboardView::collapseSearchSelectionToEnd(QWidget* window)
{
    QPointer<QWidget> given(window);
    const bool hadWindow = window != nullptr;
    const auto step = [this, given, hadWindow] {
        QWidget* target = given;
        if (!hadWindow) {
            QWidget* active = QApplication::activeWindow();
            target = isPanelWindow(active) ? active : nullptr;
        }
        if (target)
            collapseSelection(target);
    };
    Scheduler* scheduler = m_env.scheduler;
    if (!scheduler)
        return;
    std::erase_if(m_caretSteps, [](const ScheduledTask& task) { return !task.isActive(); });
    m_caretSteps.push_back(scheduler->runAfter(std::chrono::milliseconds(20), this, step));
    m_caretSteps.push_back(scheduler->runAfter(std::chrono::milliseconds(60), this, step));
}

void ClipboardView::collapseSelection(QWidget* window)
{
    QWidget* focused = window->focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        line->deselect();
        line->setCursorPosition(int(line->text().size()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
        QTextCursor cursor = plain->textCursor();
        cursor.movePosition(QTextCursor::End);
        plain->setTextCursor(cursor);
    }
}

} // namespace gloamer
