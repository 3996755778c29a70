#pragma once

#include "morvane_screen_info.h"

#include <QObject>

#include <optional>

namespace morvane {

/// The latest classification and its fantasy device, process-wide. Every update replaces the
/// info (an info never equals another, so it always signals); the fantasy device signals only
/// when it changes.
class MorvaneScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
    Q_PROPERTY(int fantasyDevice READ fantasyDeviceIndex NOTIFY fantasyDeviceChanged)
public:
    /// Created on first use; lives for the process.
    static MorvaneScreen *instance();

    [[nodiscard]] const std::optional<MorvaneScreenInfo> &info() const { return _info; }
    [[nodiscard]] bool hasInfo() const { return _info.has_value(); }
    [[nodiscard]] MorvaneDeviceFantasy fantasyDevice() const { return _fantasyDevice; }

    /// Classifies `metrics`, publishes the result and returns it.
    MorvaneScreenInfo updateFromMetrics(const MorvaneScreenMetrics &metrics);

    /// Tests only: no info, `pocketHandheld`.
    void resetForTesting();

Q_SIGNALS:
    void infoChanged();
    void fantasyDeviceChanged();

private:
    MorvaneScreen() = default;
    [[nodiscard]] int fantasyDeviceIndex() const { return static_cast<int>(_fantasyDevice); }

    std::optional<MorvaneScreenInfo> _info;
    MorvaneDeviceFantasy _fantasyDevice = MorvaneDeviceFantasy::pocketHandheld;
};

} // namespace morvane
