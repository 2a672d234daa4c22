#pragma once

#include "core/StoreFile.h"
#include "fields/FieldSuggestion.h"
#include "model/SemanticRole.h"
#include "stores/RecordCodec.h"
#include "suggestions/RoleValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <utility>

namespace gloamer {

// The JSON forms of "suggestions.json" and "roles.json". Dates are seconds since 1 January 2001;
// absent typed-only flags are left out.
namespace LearnedValueCodec {

struct SuggestionsFile {
    QHash<QString, QList<FieldSuggestion>> entries;
    QSet<QString> blockedSignatures;
};

struct RolesFile {
    qint64 version = 0;
    // By stored name as written: names this build does not know are the reader's to report.
    QList<std::pair<QString, QList<RoleValue>>> roles;
};

inline constexpr qint64 kRolesVersion = 1;

StoreFile::Encoded encodeSuggestions(
    const QHash<QString, QList<FieldSuggestion>>& entries, const QSet<QString>& blockedSignatures);
// The current object; an "entries" of single records (older); or a top level of single records (oldest).
std::expected<SuggestionsFile, DecodeError> decodeSuggestions(const QByteArray& bytes);

StoreFile::Encoded encodeRoles(const QHash<SemanticRole, QList<RoleValue>>& roles);
std::expected<RolesFile, DecodeError> decodeRoles(const QByteArray& bytes);

} // namespace LearnedValueCodec

} // namespace gloamer
