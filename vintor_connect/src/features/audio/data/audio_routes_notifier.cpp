/*
 * Combines the audio settings, the ringtones and the accounts into one route per line, keyed by
 * line id. A change in any of the three runs the same recomputation, which rebuilds the whole map
 * from the current states and compares it with the kept one.
 */
#include "features/audio/data/audio_routes_notifier.h"

#include "features/account/account.h"

#include "vintor_namespace.h"

namespace vintor {

AudioRoutesNotifier::AudioRoutesNotifier(AudioSettingsNotifier &settings,
                                         RingtoneSettingsNotifier &ringtones,
                                         AccountsNotifier &accounts, QObject *parent)
    : QObject(parent), _settings(&settings), _ringtones(&ringtones), _accounts(&accounts)
{
    QObject::connect(&settings, &AudioSettingsNotifier::stateChanged, this,
                     &AudioRoutesNotifier::_recompute);
    QObject::connect(&ringtones, &RingtoneSettingsNotifier::stateChanged, this,
                     &AudioRoutesNotifier::_recompute);
    QObject::connect(&accounts, &AccountsNotifier::stateChanged, this,
                     &AudioRoutesNotifier::_recompute);
    // The first routes are computed without a signal, so a new listener has to read `state()` once
    // itself.
    _routes = audioRoutes(settings.state(), ringtones.state(), lines());
}

QList<AudioLine> AudioRoutesNotifier::lines() const
{
    QList<AudioLine> result;
    if (!_accounts)
        return result;
    for (const SipAccountModel &line : _accounts->state())
        result.append(AudioLine{line.id(), line.centralId()});
    return result;
}

Resolved<AudioProfile> AudioRoutesNotifier::profileOf(const QString &lineId) const
{
    if (!_settings)
        return {AudioProfile::automatic(), std::nullopt};
    std::optional<QString> centralId;
    if (_accounts) {
        if (const auto line = _accounts->byId(lineId))
            centralId = line->centralId();
    }
    return _settings->state().forLine(lineId, centralId);
}

void AudioRoutesNotifier::_recompute()
{
    if (!_settings || !_ringtones)
        return;
    QMap<QString, AudioRoute> routes =
        audioRoutes(_settings->state(), _ringtones->state(), lines());
    // Sent before the comparison because a profile can change without altering a route. During
    // this signal `profileOf` already answers from the new settings, while `state()` still returns
    // the old routes.
    Q_EMIT profilesChanged();
    if (routes == _routes)
        return;
    // Stored before the signal, so that slots calling `state()` get the new map.
    _routes = std::move(routes);
    Q_EMIT stateChanged();
}

} // namespace vintor
