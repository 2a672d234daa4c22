#pragma once

#include "fields/FieldTree.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace gloamer {

// A field's own label, asked of the field in a fixed order: its title element's value and title, then
// its own title, then its description. A resumable queue, so the enumeration can pause between reads.
class FieldLabelChain {
public:
    struct Read {
        enum class Kind { Element, String };
        Kind kind;
        FieldNode node;
        QString attribute;
        bool operator==(const Read&) const = default;
    };

    explicit FieldLabelChain(FieldNode field);

    const std::vector<Read>& pending() const { return m_pending; }
    bool isFinished() const { return m_pending.empty(); }
    const std::optional<QString>& label() const { return m_label; }

    void answer(const std::optional<FieldNode>& element);
    void answer(const std::optional<QString>& string);

private:
    FieldNode m_field;
    std::vector<Read> m_pending;
    std::optional<QString> m_label;
};

// The harvest's view of a tree: a node's role, its text (value, title or description) and children.
struct HarvestTree {
    std::function<std::optional<QString>(const FieldNode&)> role;
    std::function<std::optional<QString>(const FieldNode&)> text;
    std::function<std::vector<FieldNode>(const FieldNode&)> children;
    // True once a read has run into the application's time-out; the harvest then stops.
    std::function<bool()> stopped;

    static HarvestTree from(const FieldTree& tree);
};

namespace FieldLabels {

// Roles of controls a user fills in; they end a harvest.
const QSet<QString>& fillableRoles();

// Runs a label chain for `field` to its end over the tree. Stops at a timed-out read.
std::optional<QString> fieldLabel(const FieldNode& field, const FieldTree& tree);

// The last six siblings before the field, in order; none when the index is out of range.
std::vector<FieldNode> precedingSiblingsInReach(const std::vector<FieldNode>& siblings, qsizetype fieldIndex);

// Collects the static texts of one subtree (depth 0 to 4, sharing `budget`); true when it holds a
// fillable control, in which case the texts it appended are taken back out.
bool staticTexts(const FieldNode& node, const std::optional<QString>& role, const HarvestTree& tree, int depth,
    int& budget, QStringList& into);

struct SiblingTexts {
    std::optional<QString> role;
    QStringList texts;
};
// Pairs in document order: the label the texts nearest the field make, or nullopt.
std::optional<QString> harvestedLabel(const std::vector<SiblingTexts>& precedingSiblings);

// Collapses white space and drops trailing "*", ":" and blanks ("First name *" gives "First name").
QString normalizeHarvested(const QString& text);

// The label read from the static texts just before the field among its siblings.
std::optional<QString> neighbourLabel(const FieldNode& field, const FieldTree& tree);

} // namespace FieldLabels

} // namespace gloamer
