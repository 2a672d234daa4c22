#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace gloamer {

// A named, coloured label; clips refer to it by id.
struct Tag {
    QUuid id;
    QString name;
    QString colorHex; // six hex digits, no "#"

    bool operator==(const Tag&) const = default;
};

// Over all three fields: two tags with one id but different names are different values.
inline size_t qHash(const Tag& tag, size_t seed = 0) noexcept
{
    return qHashMulti(seed, tag.id, tag.name, tag.colorHex);
}

} // namespace gloamer
