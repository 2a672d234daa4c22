#include "fields/FieldLabels.h"

#include "platform/AccessibilityNames.h"
#include "platform/TextUtil.h"

#include <algorithm>

namespace gloamer {

namespace {
constexpr int harvestBudget = 40;
constexpr qsizetype siblingsInReach = 6;
constexpr int deepestHarvestDepth = 4;
constexpr qsizetype longestHarvestedLabel = 80;
} // namespace

FieldLabelChain::FieldLabelChain(FieldNode field) : m_field(std::move(field))
{
    m_pending.push_back({Read::Kind::Element, m_field, AX::titleUIElement});
}

void FieldLabelChain::answer(const std::optional<FieldNode>& element)
{
    if (m_pending.empty())
        return;
    if (m_pending.front().kind != Read::Kind::Element) {
        answer(std::optional<QString>());
        return;
    }
    m_pending.clear();
    if (element) {
        m_pending.push_back({Read::Kind::String, *element, AX::value});
        m_pending.push_back({Read::Kind::String, *element, AX::title});
    }
    m_pending.push_back({Read::Kind::String, m_field, AX::title});
    m_pending.push_back({Read::Kind::String, m_field, AX::description});
}

void FieldLabelChain::answer(const std::optional<QString>& string)
{
    if (m_pending.empty())
        return;
    if (m_pending.front().kind != Read::Kind::String) {
        answer(std::optional<FieldNode>());
        return;
    }
    if (string) {
        m_label = string;
        m_pending.clear();
        return;
    }
    m_pending.erase(m_pending.begin());
}

HarvestTree HarvestTree::from(const FieldTree& tree)
{
    HarvestTree harvest;
    harvest.role = [tree](const FieldNode& node) { return tree.string(node, AX::role); };
    harvest.text = [tree](const FieldNode& node) -> std::optional<QString> {
        for (const QString& attribute : {AX::value, AX::title, AX::description}) {
            if (auto text = tree.string(node, attribute))
                return text;
            if (tree.didTimeOut())
                return std::nullopt;
        }
        return std::nullopt;
    };
    harvest.children = tree.children;
    harvest.stopped = tree.didTimeOut;
    return harvest;
}

namespace FieldLabels {

const QSet<QString>& fillableRoles()
{
    static const QSet<QString> set = {
        AX::textField,
        AX::comboBox,
        AX::textArea,
        AX::secureTextField,
        QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXCheckBox"),
        QStringLiteral("AXRadioButton"),
        QStringLiteral("AXSlider"),
        QStringLiteral("AXDateField"),
        QStringLiteral("AXTimeField"),
    };
    return set;
}

std::optional<QString> fieldLabel(const FieldNode& field, const FieldTree& tree)
{
    FieldLabelChain chain(field);
    while (!chain.isFinished()) {
        const FieldLabelChain::Read read = chain.pending().front();
        if (read.kind == FieldLabelChain::Read::Kind::Element)
            chain.answer(tree.element(read.node, read.attribute));
        else
            chain.answer(tree.string(read.node, read.attribute));
        // A hung application would cost a full time-out for every further read.
        if (tree.didTimeOut && tree.didTimeOut())
            break;
    }
    return chain.label();
}

std::vector<FieldNode> precedingSiblingsInReach(const std::vector<FieldNode>& siblings, qsizetype fieldIndex)
{
    if (fieldIndex < 1 || fieldIndex > qsizetype(siblings.size()))
        return {};
    const qsizetype first = std::max<qsizetype>(0, fieldIndex - siblingsInReach);
    return {siblings.begin() + first, siblings.begin() + fieldIndex};
}

bool staticTexts(const FieldNode& node, const std::optional<QString>& role, const HarvestTree& tree, int depth,
    int& budget, QStringList& into)
{
    if (budget < 1 || depth > deepestHarvestDepth)
        return false;
    --budget;
    const qsizetype before = into.size();
    bool spokeForChildren = false;
    if (role) {
        if (fillableRoles().contains(*role))
            return true;
        if (*role == AX::staticText) {
            if (auto text = tree.text(node)) {
                into << *text;
                spokeForChildren = true;
            }
        }
    }
    if (depth > deepestHarvestDepth - 1)
        return false;
    const qsizetype ownEnd = into.size();
    for (const FieldNode& child : tree.children(node)) {
        if (budget < 1 || (tree.stopped && tree.stopped()))
            break;
        const std::optional<QString> childRole = tree.role(child);
        if (staticTexts(child, childRole, tree, depth + 1, budget, into)) {
            into.erase(into.begin() + before, into.end());
            return true;
        }
    }
    // A text's own reading already holds the text leaves below it (Chromium lists a label's words
    // both as the label's text and as a leaf under it); the children are still walked for a field.
    if (spokeForChildren)
        into.erase(into.begin() + ownEnd, into.end());
    return false;
}

QString normalizeHarvested(const QString& text)
{
    QStringList pieces;
    QString current;
    TextUtil::forEachCharacter(text, [&](QStringView character) {
        const char32_t first = TextUtil::firstScalar(character);
        if (QChar::isSpace(first) || TextUtil::isWhitespaceOrNewline(first)) {
            if (!current.isEmpty())
                pieces << std::exchange(current, QString());
        } else {
            current += character;
        }
        return true;
    });
    if (!current.isEmpty())
        pieces << current;
    QString joined = pieces.join(u' ');
    while (!joined.isEmpty()) {
        const QChar last = joined.back();
        if (last != u'*' && last != u':' && !last.isSpace())
            break;
        joined.chop(1);
    }
    return joined;
}

std::optional<QString> harvestedLabel(const std::vector<SiblingTexts>& precedingSiblings)
{
    QStringList gathered;
    qsizetype walked = 0;
    for (auto it = precedingSiblings.rbegin(); it != precedingSiblings.rend() && walked < siblingsInReach;
         ++it, ++walked) {
        if (it->role && fillableRoles().contains(*it->role))
            break;
        gathered = it->texts + gathered;
    }
    const QString label = normalizeHarvested(gathered.join(u' '));
    if (label.isEmpty() || TextUtil::hasMoreCharactersThan(label, longestHarvestedLabel))
        return std::nullopt;
    int numbers = 0;
    TextUtil::forEachCharacter(label, [&](QStringView character) {
        if (TextUtil::isNumericCharacter(character))
            ++numbers;
        return numbers < 2;
    });
    if (numbers >= 2)
        return std::nullopt;
    return label;
}

std::optional<QString> neighbourLabel(const FieldNode& field, const FieldTree& tree)
{
    const std::optional<FieldNode> parent = tree.element(field, AX::parent);
    if (!parent)
        return std::nullopt;
    const std::vector<FieldNode> siblings = tree.children(*parent);
    const auto position = std::find(siblings.begin(), siblings.end(), field);
    if (position == siblings.end())
        return std::nullopt;
    const HarvestTree harvest = HarvestTree::from(tree);
    int budget = harvestBudget;
    const std::vector<FieldNode> inReach = precedingSiblingsInReach(siblings, position - siblings.begin());
    std::vector<SiblingTexts> kept;
    for (auto it = inReach.rbegin(); it != inReach.rend(); ++it) {
        if (tree.didTimeOut())
            break;
        const std::optional<QString> role = harvest.role(*it);
        if (role && fillableRoles().contains(*role))
            break;
        SiblingTexts sibling{role, {}};
        if (staticTexts(*it, role, harvest, 0, budget, sibling.texts))
            break;
        kept.push_back(std::move(sibling));
    }
    std::reverse(kept.begin(), kept.end());
    return harvestedLabel(kept);
}

} // namespace FieldLabels

} // namespace gloamer
