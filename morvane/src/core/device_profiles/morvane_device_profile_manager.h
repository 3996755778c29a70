#pragma once

#include "config/app_config.h"
#include "config/device_config.h"
#include "core/screen/morvane_screen_metrics.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace morvane {

/// The manager's whole state, replaced on each change.
struct MorvaneDeviceProfileState
{
    MorvaneDeviceProfileMode mode = MorvaneDeviceProfileMode::automatic;
    std::optional<MorvaneDeviceProfile> manualProfile;
    /// From the configuration.
    MorvaneProfileConfigs baseDefaults;
    /// From the user's stored choices.
    MorvaneProfileConfigs userOverrides;

    friend bool operator==(const MorvaneDeviceProfileState &,
                           const MorvaneDeviceProfileState &) = default;
};

/// Which device profile is active and which layout tokens apply to it.
class MorvaneDeviceProfileManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool manualMode READ isManualMode NOTIFY stateChanged)
    Q_PROPERTY(QString manualProfile READ manualProfileName NOTIFY stateChanged)
public:
    static constexpr auto modeKey = "morvane_device_profile_mode";
    static constexpr auto manualKey = "morvane_device_profile_manual";
    static constexpr auto configsKey = "morvane_device_profile_configs";

    /// The process-wide manager, created on first use.
    static MorvaneDeviceProfileManager *shared();

    [[nodiscard]] const MorvaneDeviceProfileState &state() const { return _state; }
    [[nodiscard]] bool isManualMode() const
    {
        return _state.mode == MorvaneDeviceProfileMode::manual;
    }
    [[nodiscard]] QString manualProfileName() const;

    /// Adds `configs` to the base defaults (replacing the same profiles) and signals.
    void registerBaseDefaults(const MorvaneProfileConfigs &configs);

    /// Loads the stored mode, manual profile and token overrides and signals. A failure on
    /// the way keeps what was applied and signals nothing.
    QCoro::Task<void> loadFromStorage();

    /// The user override, else the base default, else the built-in set.
    [[nodiscard]] MorvaneDeviceProfileConfig getConfig(MorvaneDeviceProfile profile) const;

    /// The manual profile in manual mode when one is set; else the classification of the
    /// window (published on `MorvaneScreen`).
    MorvaneDeviceProfile resolveActiveProfile(const MorvaneScreenMetrics &metrics);
    MorvaneDeviceProfileConfig resolveActiveConfig(const MorvaneScreenMetrics &metrics);

    /// Tests only: the state of a new process.
    void resetForTesting();

Q_SIGNALS:
    void stateChanged();

private:
    MorvaneDeviceProfileManager() = default;
    void setState(MorvaneDeviceProfileState state);

    MorvaneDeviceProfileState _state;
};

/// The queries layout code asks about a window, each computed afresh through the shared
/// manager.
namespace MorvaneScreenQueries {
MorvaneDeviceProfile deviceProfile(const MorvaneScreenMetrics &metrics);
MorvaneDeviceProfileConfig deviceConfig(const MorvaneScreenMetrics &metrics);
bool isCompact(const MorvaneScreenMetrics &metrics);
bool isPhone(const MorvaneScreenMetrics &metrics);
bool isTablet(const MorvaneScreenMetrics &metrics);
bool isTabletPortrait(const MorvaneScreenMetrics &metrics);
bool isDesktop(const MorvaneScreenMetrics &metrics);
bool isDesktopPortrait(const MorvaneScreenMetrics &metrics);
bool isLargeDesktopLandscape(const MorvaneScreenMetrics &metrics);
bool allowPinning(const MorvaneScreenMetrics &metrics);
} // namespace MorvaneScreenQueries

} // namespace morvane
