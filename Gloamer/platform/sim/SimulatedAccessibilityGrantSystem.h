#pragma once

#include "platform/AccessibilityGrantSystem.h"

#include <QStringList>

#include <vector>

namespace gloamer {

// A grant system the test scripts: where the program lies, how the reset, the request, the settings
// page and the move answer, and what the desktop's settings application does. Resets, requests and
// moves wait until the test finishes them, so it can act while they run.
class SimulatedAccessibilityGrantSystem final : public AccessibilityGrantSystem {
public:
    AppLocation location() override
    {
        ++m_locationReads;
        return m_location;
    }
    void resetEntry(std::function<void(int)> done) override
    {
        m_calls.append(QStringLiteral("resetEntry"));
        m_resets.push_back(std::move(done));
    }
    void prompt(std::function<void(bool)> done) override
    {
        m_calls.append(QStringLiteral("prompt"));
        m_prompts.push_back(std::move(done));
    }
    bool openPane() override
    {
        m_calls.append(QStringLiteral("openPane"));
        return m_openPaneAnswer;
    }
    void moveToApplications(std::function<void(MoveOutcome)> done) override
    {
        m_calls.append(QStringLiteral("moveToApplications"));
        m_moves.push_back(std::move(done));
    }
    void relaunch(const QString& at, const std::optional<QString>& ejecting) override
    {
        m_calls.append(QStringLiteral("relaunch"));
        m_relaunchedAt = at;
        m_relaunchEjecting = ejecting;
    }
    bool settingsIsRunning() override { return m_running; }
    bool settingsIsFrontmost() override { return m_running && m_frontmost; }
    std::optional<QRectF> settingsWindowFrame() override { return m_running && m_frontmost ? m_frame : std::nullopt; }
    std::vector<QRectF> screenVisibleFrames() override { return m_visibleFrames; }

    // The script.
    void setLocation(AppLocation location) { m_location = std::move(location); }
    void setOpenPaneAnswer(bool opened) { m_openPaneAnswer = opened; }
    void setSettings(bool running, bool frontmost, std::optional<QRectF> frame)
    {
        m_running = running;
        m_frontmost = frontmost;
        m_frame = frame;
    }
    void setVisibleFrames(std::vector<QRectF> frames) { m_visibleFrames = std::move(frames); }

    // Finishes the oldest pending operation of its kind; false when none is pending.
    bool finishReset(int status) { return finish(m_resets, status); }
    bool finishPrompt(bool accepted) { return finish(m_prompts, accepted); }
    bool finishMove(const MoveOutcome& outcome) { return finish(m_moves, outcome); }
    int pendingResets() const { return int(m_resets.size()); }
    int pendingPrompts() const { return int(m_prompts.size()); }
    int pendingMoves() const { return int(m_moves.size()); }

    // Every operation asked for, in order ("resetEntry", "prompt", "openPane", ...).
    const QStringList& calls() const { return m_calls; }
    int locationReads() const { return m_locationReads; }
    const std::optional<QString>& relaunchedAt() const { return m_relaunchedAt; }
    const std::optional<QString>& relaunchEjecting() const { return m_relaunchEjecting; }

private:
    template <class Done, class Value> static bool finish(std::vector<Done>& pending, const Value& value)
    {
        if (pending.empty())
            return false;
        Done done = std::move(pending.front());
        pending.erase(pending.begin());
        if (done)
            done(value);
        return true;
    }

    AppLocation m_location{AppLocation::Kind::installed, std::nullopt};
    bool m_openPaneAnswer = true;
    bool m_running = false;
    bool m_frontmost = false;
    std::optional<QRectF> m_frame;
    std::vector<QRectF> m_visibleFrames{QRectF(0, 0, 1440, 875)};
    std::vector<std::function<void(int)>> m_resets;
    std::vector<std::function<void(bool)>> m_prompts;
    std::vector<std::function<void(MoveOutcome)>> m_moves;
    QStringList m_calls;
    int m_locationReads = 0;
    std::optional<QString> m_relaunchedAt;
    std::optional<QString> m_relaunchEjecting;
};

} // namespace gloamer
