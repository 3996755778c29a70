#pragma once

#include "features/audio/presentation/audio_view_sources.h"
#include "sip_engine.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// Plays one local audio file through the SIP engine for a view (a play button, a preview).
/// The engine plays one local file at a time: another player starting ends this one's
/// playback, whose `play` then completes and `playing` goes back to false. A player that goes
/// away while playing stops the playback.
class LocalPlayer : VINTOR_VIEW_OBJECT(AudioViews, AudioViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The engine it plays through (the audio feature's), handed over by the view that makes it.
    Q_PROPERTY(
        vintor::AudioViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
public:
    explicit LocalPlayer(QObject *parent = nullptr) : ViewObject(parent) {}
    /// Over the engine alone (the only source it plays through).
    explicit LocalPlayer(SipEngine *engine, QObject *parent = nullptr);
    ~LocalPlayer() override;

    [[nodiscard]] bool playing() const { return _playing; }

    /// Plays the file on the output with that id (empty: the default output) until it ends or
    /// is stopped: done, or refused with the engine's message as the toast (for example
    /// "No existe el archivo …").
    Q_INVOKABLE QCoro::QmlTask play(const QString &path, const QString &outputId = QString());
    /// Stops the engine's local playback.
    Q_INVOKABLE QCoro::QmlTask stop();
    /// The file of a ringtone value as the result's value; refused, with the toast that says
    /// so, when it is missing.
    Q_INVOKABLE QCoro::QmlTask ringtoneFile(const QString &value);

    /// Plays and answers the engine's error message, empty when it played (C++ callers).
    QCoro::Task<QString> playFile(QString path, QString outputId);

Q_SIGNALS:
    void playingChanged();

protected:
    void wire() override { _engine = in().engine; }

private:
    void setPlaying(bool playing);

    /// Its own hold of the engine: a player made over the engine alone has no other sources.
    QPointer<SipEngine> _engine;
    bool _playing = false;
    int _run = 0;
};

} // namespace vintor
