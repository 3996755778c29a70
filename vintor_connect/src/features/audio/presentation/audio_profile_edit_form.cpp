/*
 * Holds a draft of one audio profile and tries its devices out before it is saved. `start` copies
 * a stored profile into the draft, the pickers combine the draft with the engine's current device
 * list, and `saveFromView` writes the draft back. The tests are coroutines over the engine; the
 * form can be destroyed while they wait, so they hold it and the engine through QPointers and
 * check these before going on. All editors record into one file, and `latestTestNumber` decides
 * which of them may delete it.
 */
#include "features/audio/presentation/audio_profile_edit_form.h"

#include "core/detach.h"
#include "features/audio/data/audio_files.h"
#include "features/audio/domain/audio_choices.h"
#include "features/audio/domain/wav.h"

#include <QDir>
#include <QVariantMap>

#include <exception>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QVariantMap item(const QString &value, const QString &text)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

/// A test's answer to its view: done, or refused with the engine's message as its toast.
QVariant testAnswer(const QString &error)
{
    return QVariant::fromValue(error.isEmpty() ? ActionResult::done()
                                               : ActionResult::refused(error));
}

/// Every editor records its test into the same file; each test started takes the next number,
/// and the file belongs to the editor of the latest one.
int latestTestNumber = 0;

