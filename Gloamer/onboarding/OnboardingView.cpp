#include "onboarding/OnboardingView.h"

#include "design/AccessibleTraits.h"
#include "design/GloamerMark.h"
#include "design/Keycaps.h"
#include "design/Palette.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingDemoView.h"
#include "onboarding/OnboardingGeometry.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingTexts.h"
#include "platform/Announcer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace gloamer {

namespace {

using Kind = OnboardingPhase::Kind;

QWidget* page(int spacing, QVBoxLayout*& box)
{
    auto* widget = new QWidget();
    box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return widget;
}

void call(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

OnboardingView::OnboardingView(OnboardingState& state, QStringList chordSymbols, OnboardingActions actions,
    Appearance* appearance, FontLibrary* fonts, QWidget* parent)
    : GlassPanelWidget(parent), m_state(state), m_chordSymbols(std::move(chordSymbols)), m_actions(std::move(actions)),
      m_appearance(appearance), m_fonts(fonts)
{
    setObjectName(QStringLiteral("OnboardingView"));
    setFixedWidth(int(OnboardingGeometry::windowWidth));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(44, 40, 44, 32);
    root->setSpacing(26);

    auto* mark = new GloamerMarkView(GloamerMark::Style::color, 0, this);
    mark->setFixedSize(60, 60);
    mark->setAccessibleName(QString());
    root->addWidget(mark, 0, Qt::AlignHCenter);

    auto* headline = new QWidget(this);
    auto* headlineBox = new QVBoxLayout(headline);
    headlineBox->setContentsMargins(0, 0, 0, 0);
    headlineBox->setSpacing(10);
    QFont titleFont = font(27, FontWeight::semibold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    m_title = onboardingText(QString(), titleFont, Palette::textPrimary, Qt::AlignHCenter);
    AccessibleTraits::setRole(*m_title, QAccessible::Heading);
    headlineBox->addWidget(m_title);
    auto* subtitle = onboardingText(
        OnboardingTexts::subtitle(), font(13.5, FontWeight::regular), Palette::textSecondary, Qt::AlignHCenter);
    m_subtitle = subtitle;
    // The command in it can be selected and copied, with the mouse: a text is no stop for Tab or a
    // reader's focus.
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    subtitle->setFocusPolicy(Qt::NoFocus);
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // At most 410 wide, centred: margins rather than a maximum width keep the wrapped height exact.
    auto* subtitleColumn = new QWidget(headline);
    auto* subtitleBox = new QHBoxLayout(subtitleColumn);
    const int inset = (int(OnboardingGeometry::windowWidth) - 2 * 44 - 410) / 2;
    subtitleBox->setContentsMargins(inset, 0, inset, 0);
    subtitleBox->addWidget(subtitle);
    headlineBox->addWidget(subtitleColumn);
    root->addWidget(headline);

    m_demo = new OnboardingDemoView(m_chordSymbols, m_fonts, this);
    root->addWidget(m_demo, 0, Qt::AlignHCenter);

    m_trust = new OnboardingTrustBlock(
        m_fonts, [this] { call(m_actions.onToggleTrustDetail); }, this);
    root->addWidget(m_trust);

    // The action block: the page's actions in a slot of the page's fixed height, then the fallback.
    auto* actionBlock = new QWidget(this);
    auto* actionBox = new QVBoxLayout(actionBlock);
    actionBox->setContentsMargins(0, 0, 0, 0);
    actionBox->setSpacing(8);
    m_slot = new QWidget(actionBlock);
    auto* slotBox = new QVBoxLayout(m_slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    slotBox->setSpacing(0);
    actionBox->addWidget(m_slot);

    const QFont buttonFont = font(13.5, FontWeight::semibold);
    const QFont statusFont = font(11.5, FontWeight::medium);
    QVBoxLayout* box = nullptr;

    m_explainPage = page(16, box);
    m_explainButton = new OnboardingPrimaryButton(buttonFont);
    connect(m_explainButton, &QAbstractButton::clicked, this,
        [this] { call(m_state.permissionHeld() ? m_actions.onDismiss : m_actions.onAllow); });
    box->addWidget(m_explainButton);
    m_explainStatus = new OnboardingStatusRow(statusFont);
    box->addWidget(m_explainStatus, 0, Qt::AlignHCenter);
    box->addStretch();

    m_waitingPage = page(10, box);
    m_promptLine = onboardingText(QString(), buttonFont, Palette::textPrimary, Qt::AlignHCenter);
    box->addWidget(m_promptLine);
    m_openSettings = new OnboardingLinkButton(font(12, FontWeight::medium), Palette::textSecondary, true);
    connect(m_openSettings, &QAbstractButton::clicked, this, [this] { call(m_actions.onOpenPane); });
    box->addWidget(m_openSettings, 0, Qt::AlignHCenter);
    m_waitingStatus = new OnboardingStatusRow(statusFont);
    m_waitingStatus->setContentsMargins(m_waitingStatus->contentsMargins() + QMargins(0, 6, 0, 0));
    box->addWidget(m_waitingStatus, 0, Qt::AlignHCenter);
    box->addStretch();

    m_movePage = page(12, box);
    box->addWidget(onboardingText(
        OnboardingTexts::moveLine(), font(12.5, FontWeight::regular), Palette::textSecondary, Qt::AlignHCenter));
    m_moveButton = new OnboardingPrimaryButton(buttonFont);
    m_moveButton->setText(OnboardingTexts::primaryButton(OnboardingPhase::move(), false));
    connect(m_moveButton, &QAbstractButton::clicked, this, [this] { call(m_actions.onAllow); });
    box->addWidget(m_moveButton);
    m_moveFailure = onboardingText(QString(), statusFont, Palette::warning, Qt::AlignHCenter);
    m_moveFailure->setFixedHeight(34);
    box->addWidget(m_moveFailure);
    box->addStretch();

    m_allSetPage = page(14, box);
    auto* tryIt = new QWidget();
    auto* tryItRow = new QHBoxLayout(tryIt);
    tryItRow->setContentsMargins(0, 0, 0, 0);
    tryItRow->setSpacing(4);
    auto* tryItText = onboardingText(
        OnboardingTexts::tryItLine(), font(12.5, FontWeight::regular), Palette::textSecondary, Qt::AlignVCenter);
    tryItText->setWordWrap(false);
    // The keys are drawn as caps beside the text, which a reader does not see: the line it reads
    // names them.
    tryItText->setAccessibleName(OnboardingTexts::tryItAccessibleName(m_chordSymbols));
    tryItRow->addWidget(tryItText);
    if (m_fonts)
        tryItRow->addWidget(new KeycapsWidget(*m_fonts, m_chordSymbols));
    box->addWidget(tryIt, 0, Qt::AlignHCenter);
    m_allSetButton = new OnboardingPrimaryButton(buttonFont);
    m_allSetButton->setText(OnboardingTexts::primaryButton(OnboardingPhase::allSet(), true));
    connect(m_allSetButton, &QAbstractButton::clicked, this, [this] { call(m_actions.onDismiss); });
    box->addWidget(m_allSetButton);
    m_allSetStatus = new OnboardingStatusRow(statusFont);
    box->addWidget(m_allSetStatus, 0, Qt::AlignHCenter);
    box->addStretch();

    for (QWidget* p : {m_explainPage, m_waitingPage, m_movePage, m_allSetPage}) {
        slotBox->addWidget(p);
        p->hide();
    }

    // The command is selectable, so it can be copied into a terminal.
    m_fallback = onboardingText(QString(), statusFont, Palette::warning, Qt::AlignHCenter);
    m_fallback->setFixedHeight(34);
    m_fallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fallback->setFocusPolicy(Qt::NoFocus);
    m_fallback->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    actionBox->addWidget(m_fallback);
    root->addWidget(actionBlock);

    m_secondary = new OnboardingLinkButton(font(12, FontWeight::medium), Palette::textTertiary, false, this);
    connect(m_secondary, &QAbstractButton::clicked, this,
        [this] { call(m_state.permissionHeld() ? m_actions.onOpenPane : m_actions.onDismiss); });
    root->addWidget(m_secondary, 0, Qt::AlignHCenter);

    connect(&m_state, &OnboardingState::changed, this, [this] { refresh(); });
    connect(&m_state, &OnboardingState::grantedChanged, this, [this](bool granted) {
        if (granted)
            for (OnboardingStatusRow* row : {m_explainStatus, m_waitingStatus, m_allSetStatus})
                row->bounce(m_state.display().reduceMotion);
    });
    refresh();
}

OnboardingView::~OnboardingView() = default;

QFont OnboardingView::font(double size, FontWeight weight) const
{
    return onboardingFont(m_fonts, size, weight);
}

int OnboardingView::heightForWidth(int width) const
{
    if (QLayout* box = layout())
        return box->totalHeightForWidth(width);
    return 0;
}

void OnboardingView::refresh()
{
    const OnboardingPhase& phase = m_state.phase();
    const bool held = m_state.permissionHeld();
    const bool reduceMotion = m_state.display().reduceMotion;
    setGlass(m_state.display().reduceTransparency ? GlassPanel{1.0, false} : GlassPanel{0.86, true});
    m_title->setText(OnboardingTexts::title(phase));
    m_subtitle->setText(OnboardingTexts::subtitle(phase.kind == Kind::allSet || held));
    m_demo->setAnimating(!reduceMotion);
    m_trust->setExpanded(m_state.trustExpanded());

    m_slot->setFixedHeight(int(OnboardingGeometry::slotHeight(phase)));
    // The new page shows before the old one hides, and the keyboard moves onto its button first: a
    // hidden control passes the keyboard down Qt's chain, to whatever comes next (the link below,
    // about to lose its name), and a reader would hear each stop.
    const std::pair<QWidget*, bool> pages[]
        = {{m_explainPage, phase.kind == Kind::explain}, {m_waitingPage, phase.kind == Kind::waiting},
            {m_movePage, phase.kind == Kind::move}, {m_allSetPage, phase.kind == Kind::allSet}};
    for (const auto& [page, shown] : pages)
        if (shown)
            page->setVisible(true);
    if (QWidget* focus = QApplication::focusWidget())
        for (const auto& [page, shown] : pages)
            if (!shown && page->isAncestorOf(focus)) {
                if (QAbstractButton* primary = primaryButton())
                    primary->setFocus(Qt::OtherFocusReason);
                break;
            }
    for (const auto& [page, shown] : pages)
        if (!shown)
            page->setVisible(false);

    m_explainButton->setText(OnboardingTexts::primaryButton(OnboardingPhase::explain(), held));
    const QString status = OnboardingTexts::status(phase, held);
    for (OnboardingStatusRow* row : {m_explainStatus, m_waitingStatus, m_allSetStatus})
        row->setState(held, status, reduceMotion);
    const bool failed = m_state.openSettingsFailed();
    m_promptLine->setText(OnboardingTexts::promptLine(phase.prompted, failed, m_state.serviceMissing()));
    m_openSettings->setText(OnboardingTexts::openSettingsLink(phase.prompted));
    // Once the fallback line shows how (the command, or the missing service), the link has nothing
    // more to show: offering it would be a button that does nothing.
    m_openSettings->setVisible(!failed);
    m_openSettings->updateGeometry();
    m_moveFailure->setText(phase.failure ? OnboardingTexts::moveFailureLine(*phase.failure) : QString());
    m_moveFailure->setVisible(phase.failure.has_value());

    m_fallback->setText(OnboardingTexts::fallback(m_state.serviceMissing()));
    m_fallback->setVisible(m_state.openSettingsFailed());

    const QString secondary = OnboardingTexts::secondaryAction(held, m_state.canOpenSettings());
    // Hidden before its name goes, so it is never a nameless button under the keyboard.
    if (secondary.isEmpty())
        m_secondary->setVisible(false);
    m_secondary->setText(secondary);
    m_secondary->setVisible(!secondary.isEmpty());
    m_secondary->updateGeometry();
    // Showing or hiding a part changes the fitting height at once, also before the window is shown.
    for (QLayout* box : findChildren<QLayout*>())
        box->invalidate();
    m_slot->parentWidget()->updateGeometry();
    layout()->invalidate();
}

QAbstractButton* OnboardingView::primaryButton() const
{
    switch (m_state.phase().kind) {
    case Kind::explain:
        return m_explainButton;
    case Kind::move:
        return m_moveButton;
    case Kind::allSet:
        return m_allSetButton;
    case Kind::waiting:
        break;
    }
    return nullptr;
}

OnboardingStatusRow* OnboardingView::statusRow() const
{
    switch (m_state.phase().kind) {
    case Kind::explain:
        return m_explainStatus;
    case Kind::waiting:
        return m_waitingStatus;
    case Kind::allSet:
        return m_allSetStatus;
    case Kind::move:
        break;
    }
    return nullptr;
}

bool OnboardingView::triggerPrimary()
{
    QAbstractButton* button = primaryButton();
    if (!button)
        return false;
    button->click();
    return true;
}

QString OnboardingView::headline() const
{
    const QString title = m_title->text();
    const bool stops = !title.isEmpty() && (title.back().isPunct());
    return title + (stops ? QStringLiteral(" ") : QStringLiteral(". ")) + m_subtitle->text();
}

void OnboardingView::announce(const QString& text, Announcer* announcer)
{
    OnboardingStatusRow* row = statusRow();
    if (!announcer || !row)
        return;
    announcer->setSpeaker(row);
    announcer->announce(text, Announcer::Priority::high);
}

} // namespace gloamer
