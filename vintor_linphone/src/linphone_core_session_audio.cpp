/*
 * Gives the session its sound: it lists devices and routes lines to them, resolves ringtones to
 * files, plays audio into a call or on a local output, and records calls and the microphone.
 * Device choices arrive as id strings and are matched against a fresh device list through
 * _withDevices whenever a native pointer is needed. Both kinds of playback share _untilPlayed, a
 * coroutine that polls the player, while _runningPlaybacks keeps busy() true meanwhile. A
 * coroutine that touches members after suspending holds a QPointer to the session and tests it
 * first, since the session can be destroyed during the wait. Microphone recordings go through
 * _micRecorder, and stopping one also corrects the sizes in the WAV header.
 */
#include "linphone_core_session.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include <cmath>

namespace vintor {

namespace {

// Serves both as the order in which built-in ringtones are offered and as the list of names that a
// "builtin:" value may resolve to. A name added here shows up only if its file lies beside the
// default ring file.
const QStringList &builtInRingtoneNames()
{
    static const QStringList names{QStringLiteral("notes_of_the_optimistic.mkv"),
                                   QStringLiteral("oldphone-mono.wav"),
                                   QStringLiteral("four_hands_together.mkv"),
                                   QStringLiteral("house_keeping.mkv"),
                                   QStringLiteral("its_a_game.mkv"),
                                   QStringLiteral("leaving_dreams.mkv"),
                                   QStringLiteral("soft_as_snow.mkv")};
    return names;
}

// A WAV file with nothing after its header: the recorder captured no sound.
constexpr qint64 emptyWavSize = 44;

} // namespace

// Builds the device list and hands it to `action` before returning. The native pointers come from
// a list held by this frame, so `action` must use them while it runs and not keep them; the
// AudioDevice values may be copied out. The core and its bindings must already exist.
void LinphoneCoreSession::_withDevices(
    const std::function<void(const std::vector<DevicePair> &)> &action)
{
    const auto &b = *_bindings;
    const auto list =
        adoptList<LinphoneAudioDevice>(b, b.linphone_core_get_extended_audio_devices(_core));
    std::vector<DevicePair> pairs;
    forEachListElement<LinphoneAudioDevice>(list, [&](LinphoneAudioDevice *device) {
        const auto id = readCString(b.linphone_audio_device_get_id(device));
        // Devices are chosen by id, so one without an id could not be selected and is left out.
        // One without a name shows its id instead.
        if (!id)
            return;
        const auto name = readCString(b.linphone_audio_device_get_device_name(device));
        pairs.push_back({device, AudioDevice(*id, name.value_or(*id),
                                             b.linphone_audio_device_has_capability(
                                                 device, LinphoneAudioDeviceCapabilityRecord) != 0,
                                             b.linphone_audio_device_has_capability(
                                                 device, LinphoneAudioDeviceCapabilityPlay) != 0)});
    });
    action(pairs);
}

QCoro::Task<QList<AudioDevice>> LinphoneCoreSession::audioDevices(bool reload)
{
    _ensureStarted();
    // Makes liblinphone look for sound devices again before the list is read, so that one plugged
    // in or removed meanwhile is reflected.
    if (reload)
        _bindings->linphone_core_reload_sound_devices(_core);
    QList<AudioDevice> devices;
    _withDevices([&](const std::vector<DevicePair> &pairs) {
        for (const auto &pair : pairs)
            devices << pair.device;
    });
    co_return devices;
}

// Sets the line's chosen devices on a call, on call parameters, or on both, whichever is not null.
// A line with no stored route is left alone, and so is a direction whose device is not found,
// which keeps the device liblinphone already uses.
void LinphoneCoreSession::_applyRoute(const QString &lineId, LinphoneCall *call,
                                      LinphoneCallParams *params)
{
    if (!_core || !_audioRoutes.contains(lineId))
        return;
    const AudioRoute route = _audioRoutes.value(lineId);
    if (!route.input && !route.output)
        return;
    const auto &b = *_bindings;
    _withDevices([&](const std::vector<DevicePair> &pairs) {
        LinphoneAudioDevice *input = nullptr;
        LinphoneAudioDevice *output = nullptr;
        for (const auto &pair : pairs) {
            // The first device with the wanted id and the needed capability wins. The capability
            // is part of the match because an id may name a device that cannot serve this
            // direction, such as an output given as the input.
            if (!input && route.input && pair.device.id() == *route.input &&
                pair.device.canRecord())
                input = pair.native;
            if (!output && route.output && pair.device.id() == *route.output &&
                pair.device.canPlay())
                output = pair.native;
        }
        // liblinphone 5.1 has no device setters on call parameters; the engine then relies on
        // the call-level setters it applies right after invite and before accept.
        if (params) {
            if (input && b.linphone_call_params_set_input_audio_device)
                b.linphone_call_params_set_input_audio_device(params, input);
            if (output && b.linphone_call_params_set_output_audio_device)
                b.linphone_call_params_set_output_audio_device(params, output);
        }
        if (call) {
            if (input)
                b.linphone_call_set_input_audio_device(call, input);
            if (output)
                b.linphone_call_set_output_audio_device(call, output);
        }
    });
}

// Turns a stored ringtone value into a file that exists, or nothing. With a default ring file of
// /sounds/rings/a.mkv, "builtin:its_a_game.mkv" becomes /sounds/rings/its_a_game.mkv; a value
// without the prefix is taken as a path.
std::optional<QString> LinphoneCoreSession::_ringtoneFile(const QString &value) const
{
    static const QString prefix = QStringLiteral("builtin:");
    if (value.startsWith(prefix)) {
        const QString name = value.mid(prefix.size());
        // Only listed names go on to form a path, so a "builtin:" value cannot lead to another
        // folder. Without a default ring file there is no folder to look in, and no built-in name
        // resolves.
        if (!_defaultRingFile || !builtInRingtoneNames().contains(name))
            return std::nullopt;
        const QString path = QFileInfo(*_defaultRingFile).absolutePath() + QLatin1Char('/') + name;
        return QFileInfo::exists(path) ? std::optional(path) : std::nullopt;
    }
    return QFileInfo::exists(value) && !value.isEmpty() ? std::optional(value) : std::nullopt;
}

QCoro::Task<std::optional<QString>> LinphoneCoreSession::ringtoneFile(QString ringtone)
{
    _ensureStarted();
    co_return _ringtoneFile(ringtone);
}

QCoro::Task<QStringList> LinphoneCoreSession::builtInRingtones()
{
    _ensureStarted();
    QStringList present;
    for (const auto &name : builtInRingtoneNames()) {
        // Asks the same lookup that later resolves the choice, so a name is offered only when its
        // file is present at that moment.
        if (_ringtoneFile(QStringLiteral("builtin:") + name))
            present << name;
    }
    co_return present;
}

QCoro::Task<> LinphoneCoreSession::playKeyTone(QString key)
{
    // A key is a single character; an empty or longer string is ignored before the core would be
    // started for it.
    if (key.size() != 1)
        co_return;
    _ensureStarted();
    _bindings->linphone_core_play_dtmf(_core, static_cast<int8_t>(key.at(0).unicode()), 120);
}

QCoro::Task<> LinphoneCoreSession::setAudioRoutes(QMap<QString, AudioRoute> routes)
{
    // Replaces the whole map, so a line missing from the new one loses its route. Nothing is
    // applied here: _applyRoute reads the map when it next runs, and a call already routed keeps
    // its devices until then.
    _audioRoutes = std::move(routes);
    co_return;
}

QCoro::Task<> LinphoneCoreSession::setContactRingtones(QMap<QString, QString> ringtones)
{
    _contactRingtones = std::move(ringtones);
    co_return;
}

QCoro::Task<> LinphoneCoreSession::setCallAudioSettings(CallAudioSettings settings)
{
    _callAudioSettings = settings;
    // Before the core exists the settings are only kept; with a core they are applied at once.
    if (_core)
        _applyAudioSettings();
    co_return;
}

// ---------------------------------------------------------------------------------------------
// Playback and recording

int32_t LinphoneCoreSession::_fileDuration(const QString &path)
{
    // Call players of liblinphone 5.1 implement neither duration nor position (the calls jump
    // to a null function), so the file's length is read through a local player that is
    // opened but never started.
    const auto &b = *_bindings;
    const auto probe =
        adopt(b, b.linphone_core_create_local_player(_core, nullptr, nullptr, nullptr));
    // Zero stands for an unknown length, here and when the file cannot be opened. _untilPlayed
    // then stops relying on the position.
    if (!probe)
        return 0;
    int32_t duration = 0;
    if (b.linphone_player_open(probe, path.toUtf8().constData()) == 0) {
        duration = b.linphone_player_get_duration(probe);
        b.linphone_player_close(probe);
    }
    return duration;
}

// Waits until the playback ends, checking every 50 ms. It returns when the caller no longer wants
// it, the player leaves the playing state, the position reaches the duration, or the deadline
// passes. All of these look alike to the caller, which closes the player itself.
QCoro::Task<> LinphoneCoreSession::_untilPlayed(LinphonePlayer *player,
                                                const std::function<bool()> *stillWanted,
                                                std::optional<int32_t> callFileDuration)
{
    QPointer<LinphoneCoreSession> self(this);
    const int32_t duration =
        callFileDuration ? *callFileDuration : _bindings->linphone_player_get_duration(player);
    const auto started = std::chrono::steady_clock::now();
    // The deadline bounds the wait if the player never reports its end. A file of 4000 ms gets
    // 7000 ms, and one of unknown length gets ten minutes.
    const auto deadline =
        started + std::chrono::milliseconds(duration < 1 ? 600000 : duration + 3000);
    while (true) {
        if (!(*stillWanted)() || std::chrono::steady_clock::now() >= deadline)
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        // The order matters: after the sleep the session may be gone, and both `stillWanted` and
        // the bindings reach into it. The player is asked last, once it is known to be still
        // wanted.
        if (!self || !(*stillWanted)() ||
            _bindings->linphone_player_get_state(player) != LinphonePlayerPlaying)
            co_return;
        // A call player has no position: the time it has played stands in for it.
        const int32_t position =
            callFileDuration ? int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count())
                             : _bindings->linphone_player_get_current_position(player);
        // An unknown duration must not count as reached, or the playback would end at the first
        // poll. With 4000 ms, the first poll at or past 4000 ms ends it.
        if (duration > 0 && position >= duration)
            co_return;
    }
}

