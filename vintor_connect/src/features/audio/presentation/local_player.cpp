/*
 * Plays local files through the SIP engine and keeps the playing flag in step with the coroutines
 * that wait for it. The QML call to play wraps playFile and turns its error text into an action
 * result, while stop ends the engine's playback and then clears the flag. The coroutines work on
 * guarded pointers, since the player or the engine can be destroyed while they are suspended.
 */
#include "features/audio/presentation/local_player.h"

#include "core/detach.h"

#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

QString secondsText(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

LocalPlayer::LocalPlayer(SipEngine *engine, QObject *parent) : ViewObject(parent), _engine(engine)
{
}

LocalPlayer::~LocalPlayer()
{
    // A destructor cannot await, so the stopping task is handed to detach. An idle player must not
    // stop here, as it would cut off another player's sound.
    if (_playing && _engine)
        detach(_engine->stopLocalPlayback(), QStringLiteral("Parar la reproducción"));
}

void LocalPlayer::setPlaying(bool playing)
{
    if (_playing == playing)
        return;
    _playing = playing;
    Q_EMIT playingChanged();
}

// The strings are taken by value so that the coroutine frame owns them across the suspension.
QCoro::Task<QString> LocalPlayer::playFile(QString path, QString outputId)
{
    QPointer<LocalPlayer> self(this);
    QPointer<SipEngine> engine = _engine;
    if (!engine)
        co_return QStringLiteral("El motor SIP no está disponible");
    // Numbers this play: if a second one starts while run 1 waits, the counter is 2 when run 1
    // ends, and the flag stays true for the newer play.
    const int run = ++_run;
    setPlaying(true);
    QString error;
    try {
        auto playing = engine->playLocal(
            path, outputId.isEmpty() ? std::nullopt : std::optional<QString>(outputId));
        co_await playing;
    } catch (const SipException &e) {
        error = e.message();
    }
    // A newer play of this player owns the flag now.
    if (self && self->_run == run)
        self->setPlaying(false);
    co_return error;
}

QCoro::QmlTask LocalPlayer::play(const QString &path, const QString &outputId)
{
    // The lambda captures nothing and gets everything as parameters, because parameters are copied
    // into the coroutine frame while captures would die with the temporary lambda.
    return [](QPointer<LocalPlayer> self, QString path, QString outputId) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::refused());
        auto playing = self->playFile(path, outputId);
        const QString error = co_await playing;
        co_return QVariant::fromValue(error.isEmpty() ? ActionResult::done()
                                                      : ActionResult::refused(error));
    }(this, path, outputId);
}

QCoro::QmlTask LocalPlayer::stop()
{
    return [](QPointer<LocalPlayer> self, QPointer<SipEngine> engine) -> QCoro::Task<QVariant> {
        if (engine) {
            auto stopping = engine->stopLocalPlayback();
            co_await stopping;
        }
        if (self)
            self->setPlaying(false);
        co_return true;
    }(this, _engine);
}

QCoro::QmlTask LocalPlayer::ringtoneFile(const QString &value)
{
    return [](QPointer<SipEngine> engine, QString value) -> QCoro::Task<QVariant> {
        const QString missing = QStringLiteral("No se encontró el archivo del timbre");
        if (!engine)
            co_return QVariant::fromValue(ActionResult::refused(missing));
        // No engine and no file found give the same refusal, so the view has one case to handle.
        auto finding = engine->ringtoneFile(value);
        const std::optional<QString> file = co_await finding;
        co_return QVariant::fromValue(file ? ActionResult::done({}, *file)
                                           : ActionResult::refused(missing));
    }(_engine, value);
}

} // namespace vintor
