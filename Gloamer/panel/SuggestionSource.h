#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace gloamer {

// The value offered for the field that had the keyboard when the panel opened, read-only for the
// panel. This base offers nothing; the suggestion store is put behind it by a small adapter.
class SuggestionSource : public QObject {
    Q_OBJECT
public:
    explicit SuggestionSource(QObject* parent = nullptr) : QObject(parent) { }
    ~SuggestionSource() override = default;

    // The suggested text, or nothing.
    virtual std::optional<QString> currentSuggestion() const { return std::nullopt; }
    // The display name of the field the suggestion is for, or nothing.
    virtual std::optional<QString> currentSuggestionFieldName() const { return std::nullopt; }

signals:
    void changed();
};

} // namespace gloamer
