#pragma once

#include "platform/DesktopServices.h"

#include <QStringList>

namespace gloamer {

class SimulatedDesktopServices final : public DesktopServices {
public:
    void revealFile(const QString& path) override { revealed << path; }
    QStringList revealed;
};

} // namespace gloamer
