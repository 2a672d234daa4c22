#include "app/NotchDriving.h"

#include <QPointer>

#include <algorithm>

#include "core/DebugLog.h"
#include "notch/NotchKeyWatcher.h"
#include "notch/NotchSuggestionController.h"
#include "notch/NotchTypingFilter.h"
#include "platform/Scheduler.h"

namespace gloamer {

namespace {

const QString kNotch = QStringLiteral("notch");

DebugLog& log()
{
    return DebugLog::shared();
}

const char* yes(bool value)
{
    return value ? "true" : "false";
}

// Presses with no monitor to come from: the watchers stay quiet.
NotchKeyWatcher::Driver driverFor(GlobalKeyMonitor* monitor, const NotchDriving::Hooks& hooks)
{
    if (!monitor)
        return {};
    auto isOwnChord = hooks.isOwnChord;
    return NotchKeyWatcher::monitorDriver(*monitor, [isOwnChord](const NotchKeyWatcher::KeyPress& press) {
        return isOwnChord && isOwnChord(press.keyCode, press.modifiers);
    });
}

} // namespace

NotchDriving::NotchDriving(
    NotchSuggestionController& island, GlobalKeyMonitor* monitor, Scheduler& scheduler, Hooks hooks, QObject* parent)
    : QObject(parent), m_island(island), m_hooks(std::move(hooks)), m_scheduler(scheduler)
{
    QPointer<NotchDriving> self(this);
    m_arrowKeys = std::make_unique<NotchKeyWatcher>(driverFor(monitor, m_hooks), NotchKeyWatcher::Mode::arrows);
    m_arrowKeys->onStep = [self](int delta) {
        if (self)
            self->m_island.stepSelection(delta);
    };
    m_arrowKeys->onRelease = [self] {
        if (self)
            self->releaseNotchArrows();
    };
    m_typingKeys = std::make_unique<NotchKeyWatcher>(driverFor(monitor, m_hooks), NotchKeyWatcher::Mode::typing);
    m_typingKeys->onRelease = [self] {
        if (self && self->m_typingFilter->node())
            self->m_typingFilter->scheduleRead();
    };
    m_typingFilter = std::make_unique<NotchTypingFilter>(NotchTypingFilter::Driver{
        [self](const FieldNode& node) {
            return self && self->m_hooks.readValue ? self->m_hooks.readValue(node)
                                                   : ValueReadWithFlag{ValueRead::failed(), false};
        },
        [self] { return self && self->m_hooks.isSecureInputOn && self->m_hooks.isSecureInputOn(); },
        [&scheduler](Scheduler::Duration delay, std::function<void()> action) {
            return scheduler.runAfter(delay, std::move(action));
        },
        [self](const QString& text, FieldEmptiness emptiness) {
            if (self)
                self->typingRead(text, emptiness);
        },
        [](const QString& line) { log().debug(kNotch, [&line] { return line; }); }});

    m_island.onFill = [self](const QString& value) {
        if (self && self->m_hooks.fill)
            self->m_hooks.fill(value, self->m_bubbleContext);
    };
    m_island.onBlock = [self] {
        if (self)
            self->dismissField();
    };
    m_island.onReset = [self](const QString& value) {
        if (self)
            self->resetCount(value);
    };
    m_island.onHidden = [self] {
        if (!self)
            return;
        self->endOffer();
        self->stopWatching();
    };
    m_island.onSessionEnded = [self] {
        if (!self)
            return;
        self->endOffer();
        self->stopWatching();
    };
    m_prepare = scheduler.runAfter(prepareDelay, [self] {
        if (self)
            self->m_island.prepare(self->m_hooks.magicChordSymbols ? self->m_hooks.magicChordSymbols() : QStringList());
    });
}

NotchDriving::~NotchDriving()
{
    m_island.onFill = nullptr;
    m_island.onBlock = nullptr;
    m_island.onReset = nullptr;
    m_island.onHidden = nullptr;
    m_island.onSessionEnded = nullptr;
}

void NotchDriving::stopWatching()
{
    m_arrowKeys->stop();
    m_typingKeys->stop();
    m_typingFilter->end();
    m_watchedNode.reset();
    m_watchedSignature.reset();
}

bool NotchDriving::sessionActive() const
{
    return m_island.isVisible() || m_island.isClosing() || m_island.isParked() || m_watchedNode.has_value();
}

std::optional<std::pair<FieldNode, FieldContext>> NotchDriving::watchedField() const
{
    if (!m_watchedNode || !m_watchedSignature || !m_bubbleContext || m_bubbleContext->signature() != m_watchedSignature)
        return std::nullopt;
    return std::pair(*m_watchedNode, *m_bubbleContext);
}

void NotchDriving::beginOffer(const FieldNode& node, const std::optional<QString>& signature)
{
    if (!m_offers.empty() && !m_offers.back().endedAt && m_offers.back().node == node
        && m_offers.back().signature == signature)
        return;
    endOffer();
    // A chord asks about the last second or so; a few offers reach back far enough.
    constexpr size_t kept = 8;
    if (m_offers.size() >= kept)
        m_offers.erase(m_offers.begin());
    m_offers.push_back({node, signature, std::nullopt});
}

void NotchDriving::endOffer()
{
    if (!m_offers.empty() && !m_offers.back().endedAt)
        m_offers.back().endedAt = m_scheduler.uptime();
}

bool NotchDriving::offeredElsewhereSince(
    const FieldNode& node, const std::optional<QString>& signature, Scheduler::Duration since) const
{
    return std::any_of(m_offers.begin(), m_offers.end(), [&](const Offer& offer) {
        const bool elsewhere = offer.node != node && (!signature || !offer.signature || *offer.signature != *signature);
        return elsewhere && (!offer.endedAt || *offer.endedAt >= since);
    });
}

bool NotchDriving::followField(const std::optional<FieldNode>& node, const std::optional<FieldContext>& context)
{
    const std::optional<QString> signature = context ? context->signature() : std::nullopt;
    const bool same = node && m_watchedNode && m_watchedSignature && signature && *signature == *m_watchedSignature
        && *node == *m_watchedNode;
    if (!same)
        stopWatching();
    return same;
}

void NotchDriving::decide(const std::optional<FieldNode>& node, const std::optional<FieldContext>& context,
    bool panelsShown, bool toggleOn, bool sessionEnded)
{
    const QStringList candidates
        = context && m_hooks.candidateValues ? m_hooks.candidateValues(*context) : QStringList();
    const bool show = node && context && !panelsShown && toggleOn && !candidates.isEmpty();
    const bool secure = m_hooks.isSecureInputOn && m_hooks.isSecureInputOn();
    FieldEmptiness emptiness = FieldEmptiness::unknown;
    if (show && candidates.size() >= 2 && !secure && m_hooks.readValue) {
        const ValueReadWithFlag read = m_hooks.readValue(*node);
        if (!read.noValue)
            emptiness = NotchArrowRules::emptiness(read.read, context->fieldPlaceholder, context->fieldLabel);
    }
    evaluateBubble(context, candidates, show, emptiness, secure, node, sessionEnded);
}

void NotchDriving::evaluateBubble(const std::optional<FieldContext>& context, const QStringList& candidates,
    bool showDecision, FieldEmptiness emptiness, bool secureInputOn, const std::optional<FieldNode>& node,
    bool sessionEnded)
{
    if (!showDecision) {
        const bool eligible = context.has_value();
        const bool hasSuggestion = !candidates.isEmpty();
        log().debug(kNotch, [&] {
            return QStringLiteral("hide: eligible=%1 hasSuggestion=%2").arg(yes(eligible), yes(hasSuggestion));
        });
        hideNotch();
        return;
    }
    const bool arrowsOffered = emptiness == FieldEmptiness::empty && candidates.size() >= 2 && !secureInputOn;
    const std::optional<QString> signature = context ? context->signature() : std::nullopt;
    log().info(kNotch, [&] {
        return QStringLiteral("show n=%1 arrows=%2 sig=%3")
            .arg(candidates.size())
            .arg(yes(arrowsOffered))
            .arg(DebugLog::sensitive(signature.value_or(QString())));
    });
    if (m_island.isParked() && !sessionEnded) {
        log().debug(kNotch, [] { return QStringLiteral("show skipped: parked on the same field"); });
        return;
    }
    m_bubbleContext = context;
    const QStringList chord = m_hooks.magicChordSymbols ? m_hooks.magicChordSymbols() : QStringList();
    if (m_island.show(candidates, signature, arrowsOffered, chord))
        stopWatching();
    else if (sessionEnded)
        m_island.resetTypingState();
    m_watchedNode = node;
    m_watchedSignature = signature;
    if (node && m_island.isVisible())
        beginOffer(*node, signature);
    if (m_island.session().offered && !m_island.session().released && arrowsOffered)
        m_arrowKeys->start();
    else
        m_arrowKeys->stop();
}

void NotchDriving::hideNotch()
{
    endOffer();
    m_island.hide();
    stopWatching();
}

bool NotchDriving::letGoForPaste()
{
    const bool replacing = m_island.typedSinceShow();
    if (m_island.isParked())
        m_island.hide();
    stopWatching();
    m_island.releaseArrows(false);
    return replacing;
}

void NotchDriving::releaseNotchArrows()
{
    m_island.releaseArrows(true);
    if (!m_watchedNode)
        return;
    m_typingFilter->arm(*m_watchedNode, m_bubbleContext ? m_bubbleContext->fieldPlaceholder : std::nullopt,
        m_bubbleContext ? m_bubbleContext->fieldLabel : std::nullopt);
    m_typingFilter->scheduleRead();
    m_typingKeys->start();
}

void NotchDriving::typingRead(const QString& text, FieldEmptiness emptiness)
{
    const bool secure = m_hooks.isSecureInputOn && m_hooks.isSecureInputOn();
    if (m_island.session().offered && emptiness == FieldEmptiness::empty && m_island.fullCandidates().size() >= 2
        && !secure) {
        if (m_island.reofferArrows()) {
            m_typingKeys->stop();
            m_typingFilter->end();
            m_arrowKeys->start();
        }
        return;
    }
    const QStringList matches = NotchArrowRules::filter(m_island.fullCandidates(), text.trimmed());
    if (matches.isEmpty()) {
        if (m_island.isVisible())
            m_island.park();
        return;
    }
    m_island.applyTyped(text);
}

void NotchDriving::dismissField()
{
    const auto signature = m_bubbleContext ? m_bubbleContext->signature() : std::nullopt;
    if (!signature)
        return;
    log().info(kNotch, [&] { return QStringLiteral("block sig=") + DebugLog::sensitive(*signature); });
    if (m_hooks.block)
        m_hooks.block(*signature);
}

void NotchDriving::resetCount(const QString& value)
{
    if (!m_bubbleContext)
        return;
    const auto signature = m_bubbleContext->signature().value_or(QString());
    log().info(kNotch, [&] {
        return QStringLiteral("reset count sig=%1 len=%2").arg(DebugLog::sensitive(signature)).arg(value.size());
    });
    if (m_hooks.resetCount)
        m_hooks.resetCount(value, *m_bubbleContext);
    if (m_hooks.candidateValues)
        m_island.updateCandidates(m_hooks.candidateValues(*m_bubbleContext));
}

} // namespace gloamer
