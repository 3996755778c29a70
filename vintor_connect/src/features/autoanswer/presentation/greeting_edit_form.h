#pragma once

#include "features/autoanswer/presentation/auto_answer_view_sources.h"
#include "view_object.h"

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroQmlTask>

#include <chrono>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// A greeting as its editor saved it: its id, and whether it is the general greeting after the
/// save.
class SavedGreeting
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString greetingId MEMBER greetingId CONSTANT)
    Q_PROPERTY(bool general MEMBER general CONSTANT)
public:
    QString greetingId;
    bool general = false;

    friend bool operator==(const SavedGreeting &, const SavedGreeting &) = default;
};

/// The greeting editor's state: the name, the audio it holds (recorded from the default
/// microphone or imported from a WAV file, both kept in the greetings folder), and the files
/// it made. Every file it made that was not saved is deleted when the form goes away.
class GreetingEditForm : VINTOR_VIEW_OBJECT(AutoAnswerViews, AutoAnswerViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The answering machine's, handed over by the view that makes it.
    Q_PROPERTY(vintor::AutoAnswerViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(bool isNew READ isNew NOTIFY startedChanged)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY audioChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY audioChanged)
    Q_PROPERTY(QString path READ path NOTIFY audioChanged)
    /// "Grabando… 00:03", "Sin audio" or "Audio de 00:05".
    Q_PROPERTY(QString audioText READ audioText NOTIFY audioChanged)
    Q_PROPERTY(QString recordLabel READ recordLabel NOTIFY audioChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
public:
    explicit GreetingEditForm(QObject *parent = nullptr);
    explicit GreetingEditForm(Sources sources, QObject *parent = nullptr);

    ~GreetingEditForm() override;

    /// Edits the greeting with that id, or a new one for an empty or unknown id.
    Q_INVOKABLE void start(const QString &greetingId = QString());

    [[nodiscard]] bool isNew() const { return !_greeting.has_value(); }
    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &name);
    [[nodiscard]] bool recording() const { return _recordingStart.has_value(); }
    [[nodiscard]] bool hasAudio() const { return !_path.isEmpty(); }
    [[nodiscard]] QString path() const { return _path; }
    [[nodiscard]] QString audioText() const;
    [[nodiscard]] QString recordLabel() const;
    [[nodiscard]] bool canSave() const;
    /// Every file recorded or imported here.
    [[nodiscard]] const QStringList &created() const { return _created; }

    /// Starts or stops the recording: done, or refused with the error's toast.
    Q_INVOKABLE QCoro::QmlTask toggleRecording();
    /// Asks for a WAV file and holds a copy of it: done (also when the dialog was cancelled),
    /// or refused with the error's toast.
    Q_INVOKABLE QCoro::QmlTask importWav();
    /// Stores the greeting: done with its toast and the `SavedGreeting` as the value, or
    /// refused.
    Q_INVOKABLE QCoro::QmlTask saveFromView();

    QCoro::Task<QString> toggle();
    QCoro::Task<QString> import();

Q_SIGNALS:
    void startedChanged();
    void nameChanged();
    void audioChanged();
    void canSaveChanged();

protected:
    void wire() override;

private:
    std::optional<Greeting> _greeting;
    QString _name;
    QString _path;
    std::chrono::milliseconds _duration{0};
    QStringList _created;
    std::optional<QDateTime> _recordingStart;
    QString _recordingPath;
    QTimer _ticker;
    bool _saved = false;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::SavedGreeting)
