#pragma once

#include "config/app_config.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace morvane {

/// An orientation the platform may allow.
enum class MorvaneDeviceOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

/// "portrait" and "landscape" in any case; anything else is automatic.
MorvaneOrientationMode orientationModeFromString(const QString &text);
/// "MorvaneOrientationMode." followed by the member name ("auto" for automatic).
QString toString(MorvaneOrientationMode mode);
/// The orientations a mode allows, in the order they are handed to the platform.
QList<MorvaneDeviceOrientation> allowedOrientations(MorvaneOrientationMode mode);

/// Which orientations the application allows: the user's stored choice, else the
/// configuration's default. Settled once per run by `init`.
///
/// A desktop window has no orientation to lock, so the request to the platform is only
/// recorded (`lastRequest`); the mode is stored and published all the same.
class MorvaneOrientationManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
public:
    static constexpr auto storageKey = "morvane_screen_orientation_mode";

    /// The process-wide manager, created on first use.
    static MorvaneOrientationManager *instance();

    [[nodiscard]] MorvaneOrientationMode mode() const { return _mode; }
    /// The mode's member name ("auto", "portrait", "landscape").
    [[nodiscard]] QString modeName() const;

    /// Reads the stored mode (falling back to `defaultMode`), publishes it and requests its
    /// orientations from the platform.
    QCoro::Task<void> init(MorvaneOrientationMode defaultMode);

    /// The orientations last requested from the platform (empty before `init`).
    [[nodiscard]] const QList<MorvaneDeviceOrientation> &lastRequest() const
    {
        return _lastRequest;
    }

    /// Tests only: the state of a new process.
    void resetForTesting();

Q_SIGNALS:
    void modeChanged();

private:
    MorvaneOrientationManager() = default;
    QCoro::Task<void> applySystemOrientation(MorvaneOrientationMode mode);

    MorvaneOrientationMode _mode = MorvaneOrientationMode::automatic;
    QList<MorvaneDeviceOrientation> _lastRequest;
};

} // namespace morvane
