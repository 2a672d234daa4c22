#include "settings/ShortcutRecorder.h"

#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "design/Symbols.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/KeyboardGrab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

namespace gloamer {

namespace {
constexpr SemanticToken clear{RGBA{0, 0, 0, 0}, RGBA{0, 0, 0, 0}, std::nullopt, std::nullopt};

bool isModifierOnly(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// The chord in a rounded field; accent colours and an inner border while recording.
class ChordButton : public QAbstractButton {
public:
    ChordButton(const SettingsLook& look, const ShortcutRecorder& owner, QWidget* parent)
        : QAbstractButton(parent), m_look(look), m_owner(owner)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(m_look.font(TypeScale::Style::rowLabelMedium));
        return {std::max(74, metrics.horizontalAdvance(m_owner.shownText()) + 20), metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool recording = m_owner.isRecording();
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(m_look.color(recording ? Semantic::accentSoft : Semantic::controlFill));
        painter.setPen(recording ? QPen(m_look.color(Semantic::accentText), 1) : Qt::NoPen);
        painter.drawRoundedRect(bounds, 6, 6);
        painter.setFont(m_look.font(TypeScale::Style::rowLabelMedium));
        painter.setPen(m_look.color(recording ? Semantic::accentText : Semantic::textPrimary));
        painter.drawText(rect(), Qt::AlignCenter, m_owner.shownText());
        FocusRing::paint(painter, *this, continuousRoundedRect(FocusRing::inset(QRectF(rect())), 6), m_look.state());
    }

private:
    SettingsLook m_look;
    const ShortcutRecorder& m_owner;
};
} // namespace

ShortcutRecorder::ShortcutRecorder(const SettingsEnvironment& environment, KeyChord defaultChord, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_chord(defaultChord), m_default(defaultChord)
{
    const SettingsLook& look = environment.look;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_button = new ChordButton(look, *this, this);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_recording) {
            stopRecording();
            announceKept();
        } else {
            startRecording();
        }
    });
    m_reset = new SettingsHoverButton(
        {SettingsHoverButtonStyle::Shape::roundedRect, clear, Semantic::controlFill, 6}, look.appearance, this);
    m_reset->setFixedSize(22, 22);
    m_reset->setToolTip(QStringLiteral("Reset to default"));
    m_reset->setAccessibleName(QStringLiteral("Reset to default"));
    m_reset->setPaintLabel([look](QPainter& painter, const QRectF& rect, const AppearanceState&) {
        Symbols::paint(painter, QRectF(rect.center().x() - 6, rect.center().y() - 6, 12, 12), u"arrow.uturn.backward",
            look.color(Semantic::textSecondary), 2.2);
    });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { resetToDefault(); });
    // The reset button's place is kept while it is hidden.
    QSizePolicy keep = m_reset->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_reset->setSizePolicy(keep);
    row->addWidget(m_button);
    row->addWidget(m_reset);
    if (environment.notifications)
        m_willHide = environment.notifications->observe(
            AppNotification::settingsWillHide, this, [this](const Notification&) { stopRecording(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    stopRecording();
}

ShortcutRecorder* ShortcutRecorder::active()
{
    return s_active.data();
}

void ShortcutRecorder::setChords(const KeyChord& chord, std::vector<KeyChord> others)
{
    m_chord = chord;
    m_others = std::move(others);
    refresh();
}

void ShortcutRecorder::setActionName(const QString& action)
{
    m_action = action;
    refresh();
}

QString ShortcutRecorder::shownText() const
{
    return m_recording ? QStringLiteral("Press keys...") : m_chord.displayText();
}

void ShortcutRecorder::refresh()
{
    const bool changed = m_chord != m_default;
    // Hiding the reset button under the keyboard would send it down Qt's chain to the sidebar; the
    // shortcut it reset is where the user is.
    if (!changed && m_reset->hasFocus())
        m_button->setFocus(Qt::OtherFocusReason);
    m_reset->setVisible(changed);
    // The chord alone would not say which of the shortcuts it is.
    m_button->setAccessibleName(m_action.isEmpty() ? shownText() : m_action + QStringLiteral(": ") + shownText());
    m_reset->setAccessibleName(
        m_action.isEmpty() ? QStringLiteral("Reset to default") : QStringLiteral("Reset %1 to default").arg(m_action));
    m_button->updateGeometry();
    m_button->update();
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    // One recording at a time: the other one gives its keyboard back and resumes the chords first.
    if (ShortcutRecorder* other = active(); other && other != this)
        other->stopRecording();
    if (onRejection)
        onRejection(std::nullopt);
    KeyboardGrab* keyboard = m_environment.keyboard;
    QWindow* window = this->window() ? this->window()->windowHandle() : nullptr;
    if (!keyboard || !window || !keyboard->grab(*window)) {
        if (onRejection)
            onRejection(busyMessage());
        return;
    }
    m_recording = true;
    s_active = this;
    if (HotKeyManager* hotKeys = m_environment.stores.hotKeys)
        hotKeys->pause();
    qApp->installEventFilter(this);
    refresh();
    // The button's new text is not read out while the keyboard stays on it.
    m_environment.announce(
        QStringLiteral("Recording %1. Press the new keys, or Escape to keep %2.").arg(spokenAction(), m_chord.displayText()));
}

QString ShortcutRecorder::spokenAction() const
{
    return m_action.isEmpty() ? QStringLiteral("Shortcut") : m_action;
}

void ShortcutRecorder::announceKept()
{
    m_environment.announce(QStringLiteral("%1 stays %2.").arg(spokenAction(), m_chord.displayText()));
}

void ShortcutRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (s_active == this)
        s_active = nullptr;
    qApp->removeEventFilter(this);
    if (m_environment.keyboard)
        m_environment.keyboard->release();
    if (HotKeyManager* hotKeys = m_environment.stores.hotKeys)
        hotKeys->resume();
    refresh();
}

void ShortcutRecorder::resetToDefault()
{
    if (auto message = ShortcutRules::rejection(m_default, m_others)) {
        if (onRejection)
            onRejection(message);
        return;
    }
    if (onRejection)
        onRejection(std::nullopt);
    if (onRebind)
        onRebind(m_default);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No shortcut (menu key, Escape to hide the window) acts while recording.
        event->accept();
        return true;
    case QEvent::KeyPress:
        handlePress(static_cast<QKeyEvent&>(*event));
        return true;
    case QEvent::KeyRelease:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::handlePress(QKeyEvent& event)
{
    if (event.isAutoRepeat() || isModifierOnly(event.key()))
        return;
    const std::optional<std::uint32_t> keyCode
        = m_environment.keyCodeOf ? m_environment.keyCodeOf(event) : std::nullopt;
    const std::uint32_t modifiers = KeyChord::carbonModifiers(event.modifiers());
    const auto outcome = ShortcutRules::captureOutcome(keyCode, modifiers, m_others);
    // One press ends the recording whatever its outcome; the chords are live again before a new one
    // is stored, which re-grabs it.
    stopRecording();
    if (const auto* rejected = std::get_if<ShortcutRules::Rejected>(&outcome)) {
        if (onRejection)
            onRejection(rejected->message);
    } else if (const auto* accepted = std::get_if<ShortcutRules::Accepted>(&outcome)) {
        if (onRejection)
            onRejection(std::nullopt);
        m_environment.announce(QStringLiteral("%1 is now %2.").arg(spokenAction(), accepted->chord.displayText()));
        if (onRebind)
            onRebind(accepted->chord);
    } else {
        announceKept();
    }
}

} // namespace gloamer
