#include "design/Palette.h"

namespace gloamer::Palette {

QString tagColorHex(qsizetype existingCount)
{
    // A negative count cannot come from a list size; treat it as the first slot rather than index
    // outside the table.
    const auto n = existingCount < 0 ? 0 : std::size_t(existingCount) % tagPalette.size();
    const auto hex = tagPalette[n];
    return QString::fromLatin1(hex.data(), qsizetype(hex.size()));
}

} // namespace gloamer::Palette
