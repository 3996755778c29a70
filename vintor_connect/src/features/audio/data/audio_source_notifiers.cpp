/*
 * Keeps the values that audio screens read: the engine's devices and built-in ringtones, the
 * imported ringtone files and the latest notice. The two engine lists are filled by detached
 * coroutines that may outlive their holder, so these watch it through a QPointer and test that
 * before writing. A new value is stored first and signalled afterwards, so a reader reacting to
 * stateChanged finds it in state().
 */
#include "features/audio/data/audio_source_notifiers.h"

#include "core/detach.h"
#include "features/audio/data/audio_files.h"
#include "features/diagnostics/diagnostics.h"

#include <QDebug>

#include <exception>

#include "vintor_namespace.h"

namespace vintor {

AudioDevicesNotifier::AudioDevicesNotifier(SipEngine &engine, QObject *parent)
    : QObject(parent), _engine(&engine)
{
}

void AudioDevicesNotifier::load()
{
    if (_requested)
        return;
    _start();
}

void AudioDevicesNotifier::invalidate()
{
    _start();
}

void AudioDevicesNotifier::_start()
{
    _requested = true;
    // The loading state goes out before the coroutine starts: a fetch that finds the engine gone
    // ends without suspending, and its error would otherwise be overwritten.
    _publish(AudioDevicesState{.devices = {}, .loading = true, .error = std::nullopt});
    detach(_fetch(++_ticket), QStringLiteral("Lista de dispositivos de audio"));
}

void AudioDevicesNotifier::_publish(AudioDevicesState state)
{
    if (state == _state)
        return;
    _state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> AudioDevicesNotifier::_fetch(quint64 ticket)
{
    QPointer<AudioDevicesNotifier> self(this);
    QPointer<SipEngine> engine = _engine;
    AudioDevicesState read;
    if (!engine) {
        read.error = QStringLiteral("El motor SIP ya se cerró");
    } else {
        try {
            auto listing = engine->audioDevices(true);
            read.devices = co_await listing;
        } catch (const SipException &e) {
            read.error = e.message();
        } catch (const std::exception &e) {
            read.error = QString::fromLocal8Bit(e.what());
        }
    }
    if (read.error)
        qCDebug(lcAudio).noquote() << *read.error;
    // The holder may have been destroyed during the await, so self is tested before _ticket is
    // read. With readings 1 and 2 under way, an answer to 1 is dropped and the state waits for 2.
    if (!self || ticket != self->_ticket)
        co_return;
    self->_publish(std::move(read));
}

BuiltInRingtonesNotifier::BuiltInRingtonesNotifier(SipEngine &engine, QObject *parent)
    : QObject(parent), _engine(&engine)
{
}

void BuiltInRingtonesNotifier::load()
{
    if (_requested)
        return;
    _requested = true;
    detach(_fetch(), QStringLiteral("Timbres incluidos"));
}

QCoro::Task<void> BuiltInRingtonesNotifier::_fetch()
{
    QPointer<BuiltInRingtonesNotifier> self(this);
    if (!_engine)
        co_return;
    QStringList names;
    try {
        auto listing = _engine->builtInRingtones();
        names = co_await listing;
    } catch (const SipException &e) {
        qCDebug(lcAudio).noquote() << e.message();
        co_return;
    }
    if (!self)
        co_return;
    // Set before the signal, so a handler already sees isLoaded() as true. A failed reading
    // returned earlier and leaves it false.
    _loaded = true;
    if (names != _names) {
        _names = std::move(names);
        Q_EMIT stateChanged();
    }
}

CustomRingtonesNotifier::CustomRingtonesNotifier(QObject *parent)
    : QObject(parent), _paths(listAudioFiles(ringtonesDir()))
{
}

void CustomRingtonesNotifier::invalidate()
{
    QStringList paths = listAudioFiles(ringtonesDir());
    if (paths == _paths)
        return;
    _paths = std::move(paths);
    Q_EMIT stateChanged();
}

void AudioNoticeNotifier::publish(const QString &notice)
{
    _notice = notice;
    Q_EMIT stateChanged();
}

void AudioNoticeNotifier::clear()
{
    // A handler that clears the notice on stateChanged causes one more signal, with none, and then
    // stops here.
    if (!_notice)
        return;
    _notice.reset();
    Q_EMIT stateChanged();
}

} // namespace vintor
