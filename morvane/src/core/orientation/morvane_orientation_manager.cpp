/*
 * Settles the orientation mode from a stored text or a default, publishes it and records the
 * orientations it allows. `init` awaits the storage read first, then sets the mode and signals a
 * change, and last hands the mode to `applySystemOrientation`, which fills the last request.
 */
#include "core/orientation/morvane_orientation_manager.h"

#include "storage/morvane_storage.h"

#include <optional>

namespace morvane {

MorvaneOrientationMode orientationModeFromString(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("portrait"))
        return MorvaneOrientationMode::portrait;
    if (lower == QLatin1String("landscape"))
        return MorvaneOrientationMode::landscape;
    return MorvaneOrientationMode::automatic;
}

QString toString(MorvaneOrientationMode mode)
{
    return QStringLiteral("MorvaneOrientationMode.") + memberName(mode);
}

QList<MorvaneDeviceOrientation> allowedOrientations(MorvaneOrientationMode mode)
{
    using O = MorvaneDeviceOrientation;
    switch (mode) {
    case MorvaneOrientationMode::portrait:
        return {O::portraitUp, O::portraitDown};
    case MorvaneOrientationMode::landscape:
        return {O::landscapeLeft, O::landscapeRight};
    case MorvaneOrientationMode::automatic:
        // Leaves the switch for the shared return below, which allows all four orientations.
        break;
    }
    return {O::portraitUp, O::portraitDown, O::landscapeLeft, O::landscapeRight};
}

MorvaneOrientationManager *MorvaneOrientationManager::instance()
{
    static MorvaneOrientationManager *manager = new MorvaneOrientationManager;
    return manager;
}

QString MorvaneOrientationManager::modeName() const
{
    return memberName(_mode);
}

QCoro::Task<void> MorvaneOrientationManager::init(MorvaneOrientationMode defaultMode)
{
    MorvaneOrientationMode mode = defaultMode;
    try {
        // The task is a named local, as is the one below, because GCC 12 destroys temporaries
        // inside a co_await expression twice.
        auto read = MorvaneStorage::get<QString>(QString::fromLatin1(storageKey));
        const std::optional<QString> stored = co_await read;
        // A stored text that names neither portrait nor landscape gives automatic, not
        // `defaultMode`; the default stands only when nothing is stored or the read throws.
        if (stored)
            mode = orientationModeFromString(*stored);
    } catch (const std::exception &) {
        // An unreadable choice is no choice: the configuration's default applies.
        mode = defaultMode;
    }
    // The mode starts as automatic, so a first `init` that settles on automatic emits nothing, yet
    // still makes the request below.
    if (mode != _mode) {
        _mode = mode;
        Q_EMIT modeChanged();
    }
    auto applying = applySystemOrientation(_mode);
    co_await applying;
}

QCoro::Task<void> MorvaneOrientationManager::applySystemOrientation(MorvaneOrientationMode mode)
{
    _lastRequest = allowedOrientations(mode);
    co_return;
}

void MorvaneOrientationManager::resetForTesting()
{
    _mode = MorvaneOrientationMode::automatic;
    _lastRequest.clear();
}

} // namespace morvane