/// Stops the recording of an editor that went away and deletes its file after the engine let
/// go of it: deleted earlier, the engine's stop would write it again. A later test, by then
/// recording into the file, keeps it.
QCoro::Task<> discardTest(QPointer<SipEngine> engine, QString path, int number)
{
    // A failed stop must not keep the file from being deleted, so the exception is held back and
    // rethrown at the end for the caller's `detach`.
    std::exception_ptr failure;
    if (engine) {
        try {
            auto stopping = engine->stopMicRecording();
            co_await stopping;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Compared after the wait, since another editor may have started a test meanwhile: with number
    // 3 here and 4 as the latest, the file stays.
    if (number == latestTestNumber)
        deleteAudioFile(path);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

AudioProfileEditForm::AudioProfileEditForm(QObject *parent)
    : ViewObject(parent), _testPath(audioDir() + QStringLiteral("/prueba-microfono.wav"))
{
    // At 50 ms a full test of 30 s collects about 600 levels.
    _levelTimer.setInterval(50);
    connect(&_levelTimer, &QTimer::timeout, this, &AudioProfileEditForm::sample);
}

AudioProfileEditForm::AudioProfileEditForm(Sources sources, QObject *parent)
    : AudioProfileEditForm(parent)
{
    take(std::move(sources));
}

void AudioProfileEditForm::wire()
{
    // The player needs the engine, so it can't be made before the sources are there.
    _player.emplace(in().engine.data());
    // Followed before `load()`, so a state change that the load causes at once is not missed.
    follow(in().devices.data(), &AudioDevicesNotifier::stateChanged,
           &AudioProfileEditForm::devicesChanged);
    in().devices->load();
    Q_EMIT devicesChanged();
}

AudioProfileEditForm::~AudioProfileEditForm()
{
    _levelTimer.stop();
    // Playback is stopped only when this form started it; a form that plays nothing leaves the
    // engine's playback alone.
    if (wired() && _playing != Playing::none)
        detach(in().engine->stopLocalPlayback(), QStringLiteral("Parar la prueba"));
    // A later editor's test owns the file and the engine's recording.
    if (_testNumber == 0 || _testNumber != latestTestNumber)
        return;
    // The task gets copies of the path and the number because it outlives this form. When the
    // engine isn't recording for this form, the file can go at once.
    if (_testInEngine)
        detach(discardTest(in().engine, _testPath, _testNumber), QStringLiteral("Parar la prueba"));
    else
        deleteAudioFile(_testPath);
}

void AudioProfileEditForm::start(const QString &profileId)
{
    // Stays empty for an empty or unknown id and before the sources are there; the form then edits
    // a new profile with no name and the system's devices.
    std::optional<AudioProfile> existing;
    if (wired() && !profileId.isEmpty()) {
        for (const AudioProfile &profile : in().settings->state().profiles) {
            if (profile.id == profileId)
                existing = profile;
        }
    }
    _isNew = !existing;
    _profileId = existing ? existing->id : QString();
    _name = existing ? existing->name : QString();
    _input = existing ? existing->input : std::nullopt;
    _output = existing ? existing->output : std::nullopt;
    _ringer = existing ? existing->ringer : std::nullopt;
    Q_EMIT startedChanged();
    Q_EMIT nameChanged();
    // The picker indexes depend on the three choices just set, so they are announced along with
    // the lists.
    Q_EMIT devicesChanged();
}

QString AudioProfileEditForm::stackTitle() const
{
    return _isNew ? QStringLiteral("Nuevo perfil de audio")
                  : QStringLiteral("Editar perfil de audio");
}

void AudioProfileEditForm::setName(const QString &name)
{
    if (_name == name)
        return;
    // Kept as typed, spaces included; trimming happens in `canSave` and on saving, so the text
    // field isn't changed under the user's cursor.
    _name = name;
    Q_EMIT nameChanged();
}

bool AudioProfileEditForm::devicesLoading() const
{
    return wired() && in().devices->state().loading;
}

QString AudioProfileEditForm::devicesError() const
{
    if (!wired() || !in().devices->state().error)
        return {};
    return QStringLiteral("No se pudieron leer los dispositivos: ") + *in().devices->state().error;
}

// Builds one picker: the system entry, then the devices able to record or play, then the chosen
// device if it wasn't among them. With microphones A and B present and C chosen but absent, the
// items are system, A, B, C (desconectado), at indexes 0 to 3.
QVariantList AudioProfileEditForm::pickerItems(const std::optional<DeviceChoice> &chosen,
                                               bool record) const
{
    QVariantList items{item(QString(), QStringLiteral("Del sistema"))};
    bool listed = false;
    if (wired()) {
        for (const AudioDevice &device : in().devices->state().devices) {
            // A device without the needed capability doesn't count as listed either, so a chosen
            // one that can no longer record appears as disconnected.
            if (record ? !device.canRecord() : !device.canPlay())
                continue;
            items.append(item(device.id(), deviceLabel(device.name())));
            listed = listed || (chosen && chosen->id() == device.id());
        }
    }
    if (chosen && !listed)
        items.append(
            item(chosen->id(), deviceLabel(chosen->name()) + QStringLiteral(" (desconectado)")));
    return items;
}

int AudioProfileEditForm::indexIn(const QVariantList &items,
                                  const std::optional<DeviceChoice> &chosen)
{
    // No choice gives the empty id, which matches the system entry at index 0.
    const QString id = chosen ? chosen->id() : QString();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("value")).toString() == id)
            return i;
    }
    return 0;
}

std::optional<DeviceChoice>
AudioProfileEditForm::choiceAt(int index, bool record,
                               const std::optional<DeviceChoice> &current) const
{
    // Built with the current choice, so the index means the same entry as in the list the view
    // shows.
    const QVariantList items = pickerItems(current, record);
    // Index 0, the system entry, clears the choice, and so does an index outside the list.
    if (index <= 0 || index >= items.size())
        return std::nullopt;
    const QString id = items[index].toMap().value(QStringLiteral("value")).toString();
    if (wired()) {
        for (const AudioDevice &device : in().devices->state().devices) {
            if (device.id() == id && (record ? device.canRecord() : device.canPlay()))
                return DeviceChoice(device.id(), device.name());
        }
    }
    // The id belongs to no usable device present, as with the disconnected entry, so the choice
    // stays. With A and B present and C absent, index 2 answers B and index 3 keeps C.
    return current;
}

QVariantList AudioProfileEditForm::microphones() const
{
    return pickerItems(_input, true);
}
QVariantList AudioProfileEditForm::outputs() const
{
    return pickerItems(_output, false);
}
QVariantList AudioProfileEditForm::ringers() const
{
    return pickerItems(_ringer, false);
}
int AudioProfileEditForm::microphoneIndex() const
{
    return indexIn(microphones(), _input);
}
int AudioProfileEditForm::outputIndex() const
{
    return indexIn(outputs(), _output);
}
int AudioProfileEditForm::ringerIndex() const
{
    return indexIn(ringers(), _ringer);
}

