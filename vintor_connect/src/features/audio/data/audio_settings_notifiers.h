#pragma once

#include "features/audio/domain/audio_profile.h"
#include "features/settings/settings.h"
#include "sip_types.h"
#include "storage/stored_setting.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The audio profiles and their assignment to lines, centrals and the whole program, stored
/// under "vintor_audio". Starts loading when created; the stored settings are taken while no
/// profile exists yet (an assignment made before lies over the stored ones). When profiles
/// were created before the load finished, the stored ones are not taken but are written back
/// beside them, so that nothing stored is lost.
class AudioSettingsNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_audio");

    explicit AudioSettingsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const AudioSettings &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Assigns the profile at the level (`key`: the central or line id); none inherits again.
    /// At the global level "auto" stores no value; at the others it is stored as it is, so a
    /// line or central can use the automatic profile against an inherited one.
    QCoro::Task<void> assign(CascadeLevel level, std::optional<QString> key,
                             std::optional<QString> profileId);
    /// The line or central inherits again (its line or central was deleted).
    QCoro::Task<void> forget(CascadeLevel level, std::optional<QString> key);
    /// Replaces the profile with that id in place, or appends it; "auto" is ignored.
    QCoro::Task<void> saveProfile(AudioProfile profile);
    /// Removes the profile and every assignment of it, which then inherit.
    QCoro::Task<void> deleteProfile(QString id);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<AudioSettings> _setting;
};

/// The ringtones of lines, centrals and the whole program: a cascade of ringtone values
/// ("builtin:" and a file name, or a file path), stored under "vintor_ringtones".
class RingtoneSettingsNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_ringtones");

    explicit RingtoneSettingsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const Cascade<QString> &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Sets the level's ringtone; none, or the empty text, inherits again.
    QCoro::Task<void> assign(CascadeLevel level, std::optional<QString> key,
                             std::optional<QString> ringtone);
    QCoro::Task<void> forget(CascadeLevel level, std::optional<QString> key);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<Cascade<QString>> _setting;
};

/// The engine's jitter buffer and echo cancellation, stored under "vintor_call_audio".
class CallAudioSettingsNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_call_audio");

    explicit CallAudioSettingsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const CallAudioSettings &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Takes one of the offered lengths (`jitterBufferChoices`) and answers true; any other
    /// length changes nothing and answers false.
    QCoro::Task<bool> setJitterBuffer(int milliseconds);
    QCoro::Task<void> setEchoCancellation(bool enabled);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<CallAudioSettings> _setting;
};

/// Whether the dial pad plays key tones, stored as {"enabled": …} under "vintor_key_tone".
class KeyToneNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_key_tone");

    explicit KeyToneNotifier(QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    QCoro::Task<void> set(bool enabled);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<bool> _setting;
};

} // namespace vintor
