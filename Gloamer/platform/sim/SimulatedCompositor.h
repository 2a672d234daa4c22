#pragma once

#include <QHash>
#include <QRegion>

#include <optional>

#include "platform/Compositor.h"

namespace gloamer {

// A compositing manager that tests start and stop; input shapes are recorded per window.
class SimulatedCompositor final : public Compositor {
    Q_OBJECT
public:
    explicit SimulatedCompositor(bool compositing = false) : m_compositing(compositing) { }

    bool isCompositing() const override { return m_compositing; }
    void setInputShape(QWidget& window, const QRegion& region) override { m_inputShapes.insert(&window, region); }

    void setCompositing(bool compositing)
    {
        if (compositing == m_compositing)
            return;
        m_compositing = compositing;
        emit compositingChanged(compositing);
    }
    // The last input shape given to `window`; nullopt when none was.
    std::optional<QRegion> inputShape(const QWidget& window) const
    {
        const auto found = m_inputShapes.constFind(&window);
        return found == m_inputShapes.constEnd() ? std::nullopt : std::optional<QRegion>(*found);
    }

private:
    bool m_compositing;
    QHash<const QWidget*, QRegion> m_inputShapes;
};

} // namespace gloamer