void AudioProfileEditForm::chooseMicrophone(int index)
{
    _input = choiceAt(index, true, _input);
    // The list itself can change too: once another device is chosen, the disconnected entry is no
    // longer added.
    Q_EMIT devicesChanged();
}

void AudioProfileEditForm::chooseOutput(int index)
{
    _output = choiceAt(index, false, _output);
    Q_EMIT devicesChanged();
}

void AudioProfileEditForm::chooseRinger(int index)
{
    _ringer = choiceAt(index, false, _ringer);
    Q_EMIT devicesChanged();
}

void AudioProfileEditForm::rescan()
{
    // The holder announces the new reading, and the form follows its signal.
    if (wired())
        in().devices->invalidate();
}

QString AudioProfileEditForm::testText() const
{
    // Checked first, because an earlier test's `_hasTest` stays set during a new recording. The
    // elapsed time is taken at the moment of reading and moves on with the `testChanged` of each
    // sample.
    if (_recordStart)
        return QStringLiteral("Grabando… ") +
               secondsText(_recordStart->msecsTo(QDateTime::currentDateTime())) +
               QStringLiteral(" (hasta ") + QString::number(maxTestSeconds) + QStringLiteral(" s)");
    if (_hasTest)
        return QStringLiteral("Prueba de ") + secondsText(_testDurationMs) +
               QStringLiteral(": escuchala con ▶ en la salida");
    return QString();
}

QString AudioProfileEditForm::playing() const
{
    switch (_playing) {
    case Playing::output:
        return QStringLiteral("output");
    case Playing::ringer:
        return QStringLiteral("ringer");
    case Playing::none:
        break;
    }
    return QStringLiteral("none");
}

void AudioProfileEditForm::setPlaying(Playing playing)
{
    if (_playing == playing)
        return;
    _playing = playing;
    Q_EMIT playingChanged();
}

void AudioProfileEditForm::sample()
{
    // A tick may find nothing recording or the engine gone; then there is no level to read.
    if (!_recordStart || !in().engine)
        return;
    // The limit is 30 * 1000 = 30000 ms: a tick at 29950 ms still adds a level, one at 30000 ms
    // stops the test.
    if (_recordStart->msecsTo(QDateTime::currentDateTime()) < maxTestSeconds * 1000) {
        _levels.append(in().engine->micRecordingLevel());
        Q_EMIT testChanged();
        return;
    }
    // The pointer is passed as a parameter, which the coroutine keeps in its frame; a capture
    // would live in the lambda object, which is gone once this function returns.
    auto stopping = [](QPointer<AudioProfileEditForm> self) -> QCoro::Task<void> {
        auto stopped = self->stopMicTest();
        const QString error = co_await stopped;
        // No view call waits for this stop, so its error travels by signal instead of as an
        // answer.
        if (self && !error.isEmpty())
            Q_EMIT self->testFailed(error);
    };
    detach(stopping(this), QStringLiteral("Fin de la prueba del micrófono"));
}

QCoro::Task<QString> AudioProfileEditForm::startMicTest()
{
    QPointer<AudioProfileEditForm> self(this);
    QPointer<SipEngine> engine = in().engine;
    if (!engine || recording())
        co_return QString();
    // A running playback is ended before the microphone is opened. Both pointers are checked again
    // after the wait, as either object can go during it.
    if (_playing != Playing::none) {
        auto stopping = engine->stopLocalPlayback();
        co_await stopping;
        if (!self || !engine)
            co_return QString();
        setPlaying(Playing::none);
    }
    QDir().mkpath(audioDir());
    // Taken before the engine is asked, so an older editor that closes from now on no longer
    // treats the file as its own.
    _testNumber = ++latestTestNumber;
    // Set before the wait: if the form goes while the recording is starting, the destructor must
    // take the route that stops the engine first.
    _testInEngine = true;
    try {
        auto starting = engine->startMicRecording(
            _testPath, _input ? std::optional<QString>(_input->id()) : std::nullopt);
        co_await starting;
    } catch (const SipException &e) {
        // The recording never started, so the destructor may delete the file directly.
        if (self)
            _testInEngine = false;
        co_return e.message();
    }
    // The form went while the engine was starting; its destructor has already dealt with the
    // recording and the file.
    if (!self)
        co_return QString();
    // The clock starts after the engine's answer, so the time it took to open the device doesn't
    // count towards the limit.
    _recordStart = QDateTime::currentDateTime();
    _levels.clear();
    _levelTimer.start();
    Q_EMIT testChanged();
    co_return QString();
}

