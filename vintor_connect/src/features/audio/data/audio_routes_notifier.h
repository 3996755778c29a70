#pragma once

#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/domain/audio_choices.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;

/// What the lines' audio choices resolve to: each configured line's profile, and the route the
/// SIP engine gets for it. Recomputed whenever the lines, the profiles or the ringtones change;
/// `stateChanged` only when the routes differ, `profilesChanged` on every recomputation.
class AudioRoutesNotifier : public QObject
{
    Q_OBJECT
public:
    /// The three sources must outlive the holder.
    AudioRoutesNotifier(AudioSettingsNotifier &settings, RingtoneSettingsNotifier &ringtones,
                        AccountsNotifier &accounts, QObject *parent = nullptr);

    /// The route of every line that has one.
    [[nodiscard]] const QMap<QString, AudioRoute> &state() const { return _routes; }
    /// The profile the line uses and where its assignment came from. A line that is not among
    /// the configured lines resolves without a central.
    [[nodiscard]] Resolved<AudioProfile> profileOf(const QString &lineId) const;
    /// The configured lines with their centrals, in the lines' order.
    [[nodiscard]] QList<AudioLine> lines() const;

Q_SIGNALS:
    void stateChanged();
    void profilesChanged();

private:
    void _recompute();

    QPointer<AudioSettingsNotifier> _settings;
    QPointer<RingtoneSettingsNotifier> _ringtones;
    QPointer<AccountsNotifier> _accounts;
    QMap<QString, AudioRoute> _routes;
};

} // namespace vintor
