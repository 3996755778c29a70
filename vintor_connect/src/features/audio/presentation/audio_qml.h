#pragma once

#include "features/audio/data/audio_routes_notifier.h"
#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/data/audio_source_notifiers.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

// Levels reach these faces as the texts "line", "central" and "global"; the key is the line's
// or the central's id (unused for "global"). Anything else is ignored.

/// The audio profiles, their assignment and what each line resolves to.
class AudioSettingsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AudioSettings)
    QML_SINGLETON
    /// The automatic profile first, then the user's (rows: `AudioProfile`).
    Q_PROPERTY(vintor::SnapshotListModel *profiles READ profiles CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
public:
    AudioSettingsQml(AudioSettingsNotifier *settings, AudioRoutesNotifier *routes,
                     QObject *parent = nullptr);
    static AudioSettingsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *profiles() { return &_profiles; }
    [[nodiscard]] bool loaded() const;

    /// The profile (an `AudioProfile`; the automatic one for an unknown id).
    Q_INVOKABLE QVariant profile(const QString &id) const;
    /// The profile id set at exactly that level, or empty.
    Q_INVOKABLE QString own(const QString &level, const QString &key) const;
    /// What the level inherits: {profile, level ("" for none), levelText ("de la central"…)}.
    Q_INVOKABLE QVariantMap inherited(const QString &level, const QString &centralId) const;
    /// The line's profile: {profile, level, levelText}.
    Q_INVOKABLE QVariantMap ofLine(const QString &lineId) const;
    /// Assigns a profile id at the level; an empty id inherits again.
    Q_INVOKABLE void assign(const QString &level, const QString &key, const QString &profileId);
    /// Saves a profile from the editor: an empty id makes a new one. Devices are
    /// {id, name} maps or nothing. The name is trimmed; answers the profile's id, or empty
    /// (and saves nothing) when the name is empty.
    Q_INVOKABLE QString saveProfile(const QString &id, const QString &name, const QVariant &input,
                                    const QVariant &output, const QVariant &ringer);
    Q_INVOKABLE void deleteProfile(const QString &id);

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();

    QPointer<AudioSettingsNotifier> _settings;
    QPointer<AudioRoutesNotifier> _routes;
    GadgetListModel<AudioProfile> _profiles;
};

/// The ringtone cascade, the ringtones on offer and their labels.
class RingtonesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Ringtones)
    QML_SINGLETON
    /// "builtin:" values of the installed built-in ringtones, asked of the engine on first read.
    Q_PROPERTY(QStringList builtIn READ builtIn NOTIFY builtInChanged)
    /// Paths of the imported ringtones.
    Q_PROPERTY(QStringList custom READ custom NOTIFY customChanged)
    Q_PROPERTY(QString defaultRingtone READ defaultRingtoneValue CONSTANT)
public:
    RingtonesQml(RingtoneSettingsNotifier *ringtones, BuiltInRingtonesNotifier *builtIns,
                 CustomRingtonesNotifier *custom, QObject *parent = nullptr);
    static RingtonesQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] QStringList builtIn();
    [[nodiscard]] QStringList custom() const;
    [[nodiscard]] QString defaultRingtoneValue() const;

    Q_INVOKABLE QString own(const QString &level, const QString &key) const;
    /// The line's ringtone: {value ("" for none), level, levelText}.
    Q_INVOKABLE QVariantMap resolve(const QString &centralId, const QString &lineId) const;
    /// What the level inherits: {value, level, levelText}.
    Q_INVOKABLE QVariantMap inherited(const QString &level, const QString &centralId) const;
    /// Sets a ringtone value at the level; an empty value inherits again.
    Q_INVOKABLE void assign(const QString &level, const QString &key, const QString &value);
    Q_INVOKABLE QString label(const QString &value) const;
    /// Lists the ringtones folder again (after an import).
    Q_INVOKABLE void refreshCustom();

Q_SIGNALS:
    void stateChanged();
    void builtInChanged();
    void customChanged();

private:
    QPointer<RingtoneSettingsNotifier> _ringtones;
    QPointer<BuiltInRingtonesNotifier> _builtIns;
    QPointer<CustomRingtonesNotifier> _custom;
};

/// The engine's sound devices, and whether a chosen one is connected.
class AudioDevicesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AudioDevices)
    QML_SINGLETON
    /// Rows: `AudioDevice`, keyed by id; asked of the engine on first read.
    Q_PROPERTY(vintor::SnapshotListModel *devices READ devices CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
public:
    explicit AudioDevicesQml(AudioDevicesNotifier *devices, QObject *parent = nullptr);
    static AudioDevicesQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *devices();
    [[nodiscard]] bool loaded() const;

    /// Whether a device with that id can serve the role ("ringer", "microphone", "output").
    Q_INVOKABLE bool isConnected(const QString &deviceId, const QString &role) const;
    Q_INVOKABLE QString label(const QString &name) const;
    /// Asks the engine again, with a rescan.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();

    QPointer<AudioDevicesNotifier> _notifier;
    GadgetListModel<AudioDevice> _devices;
};

/// Jitter buffer and echo cancellation of the calls.
class CallAudioQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CallAudio)
    QML_SINGLETON
    Q_PROPERTY(int jitterBufferMs READ jitterBufferMs NOTIFY stateChanged)
    Q_PROPERTY(
        bool echoCancellation READ echoCancellation WRITE setEchoCancellation NOTIFY stateChanged)
    Q_PROPERTY(QVariantList jitterChoices READ jitterChoices CONSTANT)
public:
    explicit CallAudioQml(CallAudioSettingsNotifier *notifier, QObject *parent = nullptr);
    static CallAudioQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] int jitterBufferMs() const;
    [[nodiscard]] bool echoCancellation() const;
    void setEchoCancellation(bool enabled);
    [[nodiscard]] QVariantList jitterChoices() const;
    /// False (and nothing changes) for a length that is not offered.
    Q_INVOKABLE bool setJitterBuffer(int milliseconds);

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<CallAudioSettingsNotifier> _notifier;
};

/// The dial pad's key-tone switch.
class KeyToneQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyTone)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY stateChanged)
public:
    explicit KeyToneQml(KeyToneNotifier *notifier, QObject *parent = nullptr);
    static KeyToneQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool enabled() const;
    void setEnabled(bool enabled);

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<KeyToneNotifier> _notifier;
};

/// The latest missing-device notice, for the shell's warning.
class AudioNoticeQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AudioNotice)
    QML_SINGLETON
    /// The notice, empty when there is none.
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
public:
    explicit AudioNoticeQml(AudioNoticeNotifier *notifier, QObject *parent = nullptr);
    static AudioNoticeQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] QString text() const;
    /// The notice has been shown.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<AudioNoticeNotifier> _notifier;
};

} // namespace vintor
