#pragma once

#include <QString>

// Helpers shared by the test folders.
namespace gloamer::test {

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(GLOAMER_FIXTURES_DIR "/") + name;
}

} // namespace gloamer::test
