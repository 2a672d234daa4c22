#include "fields/FieldWalk.h"

#include "core/DebugLog.h"
#include "fields/BrowserPages.h"
#include "fields/FieldLabels.h"
#include "fields/FieldVisibility.h"
#include "fields/FocusContextReader.h"
#include "fields/SearchBoxRules.h"
#include "platform/AccessibilityNames.h"

namespace gloamer {

namespace {

// Tells the debug log of a field the walk left out: what keeps it from view (its page or its window),
// where it stands and the state that said so.
void logLeftOut(const QString& keeper, const QRect& at, const QString& state, bool value)
{
    DebugLog::shared().info(QStringLiteral("fill"), [&] {
        return QStringLiteral("left out a field its %1 keeps out of sight: at %2,%3 %4x%5 %6=%7")
            .arg(keeper)
            .arg(at.x())
            .arg(at.y())
            .arg(at.width())
            .arg(at.height())
            .arg(state, value ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

} // namespace

QString enumerationLimitName(EnumerationLimit limit)
{
    switch (limit) {
    case EnumerationLimit::NodeBudget:
        return QStringLiteral("nodeBudget");
    case EnumerationLimit::Depth:
        return QStringLiteral("depth");
    case EnumerationLimit::FieldCap:
        return QStringLiteral("fieldCap");
    case EnumerationLimit::Deadline:
        return QStringLiteral("deadline");
    case EnumerationLimit::AXTimeout:
        return QStringLiteral("axTimeout");
    }
    return {};
}

FieldWalk::FieldWalk(FieldTree tree, FieldContext base, Clock now, std::function<void()> yield)
    : m_tree(std::move(tree)), m_base(std::move(base)), m_now(std::move(now)), m_yield(std::move(yield)),
      m_deadline(m_now() + deadline), m_chunkStart(m_now())
{
}

template <typename Read> auto FieldWalk::step(Read&& read) -> std::optional<decltype(read())>
{
    if (m_stop)
        return std::nullopt;
    if (m_now() >= m_deadline) {
        m_stop = Stop::Deadline;
        return std::nullopt;
    }
    if (m_now() - m_chunkStart >= workStretch) {
        if (m_yield)
            m_yield();
        m_chunkStart = m_now();
        if (m_now() >= m_deadline) {
            m_stop = Stop::Deadline;
            return std::nullopt;
        }
    }
    const auto started = m_now();
    auto value = read();
    if (m_now() - started >= slowRead && m_tree.didTimeOut()) {
        m_stop = Stop::AXTimeout;
        return std::nullopt;
    }
    return value;
}

FieldEnumeration FieldWalk::run(const FieldNode& root, bool requiresWebArea)
{
    walk(root, requiresWebArea);
    if (m_stop) {
        switch (*m_stop) {
        case Stop::NodeBudget:
            m_result.limit = EnumerationLimit::NodeBudget;
            break;
        case Stop::FieldCap:
            m_result.limit = EnumerationLimit::FieldCap;
            break;
        case Stop::Deadline:
            m_result.limit = EnumerationLimit::Deadline;
            break;
        case Stop::AXTimeout:
            m_result.limit = EnumerationLimit::AXTimeout;
            break;
        }
    } else if (m_depthTruncated) {
        m_result.limit = EnumerationLimit::Depth;
    }
    return m_result;
}

QString FieldWalk::noWebAreaReason() const
{
    if (m_stop && m_result.limit)
        return enumerationLimitName(*m_result.limit);
    if (m_depthTruncated)
        return QStringLiteral("web area deeper than maxAnchorDepth");
    return QStringLiteral("tree asleep or chrome-only");
}

void FieldWalk::walk(const FieldNode& root, bool requiresWebArea)
{
    if (!requiresWebArea) {
        visit(root, 0);
        return;
    }
    const std::optional<FieldNode> webArea = findWebArea(root, 0);
    if (!webArea) {
        m_missedWebArea = true;
        return;
    }
    const auto pageOrigin = documentOrigin(*webArea);
    if (!pageOrigin)
        return;
    if (!m_origin)
        m_origin = *pageOrigin;
    m_documentOrigins = {*pageOrigin};
    const auto children = step([&] { return m_tree.children(*webArea); });
    if (!children)
        return;
    m_path = {*webArea};
    m_pageAt = 0;
    for (const FieldNode& child : *children) {
        if (m_stop)
            break;
        visit(child, 1);
    }
}

std::optional<FieldWalk::Ancestry> FieldWalk::climb(const FieldNode& node)
{
    Ancestry ancestry;
    FieldNode current = node;
    for (int depth = 0; depth < maxDepth + maxAnchorDepth; ++depth) {
        const auto parent = step([&] { return m_tree.element(current, AX::parent); });
        if (!parent)
            return std::nullopt;
        if (!*parent)
            break;
        const auto role = step([&] { return m_tree.string(**parent, AX::role); });
        if (!role)
            return std::nullopt;
        if (*role == AX::window) {
            ancestry.window = **parent;
            break;
        }
        ancestry.boxes.push_back({**parent, role->value_or(QString())});
        current = **parent;
    }
    return ancestry;
}

std::optional<FieldNode> FieldWalk::windowHoldingFocus(const FieldNode& application)
{
    const auto focused = step([&] { return m_tree.element(application, AX::focusedUIElement); });
    if (!focused || !*focused)
        return std::nullopt;
    const auto role = step([&] { return m_tree.string(**focused, AX::role); });
    if (!role)
        return std::nullopt;
    if (*role == AX::window)
        return *focused;
    const auto above = climb(**focused);
    if (!above)
        return std::nullopt;
    return above->window;
}

std::optional<bool> FieldWalk::hiddenInItsPage(const FieldNode& field)
{
    // The boxes from the field up to the window; the outermost page on the way is where a walk
    // would have begun.
    const auto above = climb(field);
    if (!above)
        return std::nullopt;
    std::optional<size_t> page;
    for (size_t i = 0; i < above->boxes.size(); ++i) {
        if (above->boxes[i].second == AX::webArea)
            page = i;
    }
    if (!page)
        return false;
    m_path.clear();
    for (size_t i = *page + 1; i-- > 0;)
        m_path.push_back(above->boxes[i].first);
    m_pageAt = 0;
    m_pageShowing.reset();
    return hiddenByPage(field);
}

std::optional<std::optional<QString>> FieldWalk::documentOrigin(const FieldNode& document)
{
    const auto address = step([&] { return m_tree.string(document, AX::url); });
    if (!address)
        return std::nullopt;
    const std::optional<QString> origin
        = *address ? BrowserPages::originOf(QUrl(**address, QUrl::StrictMode)) : std::nullopt;
    if (origin || m_documentOrigins.empty())
        return origin;
    return m_documentOrigins.back();
}

std::optional<FieldNode> FieldWalk::findWebArea(const FieldNode& node, int depth)
{
    if (m_stop)
        return std::nullopt;
    if (depth >= maxAnchorDepth) {
        m_depthTruncated = true;
        return std::nullopt;
    }
    if (m_budget == 0) {
        m_stop = Stop::NodeBudget;
        return std::nullopt;
    }
    --m_budget;
    const auto role = step([&] { return m_tree.string(node, AX::role); });
    if (!role)
        return std::nullopt;
    if (*role == AX::webArea)
        return node;
    const auto children = step([&] { return m_tree.children(node); });
    if (!children)
        return std::nullopt;
    for (const FieldNode& child : *children) {
        if (m_stop)
            break;
        if (auto found = findWebArea(child, depth + 1))
            return found;
    }
    return std::nullopt;
}

void FieldWalk::visit(const FieldNode& node, int depth)
{
    if (m_stop)
        return;
    if (m_budget == 0) {
        m_stop = Stop::NodeBudget;
        return;
    }
    --m_budget;
    const auto role = step([&] { return m_tree.string(node, AX::role); });
    if (!role)
        return;
    if (*role && FieldEligibility::eligibleRoles().contains(**role)) {
        if (!m_documentOrigins.empty() && m_documentOrigins.back() != m_origin) {
            DebugLog::shared().info(QStringLiteral("fill"), [&] {
                return QStringLiteral("left out a field of another site: %1")
                    .arg(DebugLog::sensitive(m_documentOrigins.back()));
            });
            return;
        }
        const auto subrole = step([&] { return m_tree.string(node, AX::subrole); });
        if (!subrole)
            return;
        if (FieldEligibility::hasEligibleRole(*role, *subrole)) {
            if (int(m_result.fields.size()) < fieldCap)
                collect(node, **role, *subrole);
            else
                m_stop = Stop::FieldCap;
        }
        return; // fields are never descended into
    }
    const auto children = step([&] { return m_tree.children(node); });
    if (!children || children->empty())
        return;
    if (depth > maxDepth - 1) {
        m_depthTruncated = true;
        return;
    }
    // A document within the page is a frame, of the page's site or of another.
    const bool document = *role == AX::webArea && !m_documentOrigins.empty();
    if (document) {
        const auto origin = documentOrigin(node);
        if (!origin)
            return;
        m_documentOrigins.push_back(*origin);
    }
    m_path.push_back(node);
    m_boxRoles.insert(node, role->value_or(QString()));
    if (!m_pageAt && *role == AX::webArea)
        m_pageAt = m_path.size() - 1;
    for (const FieldNode& child : *children) {
        if (m_stop)
            break;
        visit(child, depth + 1);
    }
    m_path.pop_back();
    if (document)
        m_documentOrigins.pop_back();
    if (m_pageAt && *m_pageAt >= m_path.size())
        m_pageAt.reset();
}

std::optional<std::optional<QString>> FieldWalk::fieldLabel(const FieldNode& node)
{
    FieldLabelChain chain(node);
    while (!chain.isFinished()) {
        const FieldLabelChain::Read read = chain.pending().front();
        if (read.kind == FieldLabelChain::Read::Kind::Element) {
            const auto element = step([&] { return m_tree.element(read.node, read.attribute); });
            if (!element)
                return std::nullopt;
            chain.answer(*element);
        } else {
            const auto text = step([&] { return m_tree.string(read.node, read.attribute); });
            if (!text)
                return std::nullopt;
            chain.answer(*text);
        }
    }
    return chain.label();
}

std::optional<std::optional<QString>> FieldWalk::neighbourLabel(const FieldNode& node)
{
    // The harvest's reads pass the same gate as the walk's own; a cut-off read ends it.
    FieldTree gated;
    gated.string = [this](const FieldNode& n, const QString& attribute) {
        return step([&] { return m_tree.string(n, attribute); }).value_or(std::nullopt);
    };
    gated.element = [this](const FieldNode& n, const QString& attribute) {
        return step([&] { return m_tree.element(n, attribute); }).value_or(std::nullopt);
    };
    gated.children = [this](const FieldNode& n) {
        return step([&] { return m_tree.children(n); }).value_or(std::vector<FieldNode>());
    };
    gated.didTimeOut = [this] { return m_stop.has_value(); };
    std::optional<QString> label = FieldLabels::neighbourLabel(node, gated);
    if (m_stop)
        return std::nullopt;
    return label;
}

std::optional<bool> FieldWalk::hiddenByPage(const FieldNode& node)
{
    if (!m_tree.frame || !m_tree.flag)
        return false;
    const auto place = step([&] { return m_tree.frame(node); });
    if (!place)
        return std::nullopt;
    if (!*place)
        return false; // nothing to judge by
    const auto showing = step([&] { return m_tree.flag(node, AX::showing); });
    if (!showing)
        return std::nullopt;
    // A field's state tells of its page hiding it only while the page itself shows: a browser whose
    // window was just raised or is covered may call a whole page not showing for a moment.
    if (!m_pageShowing) {
        const auto page = step([&] { return m_tree.flag(m_path[*m_pageAt], AX::showing); });
        if (!page)
            return std::nullopt;
        m_pageShowing = page->value_or(true);
    }
    const bool fieldShowing = showing->value_or(true) || !*m_pageShowing;
    const size_t nearest = m_path.size() - 1;
    const bool hidden = FieldVisibility::isHiddenByPage(
        **place, fieldShowing, int(m_path.size() - *m_pageAt),
        [&](int index) -> std::optional<QRect> {
            return boxPlace(m_path[nearest - size_t(index)]).value_or(std::nullopt);
        },
        [&](int index) { return boxScrolls(m_path[nearest - size_t(index)]).value_or(std::nullopt); });
    if (m_stop)
        return std::nullopt;
    if (hidden)
        logLeftOut(QStringLiteral("page"), **place, QStringLiteral("showing"), fieldShowing);
    return hidden;
}

// GTK and Qt say plainly which widgets they keep from view: a hidden widget, or one in a hidden box, is
// not visible, and a notebook's page not on show is a page tab not selected. A field that merely does
// not show is hidden too when it was never laid out (a folded expander's) or stands in no scrolling
// box that shows: GTK 3 calls a field scrolled out of its box not showing, with the same place as a
// hidden one, and the user can scroll to it. GTK 4 calls nothing below the window showing: where the
// window's content says it does not show, a field's word on it is not taken.
std::optional<bool> FieldWalk::hiddenByWindow(const FieldNode& node)
{
    if (!m_tree.flag || !m_tree.frame || m_path.empty())
        return false;
    // A widget that shows is visible too: only what does not show is asked more.
    const auto showing = step([&] { return m_tree.flag(node, AX::showing); });
    if (!showing)
        return std::nullopt;
    if (showing->value_or(true))
        return false;
    const auto visible = step([&] { return m_tree.flag(node, AX::visible); });
    if (!visible)
        return std::nullopt;
    std::optional<QRect> at;
    bool hidden = !visible->value_or(true);
    if (!hidden) {
        const auto boxes = boxesKeepFromView();
        if (!boxes)
            return std::nullopt;
        hidden = *boxes;
    }
    if (!hidden) {
        const auto trusted = boxShows(m_path.size() > 1 ? m_path[1] : m_path.front());
        if (!trusted)
            return std::nullopt;
        if (*trusted) {
            const auto place = step([&] { return m_tree.frame(node); });
            if (!place)
                return std::nullopt;
            at = *place;
            // Never laid out: what a folded expander holds.
            hidden = at && (at->width() < FieldVisibility::minimumSide || at->height() < FieldVisibility::minimumSide);
            if (!hidden) {
                const auto scrolled = scrolledOutOfView();
                if (!scrolled)
                    return std::nullopt;
                hidden = !*scrolled;
            }
        }
    }
    if (hidden)
        logLeftOut(QStringLiteral("window"), at.value_or(QRect()), QStringLiteral("visible"), visible->value_or(true));
    return hidden;
}

std::optional<bool> FieldWalk::boxesKeepFromView()
{
    for (const FieldNode& box : m_path) {
        if (const auto known = m_boxHides.constFind(box); known != m_boxHides.constEnd()) {
            if (*known)
                return true;
            continue;
        }
        const auto visible = step([&] { return m_tree.flag(box, AX::visible); });
        if (!visible)
            return std::nullopt;
        bool hides = !visible->value_or(true);
        if (!hides && m_boxRoles.value(box) == AX::tabPage) {
            const auto selected = step([&] { return m_tree.flag(box, AX::selected); });
            if (!selected)
                return std::nullopt;
            hides = !selected->value_or(true);
        }
        m_boxHides.insert(box, hides);
        if (hides)
            return true;
    }
    return false;
}

std::optional<bool> FieldWalk::boxShows(const FieldNode& box)
{
    if (const auto known = m_boxShowing.constFind(box); known != m_boxShowing.constEnd())
        return *known;
    const auto showing = step([&] { return m_tree.flag(box, AX::showing); });
    if (!showing)
        return std::nullopt;
    m_boxShowing.insert(box, showing->value_or(true));
    return showing->value_or(true);
}

std::optional<bool> FieldWalk::scrolledOutOfView()
{
    // What scrolling took out of view reaches back, box by box, to one that shows: the scrolling box
    // itself, or its content reaching beyond it. A box that shows and lies within its scrolling box
    // yet holds the field out of sight keeps it from view in place, scrolled wherever: GTK 3 folds an
    // expander and closes a revealer by making their child not shown, and says no more of it.
    std::optional<size_t> nearest;
    for (size_t i = m_path.size(); i-- > 0;) {
        const auto shows = boxShows(m_path[i]);
        if (!shows)
            return std::nullopt;
        if (*shows) {
            nearest = i;
            break;
        }
    }
    if (!nearest)
        return false;
    if (m_boxRoles.value(m_path[*nearest]) == AX::scrollArea)
        return true;
    // A scrolling box that is itself scrolled out of one further up is passed on to that one.
    for (size_t i = *nearest; i-- > 0;) {
        if (m_boxRoles.value(m_path[i]) != AX::scrollArea)
            continue;
        const auto shows = boxShows(m_path[i]);
        if (!shows)
            return std::nullopt;
        if (!*shows)
            continue;
        const auto content = boxPlace(m_path[*nearest]);
        const auto view = content ? boxPlace(m_path[i]) : std::nullopt;
        if (!content || !view)
            return std::nullopt;
        // Without both places nothing tells them apart: the field stays the user's to scroll to.
        if (!*content || !*view)
            return true;
        return !(*view)->contains(**content);
    }
    return false;
}

std::optional<std::optional<bool>> FieldWalk::boxScrolls(const FieldNode& box)
{
    // Each browser says it its own way; elsewhere nothing tells, and a box is taken to scroll.
    QString says;
    if (BrowserPages::isChromiumFamily(m_base.appBundleID))
        says = AX::scrollable;
    else if (BrowserPages::firefoxIDs().contains(m_base.appBundleID))
        says = AX::focusable;
    else
        return std::optional<bool>();
    if (const auto known = m_boxScrolls.constFind(box); known != m_boxScrolls.constEnd())
        return *known;
    const auto read = step([&] { return m_tree.flag(box, says); });
    if (!read)
        return std::nullopt;
    m_boxScrolls.insert(box, *read);
    return *read;
}

std::optional<std::optional<QRect>> FieldWalk::boxPlace(const FieldNode& box)
{
    if (const auto known = m_places.constFind(box); known != m_places.constEnd())
        return *known;
    const auto read = step([&] { return m_tree.frame(box); });
    if (!read)
        return std::nullopt;
    m_places.insert(box, *read);
    return *read;
}

void FieldWalk::collect(const FieldNode& node, const QString& role, const std::optional<QString>& subrole)
{
    const auto notExamined = [&] { m_result.fields.push_back({node, std::nullopt, std::nullopt}); };
    const auto identifier = step([&] { return m_tree.string(node, AX::identifier); });
    if (!identifier)
        return notExamined();
    std::optional<QString> domIdentifier;
    if (!*identifier) {
        const auto read = step([&] { return m_tree.string(node, AX::domIdentifier); });
        if (!read)
            return notExamined();
        domIdentifier = *read;
    }
    const auto placeholder = step([&] { return m_tree.string(node, AX::placeholderValue); });
    if (!placeholder)
        return notExamined();
    const auto ownLabel = fieldLabel(node);
    if (!ownLabel)
        return notExamined();
    std::optional<QString> label = *ownLabel;
    bool harvested = false;
    // A field named only by the text before it is named so here too, exactly as when it has the focus:
    // a value learned there must be found again when the whole window is filled.
    if (!*placeholder && !label && role != AX::textArea) {
        const std::optional<QString> usedIdentifier = *identifier ? *identifier : domIdentifier;
        const bool named = usedIdentifier && IdentifierHeuristic::isSignatureWorthy(*usedIdentifier);
        const bool refused = usedIdentifier
            && (SearchBoxRules::isBareSearchName(*usedIdentifier) || SearchBoxRules::containsMarker(*usedIdentifier));
        if (!named && !refused) {
            const auto neighbour = neighbourLabel(node);
            if (!neighbour)
                return notExamined();
            label = *neighbour;
            harvested = true;
        }
    }

    FieldContext context = m_base;
    context.fieldRole = role;
    context.fieldIdentifier = *identifier;
    context.fieldDOMIdentifier = domIdentifier;
    context.fieldPlaceholder = *placeholder;
    context.fieldLabel = label;
    context.labelIsHarvested = harvested;
    if (!FieldEligibility::isEligible(context, subrole))
        return; // left out altogether: not listed, not counted
    const std::optional<bool> hidden = m_pageAt ? hiddenByPage(node) : hiddenByWindow(node);
    if (!hidden)
        return notExamined();
    if (*hidden)
        return; // kept out of the user's sight: never offered their values

    const auto value = step([&] { return m_tree.string(node, AX::value); });
    m_result.fields.push_back({node, context, value ? *value : std::nullopt});
}

} // namespace gloamer
