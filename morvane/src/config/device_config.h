#pragma once

#include "config_json.h"
#include "interface_config.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace morvane {

/// The nine device profiles, in index order; member names are the JSON and stored names.
enum class MorvaneDeviceProfile {
    phoneLowResPortrait,
    phoneLowResLandscape,
    phoneHighResPortrait,
    phoneHighResLandscape,
    tabletPortrait,
    tabletLandscape,
    desktopPortrait,
    desktopLandscape,
    largeDesktopLandscape
};

inline constexpr std::array<MorvaneDeviceProfile, 9> allDeviceProfiles = {
    MorvaneDeviceProfile::phoneLowResPortrait,  MorvaneDeviceProfile::phoneLowResLandscape,
    MorvaneDeviceProfile::phoneHighResPortrait, MorvaneDeviceProfile::phoneHighResLandscape,
    MorvaneDeviceProfile::tabletPortrait,       MorvaneDeviceProfile::tabletLandscape,
    MorvaneDeviceProfile::desktopPortrait,      MorvaneDeviceProfile::desktopLandscape,
    MorvaneDeviceProfile::largeDesktopLandscape};

QString memberName(MorvaneDeviceProfile profile);
/// The profile whose member name is exactly `name`.
std::optional<MorvaneDeviceProfile> deviceProfileFromName(const QString &name);

/// The layout tokens of one device profile.
struct MorvaneDeviceProfileConfig
{
    bool allowOrientationChange = true;
    bool allowPinning = true;
    /// None: no limit.
    std::optional<int> maxVisibleFooterItems;
    /// None: no limit.
    std::optional<int> maxVisibleHeaderIcons;
    bool centerFooterItems = false;
    double spacingFactor = 1.0;
    double fontScale = 1.0;
    double iconScale = 1.0;
    double buttonHeight = 48;
    double sideBarWidth = 64;
    MorvaneSideBarPosition sideBarPosition = MorvaneSideBarPosition::left;
    MorvaneSideBarAlignment sideBarAlignment = MorvaneSideBarAlignment::center;
    int recommendedGridColumns = 1;
    bool preferDockedSideBar = false;
    bool compactHeader = false;
    std::optional<double> footerHeight;
    double paneGap = 0;
    MorvaneJson customProperties = MorvaneJson::object();

    /// The built-in set of `profile`.
    static MorvaneDeviceProfileConfig builtIn(MorvaneDeviceProfile profile);
    /// The general set, for definitions that name no profile.
    static MorvaneDeviceProfileConfig general() { return {}; }

    /// Each present key overrides `fallback`; see the token rules of the configuration.
    static MorvaneDeviceProfileConfig fromJson(const MorvaneJson &json,
                                               const MorvaneDeviceProfileConfig &fallback);
    static MorvaneDeviceProfileConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneDeviceProfileConfig &,
                           const MorvaneDeviceProfileConfig &) = default;
};

using MorvaneProfileConfigs = std::map<MorvaneDeviceProfile, MorvaneDeviceProfileConfig>;

/// Bounds a screen must meet (inclusive; none = no bound) and its orientation.
struct MorvaneDeviceMatchRule
{
    std::optional<double> minInches;
    std::optional<double> maxInches;
    std::optional<double> minShortestSide;
    std::optional<double> maxShortestSide;
    std::optional<double> minDpr;
    std::optional<double> maxDpr;
    /// "any", "portrait" or "landscape"; other texts impose nothing.
    std::optional<QString> orientation;

    [[nodiscard]] bool matches(bool portrait, double inches, double dpr, double shortestSide) const;

    static MorvaneDeviceMatchRule fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneDeviceMatchRule &,
                           const MorvaneDeviceMatchRule &) = default;
};

/// A device class of the `devices` section.
struct MorvaneDeviceDefinition
{
    QString name = QStringLiteral("custom");
    QString label = QStringLiteral("custom");
    bool enabled = true;
    MorvaneDeviceMatchRule match;
    MorvaneDeviceProfileConfig tokens;
    /// Configuration fragments for this device class.
    MorvaneJson overrides = MorvaneJson::object();

    static MorvaneDeviceDefinition fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const MorvaneDeviceDefinition &,
                           const MorvaneDeviceDefinition &) = default;
};

/// What the `devices` section yields: definitions (list form) and per-profile tokens.
struct MorvaneDevicesSection
{
    std::vector<MorvaneDeviceDefinition> devices;
    MorvaneProfileConfigs profileConfigs;

    /// `json` is the section's value (may be null); `fallbackConfigs` gives each profile's base
    /// before the built-in set.
    static MorvaneDevicesSection fromJson(const MorvaneJson *json,
                                          const MorvaneProfileConfigs &fallbackConfigs);
};

/// The first enabled definition whose rule matches, else the first definition, else nothing.
const MorvaneDeviceDefinition *matchDevice(const std::vector<MorvaneDeviceDefinition> &devices,
                                           bool portrait, double dpr, double inches,
                                           double shortestSide);

} // namespace morvane