QCoro::Task<QString> AudioProfileEditForm::stopMicTest()
{
    QPointer<AudioProfileEditForm> self(this);
    QPointer<SipEngine> engine = in().engine;
    if (!engine || !recording())
        co_return QString();
    _levelTimer.stop();
    // Marked stopped before the wait, so a second stop (button and time limit) does nothing.
    _recordStart.reset();
    std::chrono::milliseconds duration{0};
    try {
        auto stopping = engine->stopMicRecording();
        duration = co_await stopping;
    } catch (const SipException &e) {
        // No test to listen to: the editor says why and is ready for another.
        if (self) {
            // The form gives up its claim on the engine here, so closing it later deletes the file
            // without asking for another stop.
            _testInEngine = false;
            _hasTest = false;
            _levels.clear();
            Q_EMIT testChanged();
        }
        co_return e.message();
    }
    if (!self)
        co_return QString();
    _testInEngine = false;
    _testDurationMs = duration.count();
    _hasTest = true;
    // The levels sampled live are replaced by the file's own outline of `wavPeakCount` values, 160
    // for a short or a long test alike. If the file can't be read or isn't 16-bit PCM, the sampled
    // levels stay.
    if (const std::optional<AudioFileBytes> bytes = readAudioFile(_testPath)) {
        if (const std::optional<QList<double>> peaks = wavPeaks(bytes->bytes()))
            _levels = QList<qreal>(peaks->begin(), peaks->end());
    }
    Q_EMIT testChanged();
    co_return QString();
}

// Finds the file for the ringer test: first the globally configured ringtone, or the default one
// when none is set, then the first built-in ringtone if that has no file. Answers nothing when
// there are no built-in ones.
QCoro::Task<std::optional<QString>> AudioProfileEditForm::ringerFile()
{
    QPointer<SipEngine> engine = in().engine;
    const std::optional<QString> global =
        wired() ? resolveRingtone(in().ringtones->state()).value : std::nullopt;
    auto finding = engine->ringtoneFile(global.value_or(defaultRingtone));
    std::optional<QString> file = co_await finding;
    if (file || !engine)
        co_return file;
    auto listing = engine->builtInRingtones();
    const QStringList builtIns = co_await listing;
    if (builtIns.isEmpty() || !engine)
        co_return std::nullopt;
    auto again = engine->ringtoneFile(builtInRingtonePrefix + builtIns.first());
    co_return co_await again;
}

