#pragma once

#include "features/audio/presentation/audio_view_sources.h"
#include "features/audio/presentation/local_player.h"
#include "view_object.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <QCoroQmlTask>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The profile editor's state: the name, the three device choices with the pickers' items
/// (the engine's devices of the needed capability, and a chosen one that is absent as
/// "(desconectado)"), and the device tests through the engine's real devices: a microphone
/// recording of at most 30 s drawn as levels, the recording played through the chosen output,
/// and the ringtone played through the chosen ringer. The test file lives only as long as the
/// form: a form that goes while the engine records (or starts or stops recording) has the
/// recording stopped and deletes the file once the engine let go of it.
class AudioProfileEditForm : VINTOR_VIEW_OBJECT(AudioViews, AudioViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The audio feature's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::AudioViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(bool isNew READ isNew NOTIFY startedChanged)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameChanged)
    Q_PROPERTY(bool devicesLoading READ devicesLoading NOTIFY devicesChanged)
    /// "No se pudieron leer los dispositivos: " and the engine's message, or "".
    Q_PROPERTY(QString devicesError READ devicesError NOTIFY devicesChanged)
    /// {value, text} maps; "Del sistema" (value "") first.
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList outputs READ outputs NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList ringers READ ringers NOTIFY devicesChanged)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY devicesChanged)
    Q_PROPERTY(int outputIndex READ outputIndex NOTIFY devicesChanged)
    Q_PROPERTY(int ringerIndex READ ringerIndex NOTIFY devicesChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY testChanged)
    Q_PROPERTY(bool hasTest READ hasTest NOTIFY testChanged)
    Q_PROPERTY(QList<qreal> levels READ levels NOTIFY testChanged)
    /// "Grabando… 1.2 s (hasta 30 s)" or "Prueba de 2.5 s: escuchala con ▶ en la salida".
    Q_PROPERTY(QString testText READ testText NOTIFY testChanged)
    /// "none", "output" or "ringer".
    Q_PROPERTY(QString playing READ playing NOTIFY playingChanged)
public:
    static constexpr int maxTestSeconds = 30;

    explicit AudioProfileEditForm(QObject *parent = nullptr);
    explicit AudioProfileEditForm(Sources sources, QObject *parent = nullptr);
    ~AudioProfileEditForm() override;

    /// Edits the profile with that id, or a new one for an empty or unknown id.
    Q_INVOKABLE void start(const QString &profileId = QString());

    [[nodiscard]] bool isNew() const { return _isNew; }
    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &name);
    [[nodiscard]] bool canSave() const { return !_name.trimmed().isEmpty(); }
    [[nodiscard]] bool devicesLoading() const;
    [[nodiscard]] QString devicesError() const;
    [[nodiscard]] QVariantList microphones() const;
    [[nodiscard]] QVariantList outputs() const;
    [[nodiscard]] QVariantList ringers() const;
    [[nodiscard]] int microphoneIndex() const;
    [[nodiscard]] int outputIndex() const;
    [[nodiscard]] int ringerIndex() const;
    [[nodiscard]] bool recording() const { return _recordStart.has_value(); }
    [[nodiscard]] bool hasTest() const { return _hasTest; }
    [[nodiscard]] QList<qreal> levels() const { return _levels; }
    [[nodiscard]] QString testText() const;
    [[nodiscard]] QString playing() const;
    [[nodiscard]] QString testPath() const { return _testPath; }
    [[nodiscard]] std::optional<DeviceChoice> microphone() const { return _input; }
    [[nodiscard]] std::optional<DeviceChoice> output() const { return _output; }
    [[nodiscard]] std::optional<DeviceChoice> ringer() const { return _ringer; }

    /// Chooses the picker's item; the disconnected item keeps the current choice.
    Q_INVOKABLE void chooseMicrophone(int index);
    Q_INVOKABLE void chooseOutput(int index);
    Q_INVOKABLE void chooseRinger(int index);
    /// "Buscar de nuevo": the engine lists its devices again.
    Q_INVOKABLE void rescan();

    /// Starts or stops the microphone test: done, or refused with the engine's message as its
    /// toast when it could not start or stop.
    Q_INVOKABLE QCoro::QmlTask toggleMicTest();
    /// Plays or stops the test through the chosen output: done, or refused with the error's
    /// toast.
    Q_INVOKABLE QCoro::QmlTask toggleOutputTest();
    /// Plays or stops the ringtone through the chosen ringer: done, or refused with the
    /// error's toast.
    Q_INVOKABLE QCoro::QmlTask toggleRingerTest();
    /// Stores the profile: done with its toast, or refused.
    Q_INVOKABLE QCoro::QmlTask saveFromView();
    /// Deletes the profile: done, or refused when there is none to delete.
    Q_INVOKABLE QCoro::QmlTask removeFromView();

    QCoro::Task<QString> startMicTest();
    /// Answers the engine's message when the recording could not be stopped, else empty.
    QCoro::Task<QString> stopMicTest();
    QCoro::Task<QString> play(QString what);

Q_SIGNALS:
    void startedChanged();
    void nameChanged();
    void devicesChanged();
    void testChanged();
    void playingChanged();
    /// The test stopped at its time limit could not be ended; the view shows why.
    void testFailed(const QString &message);

protected:
    void wire() override;

private:
    enum class Playing { none, output, ringer };
    [[nodiscard]] QVariantList pickerItems(const std::optional<DeviceChoice> &chosen,
                                           bool record) const;
    [[nodiscard]] static int indexIn(const QVariantList &items,
                                     const std::optional<DeviceChoice> &chosen);
    [[nodiscard]] std::optional<DeviceChoice>
    choiceAt(int index, bool record, const std::optional<DeviceChoice> &current) const;
    void setPlaying(Playing playing);
    void sample();
    QCoro::Task<std::optional<QString>> ringerFile();

    QString _profileId;
    bool _isNew = true;
    QString _name;
    std::optional<DeviceChoice> _input;
    std::optional<DeviceChoice> _output;
    std::optional<DeviceChoice> _ringer;
    QString _testPath;
    /// The number of this editor's latest microphone test, 0 before the first: the test file
    /// is this editor's while no later test has started.
    int _testNumber = 0;
    /// From the moment the engine is asked to record until it answers the stop: the engine
    /// may be writing the test file.
    bool _testInEngine = false;
    bool _hasTest = false;
    std::optional<QDateTime> _recordStart;
    qint64 _testDurationMs = 0;
    QTimer _levelTimer;
    QList<qreal> _levels;
    Playing _playing = Playing::none;
    /// Made with the sources, over their engine.
    std::optional<LocalPlayer> _player;
};

} // namespace vintor
