/*
 * Keeps the draft of one greeting while it is edited: start() loads it, recording or importing
 * replaces its audio, and saveFromView() stores it. toggle() and import() return an error text,
 * where empty means success, a cancelled dialog or a form that has gone; their view-facing
 * wrappers turn it into an ActionResult. Because the form can be destroyed while a coroutine
 * waits, they hold it in a QPointer and test that before touching members again. Files made along
 * the way are listed in _created for the destructor to clean up.
 */
#include "features/autoanswer/presentation/greeting_edit_form.h"

#include "core/detach.h"
#include "features/audio/audio.h"
#include "features/call/call.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

GreetingEditForm::GreetingEditForm(QObject *parent) : ViewObject(parent)
{
    // While recording, each tick makes views read audioText again, since its elapsed time comes
    // from the clock and no member changes. At four ticks a second the shown seconds lag only
    // slightly.
    _ticker.setInterval(250);
    connect(&_ticker, &QTimer::timeout, this, &GreetingEditForm::audioChanged);
    // canSave is computed from the name and the audio, so a change of either has to announce it as
    // well.
    connect(this, &GreetingEditForm::nameChanged, this, &GreetingEditForm::canSaveChanged);
    connect(this, &GreetingEditForm::audioChanged, this, &GreetingEditForm::canSaveChanged);
}

// Delegates first, so the connections are in place before the sources are taken.
GreetingEditForm::GreetingEditForm(Sources sources, QObject *parent) : GreetingEditForm(parent)
{
    take(std::move(sources));
}

void GreetingEditForm::wire()
{
    watch(in().engine);
    watch(in().greetings);
    Q_EMIT startedChanged();
    Q_EMIT audioChanged();
}

GreetingEditForm::~GreetingEditForm()
{
    _ticker.stop();
    // A destructor cannot wait for the engine, so the stop is detached to finish without the form.
    if (recording() && in().engine)
        detach(in().engine->stopMicRecording(), QStringLiteral("Parar la grabación"));
    // Only files made here are listed, so the stored audio of an edited greeting is not touched.
    // After recording A, then B, and saving, A is deleted and B kept; without a save both go.
    for (const QString &file : _created) {
        if (!(_saved && file == _path))
            deleteAudioFile(file);
    }
}

void GreetingEditForm::start(const QString &greetingId)
{
    _greeting =
        wired() && !greetingId.isEmpty() ? in().greetings->state().byId(greetingId) : std::nullopt;
    _name = _greeting ? _greeting->name : QString();
    _path = _greeting ? _greeting->path : QString();
    _duration = _greeting ? _greeting->duration : std::chrono::milliseconds(0);
    Q_EMIT startedChanged();
    Q_EMIT nameChanged();
    Q_EMIT audioChanged();
}

QString GreetingEditForm::stackTitle() const
{
    return isNew() ? QStringLiteral("Nueva grabación") : QStringLiteral("Editar grabación");
}

void GreetingEditForm::setName(const QString &name)
{
    // Emits only on a real change, which keeps a two-way binding with a text field from going
    // round in circles.
    if (_name == name)
        return;
    _name = name;
    Q_EMIT nameChanged();
}

QString GreetingEditForm::audioText() const
{
    // Tested before hasAudio, because the previous audio stays in _path while a new take is being
    // recorded.
    if (_recordingStart)
        return QStringLiteral("Grabando… ") +
               formatDuration(std::chrono::milliseconds(
                   _recordingStart->msecsTo(QDateTime::currentDateTime())));
    if (!hasAudio())
        return QStringLiteral("Sin audio");
    return QStringLiteral("Audio de ") + formatDuration(_duration);
}

QString GreetingEditForm::recordLabel() const
{
    if (recording())
        return QStringLiteral("Detener");
    return hasAudio() ? QStringLiteral("Volver a grabar") : QStringLiteral("Grabar");
}

bool GreetingEditForm::canSave() const
{
    // Recording is ruled out because _path would still name the earlier audio. The name is trimmed
    // as in saveFromView, so blanks alone do not count.
    return !recording() && hasAudio() && !_name.trimmed().isEmpty();
}

