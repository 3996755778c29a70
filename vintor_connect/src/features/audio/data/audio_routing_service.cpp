/*
 * Passes audio routes, contact ringtones and call audio settings to the SIP engine, and checks a
 * call's devices as it rings or connects. Source signals run the push methods, which start
 * detached coroutines; ringtones pass through `_allowed` before the engine sees them. Those
 * coroutines can outlive the service, so they test a `QPointer` to it after a wait before using
 * its members again. Serial numbers let a newer push of routes or contact ringtones overtake an
 * older one that is still checking files.
 */
#include "features/audio/data/audio_routing_service.h"

#include "core/detach.h"
#include "features/audio/data/audio_files.h"
#include "features/diagnostics/diagnostics.h"

#include <QDebug>
#include <QFileInfo>

#include "vintor_namespace.h"

namespace vintor {

namespace {

void printNotice(const QString &text)
{
    qCDebug(lcAudio).noquote() << text;
}

// Expects `folder` in canonical form without a trailing slash. The file's canonical path has links
// and ".." resolved and is empty when the file does not exist, so a missing file counts as
// outside. The added slash keeps "/rings2/a.wav" from matching the folder "/rings".
bool isInsideFolder(const QString &path, const QString &folder)
{
    // An empty folder would leave "/" as the prefix, which any absolute Unix path starts with.
    if (folder.isEmpty())
        return false;
    const QString file = QFileInfo(path).canonicalFilePath();
    return !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

struct NeededDevice
{
    AudioDeviceRole role;
    DeviceChoice choice;
};

/// The profile's devices a ringing or a connected call needs, in the order they are checked.
QList<NeededDevice> neededDevices(const AudioProfile &profile, bool ringing)
{
    QList<NeededDevice> needed;
    // A role for which the profile names no device is left out, so it never leads to a notice.
    auto need = [&needed](AudioDeviceRole role, const std::optional<DeviceChoice> &choice) {
        if (choice)
            needed.append({role, *choice});
    };
    if (ringing) {
        need(AudioDeviceRole::ringer, profile.ringer);
    } else {
        need(AudioDeviceRole::microphone, profile.input);
        need(AudioDeviceRole::output, profile.output);
    }
    return needed;
}

} // namespace

AudioRoutingService::AudioRoutingService(Sources sources, QObject *parent)
    : QObject(parent), _engine(&sources.engine), _routes(&sources.routes),
      _callAudio(&sources.callAudio), _notice(&sources.notice), _contacts(&sources.contacts)
{
    // Each source is pushed once now and again on every change, in this order.
    _connections << QObject::connect(&sources.routes, &AudioRoutesNotifier::stateChanged, this,
                                     &AudioRoutingService::_pushRoutes);
    _pushRoutes();
    _connections << QObject::connect(&sources.contacts, &ContactsNotifier::stateChanged, this,
                                     &AudioRoutingService::_pushContactRingtones);
    _pushContactRingtones();
    _connections << QObject::connect(&sources.callAudio, &CallAudioSettingsNotifier::stateChanged,
                                     this, &AudioRoutingService::_pushCallAudio);
    _pushCallAudio();
    _connections << QObject::connect(sources.engine.callUpdates(), &CallUpdateStream::callUpdated,
                                     this, &AudioRoutingService::_onCall);
}

AudioRoutingService::~AudioRoutingService()
{
    // QObject would drop these connections too, but only in its base destructor, after
    // `_callStates` and the other members are gone.
    for (const QMetaObject::Connection &connection : _connections)
        QObject::disconnect(connection);
}

void AudioRoutingService::_pushRoutes()
{
    // The serial goes up with each push. If push 1 is still checking files when push 2 starts,
    // `_routesSerial` is 2 and push 1 stops before reaching the engine.
    if (_routes)
        detach(_sendRoutes(_routes->state(), ++_routesSerial),
               QStringLiteral("Rutas de audio de las líneas"));
}

void AudioRoutingService::_pushContactRingtones()
{
    if (_contacts)
        detach(_sendContactRingtones(contactRingtones(_contacts->state()), ++_contactsSerial),
               QStringLiteral("Timbres de los contactos"));
}

void AudioRoutingService::_pushCallAudio()
{
    // Needs no serial, since `_sendCallAudio` awaits nothing before it calls the engine.
    if (_callAudio)
        detach(_sendCallAudio(_callAudio->state()), QStringLiteral("Audio de las llamadas"));
}

QCoro::Task<void> AudioRoutingService::_sendRoutes(QMap<QString, AudioRoute> routes, int serial)
{
    // Lives in the coroutine's frame, so it can still be read after the service has been destroyed
    // during a wait.
    QPointer<AudioRoutingService> self(this);
    for (AudioRoute &route : routes) {
        if (!route.ringtone)
            continue;
        auto checking = _allowed(*route.ringtone);
        const bool allowed = co_await checking;
        if (!self)
            co_return;
        // Only the ringtone is dropped; the rest of the line's route still goes to the engine.
        if (!allowed)
            route.ringtone.reset();
    }
    // A later change has been pushed meanwhile: it is the one the engine must keep.
    if (serial != _routesSerial || !_engine)
        co_return;
    try {
        auto pushing = _engine->setAudioRoutes(std::move(routes));
        co_await pushing;
    } catch (const SipException &e) {
        printNotice(e.message());
    }
}

QCoro::Task<void> AudioRoutingService::_sendContactRingtones(QMap<QString, QString> ringtones,
                                                             int serial)
{
    QPointer<AudioRoutingService> self(this);
    for (auto it = ringtones.begin(); it != ringtones.end();) {
        auto checking = _allowed(it.value());
        const bool allowed = co_await checking;
        if (!self)
            co_return;
        // `erase` returns the entry after the removed one, so the loop advances exactly once
        // either way.
        it = allowed ? std::next(it) : ringtones.erase(it);
    }
    if (serial != _contactsSerial || !_engine)
        co_return;
    try {
        auto pushing = _engine->setContactRingtones(std::move(ringtones));
        co_await pushing;
    } catch (const SipException &e) {
        printNotice(e.message());
    }
}

QCoro::Task<void> AudioRoutingService::_sendCallAudio(CallAudioSettings settings)
{
    if (!_engine)
        co_return;
    try {
        auto pushing = _engine->setCallAudioSettings(settings);
        co_await pushing;
    } catch (const SipException &e) {
        printNotice(e.message());
    }
}

QCoro::Task<bool> AudioRoutingService::_allowed(QString ringtone)
{
    // These two tests need no engine, so the ring folder is looked up only for files elsewhere.
    if (ringtone.startsWith(builtInRingtonePrefix) || resolvesInsideAudioDir(ringtone))
        co_return true;
    QPointer<AudioRoutingService> self(this);
    auto finding = _engineRingFolder();
    const QString folder = co_await finding;
    if (!self)
        co_return false;
    if (isInsideFolder(ringtone, folder))
        co_return true;
    // Only the message depends on this set. The folder test above runs each time, so a file
    // refused earlier is accepted once it resolves inside the folder.
    if (!_refused.contains(ringtone)) {
        _refused.insert(ringtone);
        printNotice(QStringLiteral("El timbre ") + ringtone +
                    QStringLiteral(" está fuera de la carpeta de audio: suena el del sistema"));
    }
    co_return false;
}

QCoro::Task<QString> AudioRoutingService::_engineRingFolder()
{
    // An optional tells "not looked up yet" from "looked up and not found", which is kept as an
    // empty string and makes `isInsideFolder` answer false.
    if (_ringFolder)
        co_return *_ringFolder;
    QPointer<AudioRoutingService> self(this);
    QString folder;
    // The engine's ring folder is where its built-in ringtones lie.
    for (const BuiltInRingtone &ringtone : builtInRingtoneTable()) {
        if (!_engine)
            break;
        auto finding = _engine->ringtoneFile(builtInRingtonePrefix + ringtone.file);
        const std::optional<QString> file = co_await finding;
        if (!self)
            co_return QString();
        if (file) {
            // The inner call takes the directory holding the file, "/x/rings" for
            // "/x/rings/a.wav"; the outer one makes it canonical, as the comparison in
            // `isInsideFolder` needs.
            folder = QFileInfo(QFileInfo(*file).absolutePath()).canonicalFilePath();
            break;
        }
    }
    _ringFolder = folder;
    co_return folder;
}

void AudioRoutingService::_onCall(const SipCall &call)
{
    // The earlier state is read before the new one overwrites it. An unseen call gives nullopt,
    // which differs from every state.
    const std::optional<CallState> previous = _callStates.contains(call.id())
                                                  ? std::optional(_callStates.value(call.id()))
                                                  : std::nullopt;
    if (isFinal(call.state())) {
        // Ended calls are forgotten so that the table does not grow with each call.
        _callStates.remove(call.id());
        return;
    }
    _callStates.insert(call.id(), call.state());
    if (previous == call.state())
        return;
    // A call first seen as incoming has its ringer checked, and going on to connected checks the
    // microphone and output. Returning from held to connected checks nothing, as those devices
    // were covered when the call first connected.
    if (call.state() == CallState::incoming && !previous)
        detach(_checkDevices(call.accountId(), true), QStringLiteral("Comprobación del timbre"));
    else if (call.state() == CallState::connected && previous != CallState::held)
        detach(_checkDevices(call.accountId(), false),
               QStringLiteral("Comprobación del micrófono y la salida"));
}

QCoro::Task<void> AudioRoutingService::_checkDevices(QString lineId, bool ringing)
{
    if (!_routes || !_engine)
        co_return;
    // The profile as it is when the call changed state.
    const AudioProfile profile = _routes->profileOf(lineId).value;
    const QList<NeededDevice> needed = neededDevices(profile, ringing);
    // Without named devices there is nothing to look for, so the engine is not asked for its list.
    if (needed.isEmpty())
        co_return;
    QPointer<AudioRoutingService> self(this);
    auto listing = _engine->audioDevices();
    const QList<AudioDevice> devices = co_await listing;
    if (!self)
        co_return;
    for (const NeededDevice &device : needed) {
        if (isDevicePresent(devices, device.choice, device.role))
            continue;
        const QString notice = missingDeviceNotice(device.role, profile.name, device.choice);
        printNotice(notice);
        if (_notice)
            _notice->publish(notice);
    }
}

} // namespace vintor
