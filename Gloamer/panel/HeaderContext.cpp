#include "panel/HeaderContext.h"

#include "panel/ClipCardFace.h"

namespace gloamer {

QFont HeaderContext::ui(double size, FontWeight weight) const
{
    return ClipCardFace::uiFont(fonts, size, weight, false);
}

} // namespace gloamer
