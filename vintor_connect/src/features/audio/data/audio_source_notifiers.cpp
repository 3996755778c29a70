#include "features/audio/data/audio_source_notifiers.h"

#include "core/detach.h"
#include "features/audio/data/audio_files.h"

#include <QDebug>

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
    _requested = true;
    detach(_fetch(), QStringLiteral("Lista de dispositivos de audio"));
}

void AudioDevicesNotifier::invalidate()
{
    _requested = true;
    detach(_fetch(), QStringLiteral("Lista de dispositivos de audio"));
}

QCoro::Task<void> AudioDevicesNotifier::_fetch()
{
    QPointer<AudioDevicesNotifier> self(this);
    if (!_engine)
        co_return;
    QList<AudioDevice> devices;
    try {
        auto listing = _engine->audioDevices(true);
        devices = co_await listing;
    } catch (const SipException &e) {
        qDebug().noquote() << QStringLiteral("[Vintor Audio] ") + e.message();
        co_return;
    }
    if (!self)
        co_return;
    _loaded = true;
    if (devices != _devices) {
        _devices = std::move(devices);
        Q_EMIT stateChanged();
    }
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
        qDebug().noquote() << QStringLiteral("[Vintor Audio] ") + e.message();
        co_return;
    }
    if (!self)
        co_return;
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
    if (!_notice)
        return;
    _notice.reset();
    Q_EMIT stateChanged();
}

} // namespace vintor
