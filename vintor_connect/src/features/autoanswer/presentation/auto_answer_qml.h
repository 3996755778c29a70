#pragma once

#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The lines' answering-machine settings as views see them.
class AutoAnswerSettingsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AutoAnswerSettings)
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    /// Line id to its settings (an `AutoAnswerConfig`), for the lines that have any.
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY stateChanged)
public:
    explicit AutoAnswerSettingsQml(AutoAnswerNotifier *settings, QObject *parent = nullptr);

    static AutoAnswerSettingsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool loaded() const;
    [[nodiscard]] QVariantMap settings() const;

    /// The line's settings (an `AutoAnswerConfig`), the defaults when it has none.
    Q_INVOKABLE QVariant of(const QString &lineId) const;
    Q_INVOKABLE bool has(const QString &lineId) const;
    /// Saves the line's settings with the given changes over its current ones: any of
    /// "enabled", "delaySeconds", "after" (a member name), "maxRecordSeconds", "greetingId"
    /// and "useGeneral" (true goes back to the general greeting). A change of the wrong type
    /// fails the action and saves nothing.
    Q_INVOKABLE QCoro::QmlTask save(const QString &lineId, const QVariantMap &changes);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &lineId);

Q_SIGNALS:
    void stateChanged();
    void loadedChanged();

private:
    QPointer<AutoAnswerNotifier> _settings;
};

/// The greeting library as views see it.
class GreetingsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Greetings)
    QML_SINGLETON
    /// The greetings in the order they were first saved, keyed by id (rows: `Greeting`).
    Q_PROPERTY(vintor::SnapshotListModel *greetings READ greetings CONSTANT)
    /// The general greeting's id; empty when there is none.
    Q_PROPERTY(QString generalId READ generalId NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
public:
    GreetingsQml(GreetingsNotifier *greetings, AutoAnswerNotifier *settings,
                 QObject *parent = nullptr);

    static GreetingsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *greetings() { return &_greetings; }
    [[nodiscard]] QString generalId() const;
    [[nodiscard]] bool loaded() const;

    /// The greeting (a `Greeting`), or nothing.
    Q_INVOKABLE QVariant byId(const QString &id) const;
    /// The greeting the line's answering machine would play (a `Greeting`), or nothing.
    Q_INVOKABLE QVariant forLine(const QString &lineId) const;
    /// Saves a greeting (replacing the one with its id); an empty id makes a new greeting,
    /// whose id is the result's value.
    Q_INVOKABLE QCoro::QmlTask save(const QString &id, const QString &name, const QString &path,
                                    qint64 durationMs);
    Q_INVOKABLE QCoro::QmlTask setGeneral(const QString &id);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);

Q_SIGNALS:
    void stateChanged();
    void loadedChanged();

private:
    void _refresh();

    QPointer<GreetingsNotifier> _library;
    QPointer<AutoAnswerNotifier> _settings;
    GadgetListModel<Greeting> _greetings;
};

/// The callers' voice messages as views see them.
class VoiceMessagesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceMessages)
    QML_SINGLETON
    /// The messages, newest first, keyed by call id (rows: `VoiceMessage`).
    Q_PROPERTY(vintor::SnapshotListModel *messages READ messages CONSTANT)
    Q_PROPERTY(int unheardCount READ unheardCount NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
public:
    explicit VoiceMessagesQml(VoiceMessagesNotifier *messages, QObject *parent = nullptr);

    static VoiceMessagesQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *messages() { return &_messages; }
    [[nodiscard]] int unheardCount() const;
    [[nodiscard]] bool loaded() const;

    /// The message of that call (a `VoiceMessage`), or nothing.
    Q_INVOKABLE QVariant byId(const QString &id) const;
    /// Deletes the message and its file.
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);
    /// Deletes every message and its file.
    Q_INVOKABLE QCoro::QmlTask clear();
    Q_INVOKABLE QCoro::QmlTask markHeard(const QString &id);
    Q_INVOKABLE QCoro::QmlTask markAllHeard();

Q_SIGNALS:
    void stateChanged();
    void loadedChanged();

private:
    void _refresh();

    QPointer<VoiceMessagesNotifier> _notifier;
    GadgetListModel<VoiceMessage> _messages;
};

/// What the answering machine is doing with each call, as the call cards show it.
class AutoAnswerStatusQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AutoAnswerStatus)
    QML_SINGLETON
    /// Call id to its status text, for the calls the machine works on.
    Q_PROPERTY(QVariantMap statuses READ statuses NOTIFY stateChanged)
public:
    explicit AutoAnswerStatusQml(AutoAnswerStatus *status, QObject *parent = nullptr);

    static AutoAnswerStatusQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] QVariantMap statuses() const;
    /// The call's status text; empty when the machine is not working on it.
    Q_INVOKABLE QString statusOf(const QString &callId) const;

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<AutoAnswerStatus> _status;
};

} // namespace vintor
