#pragma once

#include "panel/SuggestionSource.h"

#include <QPointer>

namespace gloamer {

class SuggestionStore;

// The suggestion store's current suggestion and field name, as the panel reads them. Holds the store
// weakly: once it is gone nothing is offered.
class StoreSuggestionSource final : public SuggestionSource {
    Q_OBJECT
public:
    explicit StoreSuggestionSource(SuggestionStore& store, QObject* parent = nullptr);

    std::optional<QString> currentSuggestion() const override;
    std::optional<QString> currentSuggestionFieldName() const override;

private:
    QPointer<SuggestionStore> m_store;
};

} // namespace gloamer
