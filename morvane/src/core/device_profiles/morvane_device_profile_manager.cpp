/*
 * Keeps the profile mode, the manual choice and two maps of layout settings in one state, and
 * answers from it which profile and which settings apply to a window. Changes are prepared on a
 * copy and normally put in place by setState, which signals observers; a failed load and
 * resetForTesting assign the state directly and stay silent. The free query functions at the end
 * go through the shared manager, and some add limits on the window size in automatic mode.
 */
#include "morvane_device_profile_manager.h"

#include "core/screen/morvane_screen.h"
#include "storage/morvane_storage.h"

#include <QDebug>

#include <algorithm>
#include <initializer_list>

namespace morvane {

// The manager is never deleted, so the pointer stays valid even while static objects are destroyed
// at exit.
MorvaneDeviceProfileManager *MorvaneDeviceProfileManager::shared()
{
    static MorvaneDeviceProfileManager *manager = new MorvaneDeviceProfileManager;
    return manager;
}

QString MorvaneDeviceProfileManager::manualProfileName() const
{
    return _state.manualProfile ? memberName(*_state.manualProfile) : QString();
}

// Assigns before signalling so that slots reading the manager see the new state. It signals even
// if nothing differs.
void MorvaneDeviceProfileManager::setState(MorvaneDeviceProfileState state)
{
    _state = std::move(state);
    Q_EMIT stateChanged();
}

void MorvaneDeviceProfileManager::registerBaseDefaults(const MorvaneProfileConfigs &configs)
{
    MorvaneDeviceProfileState next = _state;
    for (const auto &[profile, config] : configs)
        next.baseDefaults[profile] = config;
    setState(std::move(next));
}

QCoro::Task<void> MorvaneDeviceProfileManager::loadFromStorage()
{
    MorvaneDeviceProfileState next = _state;
    try {
        auto modeRead = MorvaneStorage::get<QString>(QString::fromLatin1(modeKey));
        const std::optional<QString> mode = co_await modeRead;
        if (mode) {
            // Any stored text other than "manual" means automatic; with nothing stored the current
            // mode stays.
            next.mode = *mode == QLatin1String("manual") ? MorvaneDeviceProfileMode::manual
                                                         : MorvaneDeviceProfileMode::automatic;
        }
        auto manualRead = MorvaneStorage::get<QString>(QString::fromLatin1(manualKey));
        const std::optional<QString> manual = co_await manualRead;
        // A stored name that gives no profile clears an earlier manual choice.
        if (manual)
            next.manualProfile = deviceProfileFromName(*manual);
        auto configsRead = MorvaneStorage::get<MorvaneJson>(QString::fromLatin1(configsKey));
        const std::optional<MorvaneJson> configs = co_await configsRead;
        if (configs && configs->is_object()) {
            // A stored object replaces the overrides as a whole, so profiles it does not list lose
            // theirs. If an entry throws further on, the entries read before it are kept by the
            // handler below.
            next.userOverrides.clear();
            for (const auto &[name, tokens] : configs->items()) {
                const auto profile = deviceProfileFromName(QString::fromStdString(name));
                if (!profile || !tokens.is_object())
                    continue;
                // The general settings are the fallback for each stored entry, whichever profile
                // it belongs to; base defaults are not mixed in.
                next.userOverrides[*profile] = MorvaneDeviceProfileConfig::fromJson(
                    tokens, MorvaneDeviceProfileConfig::general());
            }
        }
    } catch (const std::exception &error) {
        // What was read so far stays; observers are not told of a half-finished load.
        _state = std::move(next);
        qDebug().noquote() << "[Morvane] device profile choices not loaded:" << error.what();
        co_return;
    }
    setState(std::move(next));
}

MorvaneDeviceProfileConfig
MorvaneDeviceProfileManager::getConfig(MorvaneDeviceProfile profile) const
{
    // The first map that has the profile supplies the entire config; an override is not merged
    // with the base default field by field.
    if (const auto it = _state.userOverrides.find(profile); it != _state.userOverrides.end())
        return it->second;
    if (const auto it = _state.baseDefaults.find(profile); it != _state.baseDefaults.end())
        return it->second;
    return MorvaneDeviceProfileConfig::builtIn(profile);
}

MorvaneDeviceProfile
MorvaneDeviceProfileManager::resolveActiveProfile(const MorvaneScreenMetrics &metrics)
{
    // Manual mode without a chosen profile falls through to the window's classification. With one,
    // the metrics are ignored and MorvaneScreen is not updated.
    if (isManualMode() && _state.manualProfile)
        return *_state.manualProfile;
    return MorvaneScreen::instance()->updateFromMetrics(metrics).deviceProfile();
}

MorvaneDeviceProfileConfig
MorvaneDeviceProfileManager::resolveActiveConfig(const MorvaneScreenMetrics &metrics)
{
    return getConfig(resolveActiveProfile(metrics));
}

void MorvaneDeviceProfileManager::resetForTesting()
{
    _state = {};
}

namespace MorvaneScreenQueries {

namespace {

using P = MorvaneDeviceProfile;

bool isOneOf(P profile, std::initializer_list<P> profiles)
{
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

bool isPhoneProfile(P profile)
{
    return isOneOf(profile, {P::phoneLowResPortrait, P::phoneLowResLandscape,
                             P::phoneHighResPortrait, P::phoneHighResLandscape});
}

MorvaneDeviceProfileManager *manager()
{
    return MorvaneDeviceProfileManager::shared();
}

} // namespace

MorvaneDeviceProfile deviceProfile(const MorvaneScreenMetrics &metrics)
{
    return manager()->resolveActiveProfile(metrics);
}

MorvaneDeviceProfileConfig deviceConfig(const MorvaneScreenMetrics &metrics)
{
    return manager()->resolveActiveConfig(metrics);
}

bool isCompact(const MorvaneScreenMetrics &metrics)
{
    // A chosen manual profile decides alone, whatever the width: with desktopLandscape chosen, a
    // 500 wide window is not compact. In automatic mode the same window is, because any width
    // under 600 counts even if the window class says otherwise.
    if (manager()->isManualMode())
        return isPhoneProfile(deviceProfile(metrics));
    return MorvaneScreen::instance()->updateFromMetrics(metrics).windowClass ==
               MorvaneWindowClass::compact ||
           metrics.size.width() < 600;
}

bool isPhone(const MorvaneScreenMetrics &metrics)
{
    return isPhoneProfile(deviceProfile(metrics));
}

bool isTablet(const MorvaneScreenMetrics &metrics)
{
    return isOneOf(deviceProfile(metrics), {P::tabletPortrait, P::tabletLandscape});
}

bool isTabletPortrait(const MorvaneScreenMetrics &metrics)
{
    return deviceProfile(metrics) == P::tabletPortrait;
}

bool isDesktop(const MorvaneScreenMetrics &metrics)
{
    return isOneOf(deviceProfile(metrics),
                   {P::desktopPortrait, P::desktopLandscape, P::largeDesktopLandscape});
}

bool isDesktopPortrait(const MorvaneScreenMetrics &metrics)
{
    return deviceProfile(metrics) == P::desktopPortrait;
}

bool isLargeDesktopLandscape(const MorvaneScreenMetrics &metrics)
{
    return deviceProfile(metrics) == P::largeDesktopLandscape;
}

bool allowPinning(const MorvaneScreenMetrics &metrics)
{
    const bool allowed = deviceConfig(metrics).allowPinning;
    // In manual mode the config's answer stands at any window size. In automatic mode the window
    // must also be large enough: 600 by 450 passes, while 800 by 400 is refused for its height.
    if (manager()->isManualMode())
        return allowed;
    return allowed && metrics.size.width() >= 600 && metrics.size.height() >= 450;
}

} // namespace MorvaneScreenQueries

} // namespace morvane
