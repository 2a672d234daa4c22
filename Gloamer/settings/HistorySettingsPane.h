#pragma once

#include "settings/Confirmation.h"
#include "settings/SettingsPaneView.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QSlider;

namespace gloamer {

// How long history stays, clearing it, the panel's transparency, secrets in full, and the Tags page.
class HistorySettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    explicit HistorySettingsPane(const SettingsPaneContext& context, Clock clock = {}, QWidget* parent = nullptr);

    // A choice of the retention menu: applied at once, or held for the shortening question when it
    // would delete clips.
    void requestRetention(int days);
    // The shortening question answered.
    void confirmPendingRetention();
    void cancelPendingRetention();
    std::optional<int> pendingRetention() const { return m_pendingRetention; }
    void clearHistory();

    // The transparency slider: one stored write per drag.
    void beginOpacityDrag();
    void dragOpacity(double value);
    void endOpacityDrag();
    void setOpacity(double value);
    double shownOpacity() const;
    QSlider* opacitySlider() const { return m_slider; }

    static Confirmation clearConfirmation();
    static Confirmation shortenConfirmation(std::optional<int> days);

protected:
    void build(QVBoxLayout& column) override;

private:
    void applyRetention(int days);

    Clock m_clock;
    std::optional<int> m_pendingRetention;
    std::optional<double> m_opacityDraft;
    QSlider* m_slider = nullptr;
};

} // namespace gloamer
