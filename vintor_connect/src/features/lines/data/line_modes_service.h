#pragma once

#include "features/call/call.h"
#include "features/history/history.h"
#include "features/lines/data/line_modes_notifiers.h"
#include "sip_engine.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// Carries out the lines' modes on incoming calls: do not disturb, automatic answer,
/// answer-and-hang-up and silent answer. It drives the engine directly, so no automatic hold
/// or mute defaults come with its actions; each ringing call is handled once.
class LineModesService : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        SipEngine &engine;
        LineModeSources lineModes;
        AutoAnswerOneAtATimeNotifier &oneAtATime;
        CallHistoryNotifier &history;
        CallIdSet &automatedCalls;
        CallIdSet &silentCalls;
        SipController *controller = nullptr;
    };

    explicit LineModesService(Sources sources, QObject *parent = nullptr);
    ~LineModesService() override;

    /// The user takes over a silently answered call.
    QCoro::Task<Result<void>> takeSilent(QString callId);
    /// Stops the subscription; set updates and history marks become no-ops.
    void dispose();

    /// Whether another call (dialled, ringing far away, connected or held) keeps the
    /// automatic answers back while the one-at-a-time switch is on.
    [[nodiscard]] bool busy(const SipCall &call) const;

private:
    void _onCall(const SipCall &call);
    void _pushAutoAnswerLines();
    void _safely(QCoro::Task<void> action);
    void _mark(const SipCall &call, AutoHandled kind);
    void _setAutomated(const QString &callId, bool on);
    void _setSilent(const QString &callId, bool on);

    QPointer<SipEngine> _engine;
    LineModeSources _sources;
    QPointer<AutoAnswerOneAtATimeNotifier> _oneAtATime;
    QPointer<CallHistoryNotifier> _history;
    QPointer<CallIdSet> _automated;
    QPointer<CallIdSet> _silent;
    QPointer<SipController> _controller;
    QMetaObject::Connection _sub;
    QSet<QString> _seen;
    QSet<QString> _pendingHangups;
    std::optional<AutoAnswerLines> _pushedAutoAnswer;
    bool _disposed = false;
};

} // namespace vintor
