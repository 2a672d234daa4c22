#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

namespace gloamer {

// One element of another application's accessibility tree, named the way the accessibility bus names
// it: the application's bus name and the element's object path. A plain value, so it outlives any
// connection and compares without asking anyone; a node whose application has gone simply answers
// nothing.
struct FieldNode {
    QString busName;
    QString path;

    bool isNull() const { return busName.isEmpty(); }
    bool operator==(const FieldNode&) const = default;
};

inline size_t qHash(const FieldNode& node, size_t seed = 0)
{
    return qHashMulti(seed, node.busName, node.path);
}

} // namespace gloamer

Q_DECLARE_METATYPE(gloamer::FieldNode)