// Plays the test or the ringtone, or stops it when the same one is already playing. Answers an
// error text, empty when there is none.
QCoro::Task<QString> AudioProfileEditForm::play(QString what)
{
    QPointer<AudioProfileEditForm> self(this);
    QPointer<SipEngine> engine = in().engine;
    const Playing asked = what == QLatin1String("ringer") ? Playing::ringer : Playing::output;
    if (!engine)
        co_return QString();
    // Remembered before the stop, which resets `_playing`. If "output" is playing, asking for
    // "output" ends after the stop, while asking for "ringer" stops it and goes on to the
    // ringtone.
    const Playing before = _playing;
    if (before != Playing::none) {
        auto stopping = engine->stopLocalPlayback();
        co_await stopping;
        if (!self)
            co_return QString();
        setPlaying(Playing::none);
    }
    if (before == asked)
        co_return QString();
    std::optional<QString> file;
    std::optional<DeviceChoice> device;
    if (asked == Playing::output) {
        file = _testPath;
        device = _output;
    } else {
        auto finding = ringerFile();
        file = co_await finding;
        device = _ringer;
    }
    // Looking for the ringtone may have waited, so the form is checked before its members are
    // used.
    if (!self)
        co_return QString();
    if (!file)
        co_return QStringLiteral("No se encontró el archivo del timbre");
    setPlaying(asked);
    // An empty device id stands for the system's device, as in the pickers.
    auto playing = _player->playFile(*file, device ? device->id() : QString());
    const QString error = co_await playing;
    // Another `play` may have taken over during the wait. If "ringer" was started while this call
    // waited on "output", `_playing` is now `ringer` and must not be reset here.
    if (self && self->_playing == asked)
        self->setPlaying(Playing::none);
    co_return error;
}

QCoro::QmlTask AudioProfileEditForm::toggleMicTest()
{
    return [](QPointer<AudioProfileEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return testAnswer(QString());
        // The state is read when the button is pressed: a test that the time limit has just ended
        // counts as not recording, so the press starts a new one.
        if (self->recording()) {
            auto stopping = self->stopMicTest();
            const QString error = co_await stopping;
            co_return testAnswer(error);
        }
        auto starting = self->startMicTest();
        const QString error = co_await starting;
        co_return testAnswer(error);
    }(this);
}

QCoro::QmlTask AudioProfileEditForm::toggleOutputTest()
{
    return [](QPointer<AudioProfileEditForm> self) -> QCoro::Task<QVariant> {
        // Without a finished test there is nothing to play, and during a recording the file is
        // still being written. Both answer done, so no toast appears.
        if (!self || !self->_hasTest || self->recording())
            co_return testAnswer(QString());
        auto playing = self->play(QStringLiteral("output"));
        const QString error = co_await playing;
        co_return testAnswer(error);
    }(this);
}

QCoro::QmlTask AudioProfileEditForm::toggleRingerTest()
{
    return [](QPointer<AudioProfileEditForm> self) -> QCoro::Task<QVariant> {
        // The ringtone needs no finished test, but it is not played into a running recording.
        if (!self || self->recording())
            co_return testAnswer(QString());
        auto playing = self->play(QStringLiteral("ringer"));
        const QString error = co_await playing;
        co_return testAnswer(error);
    }(this);
}

QCoro::QmlTask AudioProfileEditForm::saveFromView()
{
    return [](QPointer<AudioProfileEditForm> self) -> QCoro::Task<QVariant> {
        if (!self || !self->canSave() || !self->in().settings)
            co_return QVariant::fromValue(ActionResult::refused());
        AudioProfile profile;
        // A new profile gets its id here, on saving; an existing one keeps its own, so the stored
        // entry can be matched.
        profile.id = self->_isNew ? AudioProfile::newId() : self->_profileId;
        profile.name = self->_name.trimmed();
        profile.input = self->_input;
        profile.output = self->_output;
        profile.ringer = self->_ringer;
        QPointer<AudioSettingsNotifier> settings = self->in().settings;
        auto saving = settings->saveProfile(profile);
        co_await saving;
        // After the wait only the local `profile` is read, so the form may have closed while the
        // settings were saving.
        co_return QVariant::fromValue(
            ActionResult::done(QStringLiteral("Guardado: ") + profile.name));
    }(this);
}

QCoro::QmlTask AudioProfileEditForm::removeFromView()
{
    // Takes the notifier and the id as parameters instead of the form, so the deletion doesn't
    // depend on the form staying open. A new profile has an empty id and is refused.
    return [](QPointer<AudioSettingsNotifier> settings, QString id) -> QCoro::Task<QVariant> {
        if (!settings || id.isEmpty())
            co_return QVariant::fromValue(ActionResult::refused());
        auto deleting = settings->deleteProfile(id);
        co_await deleting;
        co_return QVariant::fromValue(ActionResult::done());
    }(in().settings, _profileId);
}

} // namespace vintor
