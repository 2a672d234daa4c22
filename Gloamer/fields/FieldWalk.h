#pragma once

#include "fields/FieldContext.h"
#include "fields/FieldTree.h"

#include <QHash>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace gloamer {

// One field found in a window: its node, what it is (nothing when the walk stopped while reading it:
// not examined) and the text it already holds (nothing when empty, unreadable or not read).
struct EnumeratedField {
    FieldNode node;
    std::optional<FieldContext> context;
    std::optional<QString> existingValue;
    bool operator==(const EnumeratedField&) const = default;
};

enum class EnumerationLimit { NodeBudget, Depth, FieldCap, Deadline, AXTimeout };
QString enumerationLimitName(EnumerationLimit limit);

struct FieldEnumeration {
    std::vector<EnumeratedField> fields; // in tree order
    std::optional<EnumerationLimit> limit; // what ended the walk early
    bool operator==(const FieldEnumeration&) const = default;
};

// Walks a window's tree for its text fields, bounded on every side: another application's tree can be
// huge and slow to answer. Used once.
class FieldWalk {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr int nodeBudget = 3000;
    static constexpr std::chrono::milliseconds deadline{2000};
    static constexpr int fieldCap = 40;
    static constexpr int maxDepth = 20;
    static constexpr int maxAnchorDepth = 13;
    // Walking stops for the event loop this often: a form of thirty fields takes longer than a frame
    // of the island's animation to read, and the clipboard's requests must not wait for the whole walk.
    static constexpr std::chrono::milliseconds workStretch{20};
    static constexpr std::chrono::milliseconds slowRead{250};

    // `yield` lets other main-thread work run after each stretch of walking.
    FieldWalk(FieldTree tree, FieldContext base, Clock now, std::function<void()> yield = {});

    // Browsers (`requiresWebArea`) are walked from their first document only, not their own toolbars.
    FieldEnumeration run(const FieldNode& root, bool requiresWebArea);

    // A page's walk lists only the fields of documents of this origin (`BrowserPages::originOf`): a
    // frame of another site, however it is laid over the page, is not given what the user fills in
    // for this one, nor the page what they fill in for a frame. Without it, the origin is the page's.
    void keepToOrigin(std::optional<QString> origin) { m_origin = std::move(origin); }

    // The window holding the focused element of the application at `application`, read up from that
    // element, as part of the walk and within its bounds: nothing when no element has the focus, no
    // window holds it within reach, or the walk was cut off.
    std::optional<FieldNode> windowHoldingFocus(const FieldNode& application);

    // Whether the page `field` stands in keeps it out of sight, by the rule a walk leaves such fields
    // out by, its boxes read up from it: false outside a page; nullopt when cut off.
    std::optional<bool> hiddenInItsPage(const FieldNode& field);

    // A browser window in which no document was found, and why, for the log.
    bool missedWebArea() const { return m_missedWebArea; }
    QString noWebAreaReason() const;

private:
    enum class Stop { NodeBudget, FieldCap, Deadline, AXTimeout };

    // Every read passes through here; nullopt means cut off (the walk has stopped).
    template <typename Read> auto step(Read&& read) -> std::optional<decltype(read())>;

    void walk(const FieldNode& root, bool requiresWebArea);
    std::optional<FieldNode> findWebArea(const FieldNode& node, int depth);
    // The origin of a document inside the page: its address's, else (a blank or written frame) that of
    // the document holding it; cut off: nullopt.
    std::optional<std::optional<QString>> documentOrigin(const FieldNode& document);
    void visit(const FieldNode& node, int depth);
    void collect(const FieldNode& node, const QString& role, const std::optional<QString>& subrole);
    // nullopt: cut off; otherwise the label, possibly none.
    std::optional<std::optional<QString>> fieldLabel(const FieldNode& node);
    // The label the static texts before the field make; nullopt: cut off.
    std::optional<std::optional<QString>> neighbourLabel(const FieldNode& node);
    // The boxes above a node, nearest first with their roles, up to its window (not among them) or
    // the top, and the window when one was reached; nullopt: cut off.
    struct Ancestry {
        std::vector<std::pair<FieldNode, QString>> boxes;
        std::optional<FieldNode> window;
    };
    std::optional<Ancestry> climb(const FieldNode& node);
    // Whether the page the field stands in keeps it out of sight; nullopt: cut off.
    std::optional<bool> hiddenByPage(const FieldNode& node);
    // Whether the window's toolkit keeps a field outside any page from view; nullopt: cut off.
    std::optional<bool> hiddenByWindow(const FieldNode& node);
    // Whether a box on the way down to the field keeps what it holds from view (hidden, or a notebook
    // page not on show); whether a box says it shows; whether a field that does not show stands in a
    // scrolling box that does. nullopt: cut off.
    std::optional<bool> boxesKeepFromView();
    std::optional<bool> boxShows(const FieldNode& box);
    std::optional<bool> scrolledOutOfView();
    // Where a box stands, asked once per walk; nullopt: cut off.
    std::optional<std::optional<QRect>> boxPlace(const FieldNode& box);
    // Whether the user can scroll a box of a page (nothing: its browser does not say), asked once per
    // walk; nullopt: cut off.
    std::optional<std::optional<bool>> boxScrolls(const FieldNode& box);

    FieldTree m_tree;
    FieldContext m_base;
    Clock m_now;
    std::function<void()> m_yield;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_chunkStart;
    int m_budget = nodeBudget;
    FieldEnumeration m_result;
    std::optional<Stop> m_stop;
    bool m_depthTruncated = false;
    bool m_missedWebArea = false;
    // The nodes above the one visited, from the root down, and where on that path its outermost page
    // (web area) stands, if it stands in one: only pages hide fields from their user.
    std::vector<FieldNode> m_path;
    std::optional<size_t> m_pageAt;
    // The origin fields are listed for, and those of the documents the visited node stands in.
    std::optional<QString> m_origin;
    std::vector<std::optional<QString>> m_documentOrigins;
    // Places of the boxes fields stand in, read once for all the fields they hold.
    QHash<FieldNode, std::optional<QRect>> m_places;
    QHash<FieldNode, std::optional<bool>> m_boxScrolls;
    // Whether the outermost page says it shows, asked once a field in it is judged.
    std::optional<bool> m_pageShowing;
    // The roles of the boxes walked through; whether they keep what they hold from view and whether
    // they show, asked once a field they hold that does not show is judged.
    QHash<FieldNode, QString> m_boxRoles;
    QHash<FieldNode, bool> m_boxHides;
    QHash<FieldNode, bool> m_boxShowing;
};

} // namespace gloamer
