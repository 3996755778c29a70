#pragma once

#include "features/audio/data/audio_routes_notifier.h"
#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/data/audio_source_notifiers.h"
#include "features/audio/domain/audio_choices.h"
#include "features/contacts/contacts.h"
#include "sip_engine.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// Keeps the SIP engine supplied with the lines' audio routes, the contacts' ringtones (keyed
/// by `ringtoneKey` of their numbers) and the call audio settings, each pushed at start and
/// again on every change; and checks, when a call starts ringing or connects, that the devices
/// its line's profile names are present, publishing a notice for each one that is not (the
/// engine then uses the system's).
///
/// A ringtone that is a file outside the audio folder and outside the engine's own ring
/// folder is never handed to the engine (its line or contact rings with the default sound) and
/// is logged once.
class AudioRoutingService : public QObject
{
    Q_OBJECT
public:
    /// Everything must outlive the service.
    struct Sources
    {
        SipEngine &engine;
        AudioRoutesNotifier &routes;
        CallAudioSettingsNotifier &callAudio;
        AudioNoticeNotifier &notice;
        ContactsNotifier &contacts;
    };

    explicit AudioRoutingService(Sources sources, QObject *parent = nullptr);
    ~AudioRoutingService() override;

private:
    void _onCall(const SipCall &call);
    void _pushRoutes();
    void _pushContactRingtones();
    void _pushCallAudio();
    QCoro::Task<void> _sendRoutes(QMap<QString, AudioRoute> routes, int serial);
    QCoro::Task<void> _sendContactRingtones(QMap<QString, QString> ringtones, int serial);
    QCoro::Task<void> _sendCallAudio(CallAudioSettings settings);
    QCoro::Task<void> _checkDevices(QString lineId, bool ringing);
    /// True when the engine may play the ringtone value.
    QCoro::Task<bool> _allowed(QString ringtone);
    QCoro::Task<QString> _engineRingFolder();

    QPointer<SipEngine> _engine;
    QPointer<AudioRoutesNotifier> _routes;
    QPointer<CallAudioSettingsNotifier> _callAudio;
    QPointer<AudioNoticeNotifier> _notice;
    QPointer<ContactsNotifier> _contacts;
    QHash<QString, CallState> _callStates;
    QList<QMetaObject::Connection> _connections;
    int _routesSerial = 0;
    int _contactsSerial = 0;
    std::optional<QString> _ringFolder;
    QSet<QString> _refused;
};

} // namespace vintor
