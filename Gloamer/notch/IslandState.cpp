#include "notch/IslandState.h"

#include <algorithm>

namespace gloamer {

void IslandState::setExpanded(bool expanded)
{
    assign(m_expanded, expanded);
}

void IslandState::setContentShown(bool shown)
{
    assign(m_contentShown, shown);
}

void IslandState::setCandidates(const QStringList& candidates)
{
    assign(m_candidates, candidates);
}

void IslandState::setIndex(int index)
{
    assign(m_index, index);
}

void IslandState::setArrowsLive(bool live)
{
    assign(m_arrowsLive, live);
}

void IslandState::setTyped(const QString& typed)
{
    assign(m_typed, typed);
}

std::optional<QString> IslandState::selectedValue() const
{
    if (m_candidates.isEmpty())
        return std::nullopt;
    const qsizetype at = std::min(m_candidates.size() - 1, qsizetype(std::max(m_index, 0)));
    return m_candidates[at];
}

} // namespace gloamer