QCoro::Task<QString> GreetingEditForm::toggle()
{
    QPointer<GreetingEditForm> self(this);
    QPointer<SipEngine> engine = in().engine;
    if (!engine)
        co_return QStringLiteral("El motor SIP no está disponible");
    if (!recording()) {
        // Waits for local playback to end before opening the microphone, so a greeting being
        // listened to does not run into the new take.
        auto stopping = engine->stopLocalPlayback();
        co_await stopping;
        if (!self || !engine)
            co_return QString();
        const QString path = newGreetingPath();
        try {
            auto starting = engine->startMicRecording(path);
            co_await starting;
        } catch (const SipException &e) {
            co_return e.message();
        }
        if (!self)
            co_return QString();
        // Set only after the engine has started, so a failed start leaves recording() false. _path
        // is not changed yet: the earlier audio remains the draft's until the new take proves
        // usable.
        _created.append(path);
        _recordingStart = QDateTime::currentDateTime();
        _recordingPath = path;
        _ticker.start();
        Q_EMIT audioChanged();
        co_return QString();
    }
    _ticker.stop();
    // Cleared before the wait so that a second press meanwhile does nothing twice.
    _recordingStart.reset();
    Q_EMIT audioChanged();
    std::chrono::milliseconds length{0};
    try {
        auto stopping = engine->stopMicRecording();
        length = co_await stopping;
    } catch (const SipException &e) {
        co_return e.message();
    }
    if (!self)
        co_return QString();
    // A take of 499 ms is refused and one of 500 ms is kept. After a refusal _path and _duration
    // still describe the earlier audio, and the short file waits in _created for the destructor.
    if (length < std::chrono::milliseconds(500))
        co_return QStringLiteral("La grabación quedó vacía: probá de nuevo");
    _path = _recordingPath;
    _duration = length;
    Q_EMIT audioChanged();
    co_return QString();
}

QCoro::Task<QString> GreetingEditForm::import()
{
    QPointer<GreetingEditForm> self(this);
    // The copied shared_ptr keeps the dialogs alive during the wait, even if the form goes away.
    const std::shared_ptr<const FileDialogClient> dialogs = in().dialogs;
    if (!dialogs)
        co_return QStringLiteral("No se pueden abrir archivos");
    auto asking = dialogs->openFile(QStringLiteral("Elegí una grabación"), {wavFileType()});
    const std::optional<QString> chosen = co_await asking;
    if (!chosen || !self)
        co_return QString();
    const std::optional<AudioFileBytes> bytes = readAudioFile(*chosen);
    // A file that cannot be read and one without a WAV duration end in the same message.
    const std::optional<std::chrono::milliseconds> length =
        bytes ? wavDuration(bytes->bytes()) : std::nullopt;
    if (!length)
        co_return QStringLiteral("El archivo no es un WAV");
    // The draft points at this copy, so the greeting does not depend on the chosen file staying
    // where it is.
    const QString copy = copyAudioFile(*chosen, newGreetingPath());
    _created.append(copy);
    // A name already typed is kept. Otherwise "Bienvenida.WAV" suggests "Bienvenida": the
    // extension is matched in any case and its 4 characters are cut.
    if (_name.trimmed().isEmpty()) {
        QString base = QFileInfo(*chosen).fileName();
        if (base.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
            base.chop(4);
        setName(base);
    }
    _path = copy;
    _duration = *length;
    Q_EMIT audioChanged();
    co_return QString();
}

namespace {

/// A recording's or an import's answer to its view: done, or refused with the error's toast.
QVariant answered(const QString &error)
{
    return QVariant::fromValue(error.isEmpty() ? ActionResult::done()
                                               : ActionResult::refused(error));
}

} // namespace

QCoro::QmlTask GreetingEditForm::toggleRecording()
{
    // The form is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the first wait.
    return [](QPointer<GreetingEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return answered(QString());
        auto toggling = self->toggle();
        const QString error = co_await toggling;
        co_return answered(error);
    }(this);
}

QCoro::QmlTask GreetingEditForm::importWav()
{
    return [](QPointer<GreetingEditForm> self) -> QCoro::Task<QVariant> {
        if (!self)
            co_return answered(QString());
        QString error;
        try {
            auto importing = self->import();
            error = co_await importing;
        } catch (const std::exception &e) {
            // Unlike toggle(), import() catches nothing itself, so an exception from the dialog or
            // the file work becomes the error text here.
            error = QString::fromUtf8(e.what());
        }
        co_return answered(error);
    }(this);
}

QCoro::QmlTask GreetingEditForm::saveFromView()
{
    return [](QPointer<GreetingEditForm> self) -> QCoro::Task<QVariant> {
        // Refused without a text, since canSave already tells the view when saving is possible.
        if (!self || !self->canSave() || !self->in().greetings)
            co_return QVariant::fromValue(ActionResult::refused());
        Greeting greeting;
        // An edited greeting keeps its id, so the save replaces it; a new one gets an id from the
        // clock.
        greeting.id =
            self->_greeting
                ? self->_greeting->id
                : QStringLiteral("gr-") +
                      QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
        greeting.name = self->_name.trimmed();
        greeting.path = self->_path;
        greeting.duration = self->_duration;
        // Set before the wait, so that if the form is destroyed during the save, its destructor
        // keeps the file the greeting points to.
        self->_saved = true;
        QPointer<GreetingsNotifier> greetings = self->in().greetings;
        auto saving = greetings->save(greeting);
        co_await saving;
        // Read after the save, and through the local pointer and greeting rather than the form,
        // which may be gone by now.
        const bool general = greetings && greetings->state().generalId == greeting.id;
        co_return QVariant::fromValue(
            ActionResult::done(QStringLiteral("Guardada: ") + greeting.name,
                               QVariant::fromValue(SavedGreeting{greeting.id, general})));
    }(this);
}

} // namespace vintor