QCoro::Task<> LinphoneCoreSession::playToCall(QString callId, QString path)
{
    const auto entry = _require(callId);
    if (!QFileInfo::exists(path))
        throw SipException(QStringLiteral("No existe el archivo ") + path);
    const auto &b = *_bindings;
    auto *player = b.linphone_call_get_player(entry->native);
    if (!player)
        throw SipException(QStringLiteral("La llamada no tiene audio para reproducir"));
    if (b.linphone_player_open(player, path.toUtf8().constData()) != 0)
        throw SipException(QStringLiteral("No se pudo abrir el audio ") + path);

    const int32_t duration = _fileDuration(path);
    QPointer<LinphoneCoreSession> self(this);
    // Counted from before the start until after the wait, on failure too, so that busy() keeps
    // liblinphone being stepped while the file plays.
    ++_runningPlaybacks;
    // Disposal stops the wait too, so that no player is polled after the core is released.
    const std::function<bool()> live = [this, entry] { return !_disposed && entry->call.isLive(); };
    std::exception_ptr failure;
    try {
        if (b.linphone_player_start(player) != 0)
            throw SipException(QStringLiteral("No se pudo reproducir el audio"));
        co_await _untilPlayed(player, &live, duration);
    } catch (...) {
        // The exception is held back so that the count and the player are put right first, and is
        // thrown again at the end.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    --_runningPlaybacks;
    // The player belongs to the call, so it is closed only while the core and the call are still
    // there; a call that ended during the playback took its player along.
    if (_core && entry->call.isLive())
        b.linphone_player_close(player);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> LinphoneCoreSession::startRecording(QString callId)
{
    const auto entry = _require(callId);
    // The flag changes before the speaker mute is applied again, so _applySpeakerMute receives an
    // entry that already counts as recording. stopRecording keeps the same order.
    entry->recording = true;
    _applySpeakerMute(*entry);
    _bindings->linphone_call_start_recording(entry->native);
    co_return;
}

QCoro::Task<> LinphoneCoreSession::stopRecording(QString callId)
{
    // Searches the live calls itself, so that stopping for an unknown or ended call quietly does
    // nothing.
    for (const auto &entry : _calls) {
        if (entry->call.id() == callId && entry->call.isLive()) {
            _bindings->linphone_call_stop_recording(entry->native);
            entry->recording = false;
            _applySpeakerMute(*entry);
            break;
        }
    }
    co_return;
}

// Plays a file on the given output, or the default one, and completes when it ends. Only one local
// playback is current: a new one first stops the earlier, whose own coroutine then closes its
// player.
QCoro::Task<> LinphoneCoreSession::playLocal(QString path, std::optional<QString> outputId)
{
    if (!QFileInfo::exists(path))
        throw SipException(QStringLiteral("No existe el archivo ") + path);
    _ensureStarted();
    QPointer<LinphoneCoreSession> self(this);
    co_await stopLocalPlayback();
    // Stopping the earlier playback may have suspended, and the session can be disposed or
    // destroyed in that time.
    if (!self || !_core)
        throw SipException(QStringLiteral("El motor SIP ya se cerró"));
    const auto &b = *_bindings;
    if (outputId) {
        bool found = false;
        _withDevices([&](const std::vector<DevicePair> &pairs) {
            for (const auto &pair : pairs)
                found = found || pair.device.id() == *outputId;
        });
        if (!found)
            throw SipException(QStringLiteral("La salida no está conectada"));
    }
    const QByteArray card = outputId ? outputId->toUtf8() : QByteArray();
    auto player = adopt(b, b.linphone_core_create_local_player(
                               _core, outputId ? card.constData() : nullptr, nullptr, nullptr));
    if (!player)
        throw SipException(QStringLiteral("No se pudo usar el parlante"));
    // The address of this frame's player marks which playback is current, and it stays valid
    // across suspensions because the frame does. Clearing or replacing the pointer is what tells
    // this coroutine to stop.
    _localPlayer = &player;
    ++_runningPlaybacks;
    std::exception_ptr failure;
    try {
        if (b.linphone_player_open(player, path.toUtf8().constData()) != 0)
            throw SipException(QStringLiteral("No se pudo abrir el audio ") + path);
        if (b.linphone_player_start(player) != 0)
            throw SipException(QStringLiteral("No se pudo reproducir el audio"));
        const std::function<bool()> current = [this, &player] { return _localPlayer == &player; };
        co_await _untilPlayed(player, &current, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The session has gone and released its core (and the player, while it was still the
        // one playing): releasing it now would reach the released core.
        player.forget();
        co_return;
    }
    --_runningPlaybacks;
    // A later playback may have put its own player here already, and that one must not be cleared.
    if (_localPlayer == &player)
        _localPlayer = nullptr;
    b.linphone_player_close(player);
    player.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// Asks the running playLocal to end by clearing the pointer it compares with; the player is closed
// there, not here. The 60 ms wait exceeds the 50 ms poll, so that coroutine normally gets to close
// its player before this one resumes. No member is used after the wait.
QCoro::Task<> LinphoneCoreSession::stopLocalPlayback()
{
    if (!_localPlayer)
        co_return;
    _localPlayer = nullptr;
    co_await QCoro::sleepFor(std::chrono::milliseconds(60));
}

// Starts recording a WAV file from the given microphone, or the default one, ending an earlier
// recording first. It completes once the recording runs, not when it ends.
QCoro::Task<> LinphoneCoreSession::startMicRecording(QString path, std::optional<QString> inputId)
{
    _ensureStarted();
    QPointer<LinphoneCoreSession> self(this);
    if (_micRecorder) {
        try {
            co_await stopMicRecording();
        } catch (const SipException &) {
            // The earlier recording's outcome does not stop the new one.
        }
        if (!self || !_core)
            throw SipException(QStringLiteral("El motor SIP ya se cerró"));
    }
    // The folder is created beforehand because the recorder needs one to create its file in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto &b = *_bindings;
    const auto params = adopt(b, b.linphone_core_create_recorder_params(_core));
    b.linphone_recorder_params_set_file_format(params, LinphoneRecorderFileFormatWav);
    if (inputId) {
        bool found = false;
        _withDevices([&](const std::vector<DevicePair> &pairs) {
            for (const auto &pair : pairs) {
                if (pair.device.id() == *inputId) {
                    b.linphone_recorder_params_set_audio_device(params, pair.native);
                    found = true;
                    break;
                }
            }
        });
        if (!found)
            throw SipException(QStringLiteral("El micrófono no está conectado"));
    }
    auto recorder = adopt(b, b.linphone_core_create_recorder(_core, params));
    if (!recorder)
        throw SipException(QStringLiteral("No se pudo usar el micrófono"));
    // Opening comes first and a failure there skips the start; either failure closes the recorder.
    // The member is not set yet, so a failed attempt does not count as a running recording.
    if (b.linphone_recorder_open(recorder, path.toUtf8().constData()) != 0 ||
        b.linphone_recorder_start(recorder) != 0) {
        b.linphone_recorder_close(recorder);
        throw SipException(QStringLiteral("No se pudo grabar del micrófono"));
    }
    _micRecorder = std::move(recorder);
    // Kept because stopMicRecording needs the path to correct the header and to see whether sound
    // was captured.
    _micRecordingPath = path;
}

// Ends the recording and returns its length, or zero when none runs.
QCoro::Task<std::chrono::milliseconds> LinphoneCoreSession::stopMicRecording()
{
    if (!_micRecorder)
        co_return std::chrono::milliseconds(0);
    const auto &b = *_bindings;
    // Taken out of the member first, so that busy() and the level stop counting this recording
    // while it is being closed.
    auto recorder = std::move(_micRecorder);
    _sink.micLevel(0.0);
    b.linphone_recorder_pause(recorder);
    // The duration is read while the recorder is still open, and the file is examined only after
    // the recorder has been closed and released, when its size is final.
    const int32_t length = b.linphone_recorder_get_duration(recorder);
    b.linphone_recorder_close(recorder);
    recorder.reset();
    repairWavSizes(_micRecordingPath);
    // A file holding only its header means nothing was captured (no capture device): the
    // recording holds no sound, so its length is zero, whatever time the recorder counted.
    const QFileInfo file(_micRecordingPath);
    if (!file.exists() || file.size() <= emptyWavSize)
        co_return std::chrono::milliseconds(0);
    co_return std::chrono::milliseconds(length < 0 ? 0 : length);
}

void LinphoneCoreSession::repairWavSizes(const QString &path)
{
    QFile file(path);
    // A file deleted before its recorder let go (a test recording thrown away) stays deleted.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    const qint64 size = file.size();
    // Only the first 64 KiB are searched for the data chunk; if its header lies further on, the
    // file stays unchanged.
    const QByteArray head = file.read(std::min<qint64>(size, 64 * 1024));
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return;
    const auto writeSize = [&](qint64 at, qint64 value) {
        // The header fields are 32 bits wide, so a size beyond them is held at the maximum rather
        // than wrapping round. A field that is already right is not written.
        const quint32 wanted = quint32(std::clamp<qint64>(value, 0, 0xFFFFFFFFLL));
        if (qFromLittleEndian<quint32>(head.constData() + at) == wanted)
            return;
        uchar bytes[4];
        qToLittleEndian(wanted, bytes);
        file.seek(at);
        file.write(reinterpret_cast<const char *>(bytes), 4);
    };
    // The chunks before "data" keep their sizes; "data" runs to the end of the file.
    qint64 at = 12;
    while (at + 8 <= head.size()) {
        const quint32 length = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (head.mid(at, 4) == "data") {
            // Both sizes leave out what precedes their content. In a file of 32044 bytes with
            // "data" at 36, the RIFF size is 32036 and the data size 32044 - 44 = 32000.
            writeSize(4, size - 8);
            writeSize(at + 4, size - (at + 8));
            return;
        }
        // Skips the 8-byte chunk header, the content and the pad byte that follows an odd length:
        // a 16-byte "fmt " chunk at 12 leads to 36, and a length of 5 advances 14. Adding in 64
        // bits keeps a huge length from wrapping back into the buffer.
        at += 8 + qint64(length) + (length & 1);
    }
}

double LinphoneCoreSession::levelFromCaptureVolume(float volume)
{
    const double v = volume;
    // Not a number, exactly zero and linear values above 1 all count as silence; zero also has no
    // logarithm.
    if (std::isnan(v) || v == 0.0 || v > 1.0)
        return 0.0;
    // Positive values are turned into decibels, negative ones already are. The range from -60 dB
    // to 0 dB then maps onto 0 to 1: linear 0.1 is -20 dB and gives about 0.67, and -30 gives 0.5.
    const double decibels = v > 0.0 ? 20.0 * std::log10(v) : v;
    return std::clamp((decibels + 60.0) / 60.0, 0.0, 1.0);
}

double LinphoneCoreSession::micRecordingLevel() const
{
    // The recorder is read anew on each call; with none running there is nothing to ask and the
    // level is zero.
    if (!_micRecorder)
        return 0.0;
    return levelFromCaptureVolume(_bindings->linphone_recorder_get_capture_volume(_micRecorder));
}

} // namespace vintor
