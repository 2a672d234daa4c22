#include "platform/Appearance.h"

namespace gloamer {

Appearance::Appearance(QObject* parent) : QObject(parent) { }

Appearance::~Appearance() = default;

} // namespace gloamer
