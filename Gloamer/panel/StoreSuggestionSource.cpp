#include "panel/StoreSuggestionSource.h"

#include "suggestions/SuggestionStore.h"

namespace gloamer {

StoreSuggestionSource::StoreSuggestionSource(SuggestionStore& store, QObject* parent)
    : SuggestionSource(parent), m_store(&store)
{
    connect(&store, &SuggestionStore::currentSuggestionChanged, this, &SuggestionSource::changed);
    connect(&store, &SuggestionStore::currentSuggestionFieldNameChanged, this, &SuggestionSource::changed);
}

std::optional<QString> StoreSuggestionSource::currentSuggestion() const
{
    if (!m_store || !m_store->currentSuggestion())
        return std::nullopt;
    return m_store->currentSuggestion()->value;
}

std::optional<QString> StoreSuggestionSource::currentSuggestionFieldName() const
{
    return m_store ? m_store->currentSuggestionFieldName() : std::nullopt;
}

} // namespace gloamer
