#pragma once

#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "sip_engine.h"
#include "state_scope.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// The answering machine: answers a ringing call after the line's delay, plays the greeting,
/// then hangs up, hands the call over or records the caller's message; marks the history and
/// stores the message when the call ends. Every timer it arms belongs to one call and ends
/// with that call or with the service.
class AutoAnswerService : public QObject
{
    Q_OBJECT
public:
    static inline const QString playingText =
        QStringLiteral("Contestador: reproduciendo el mensaje");
    static inline const QString recordingText = QStringLiteral("Contestador: grabando el mensaje");
    static inline const QString handedOverText =
        QStringLiteral("Contestador: mensaje reproducido, la llamada sigue");

    struct Sources
    {
        SipEngine &engine;
        AutoAnswerNotifier &settings;
        GreetingsNotifier &greetings;
        LineModesNotifier &modes;
        AutoAnswerOneAtATimeNotifier &oneAtATime;
        CallHistoryNotifier &history;
        VoiceMessagesNotifier &messages;
        CallIdSet &automatedCalls;
        AutoAnswerStatus &status;
        std::function<bool(const QString &)> fileExists;
        /// How long the answer may take to connect.
        std::chrono::milliseconds answerWait = std::chrono::seconds(10);
    };

    explicit AutoAnswerService(Sources sources, QObject *parent = nullptr);
    ~AutoAnswerService() override;

    /// Stops following calls and cancels every timer.
    void dispose();

private:
    void _onCall(const SipCall &call);
    QCoro::Task<void> _answer(QString callId, AutoAnswerConfig settings, QString greetingPath);
    QCoro::Task<void> _hangup(QString callId);
    QCoro::Task<void> _finish(SipCall call);
    void _cancelTimer(QHash<QString, QTimer *> &timers, const QString &callId);
    void _setStatus(const QString &callId, const std::optional<QString> &text);
    void _setAutomated(const QString &callId, bool on);
    [[nodiscard]] std::optional<SipCall> _active(const QString &callId) const;

    QPointer<SipEngine> _engine;
    QPointer<AutoAnswerNotifier> _settings;
    QPointer<GreetingsNotifier> _greetings;
    QPointer<LineModesNotifier> _modes;
    QPointer<AutoAnswerOneAtATimeNotifier> _oneAtATime;
    QPointer<CallHistoryNotifier> _history;
    QPointer<VoiceMessagesNotifier> _messages;
    QPointer<CallIdSet> _automated;
    QPointer<AutoAnswerStatus> _status;
    std::function<bool(const QString &)> _fileExists;
    std::chrono::milliseconds _answerWait;
    QMetaObject::Connection _sub;
    QHash<QString, QTimer *> _pending;
    /// The recording limit of each call being recorded.
    QHash<QString, QTimer *> _limits;
    QSet<QString> _answered;
    QHash<QString, QDateTime> _recordingSince;
    bool _disposed = false;
};

} // namespace vintor
