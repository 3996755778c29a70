#pragma once

#include "features/autoanswer/autoanswer.h"
#include "features/history/domain/call_log_entry.h"
#include "sip_engine.h"
#include "storage/stored_setting.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The call history, newest first: every call that ends, as the engine reports it, kept in
/// memory and in the "call_log" records. Marks of calls handled without the user may arrive
/// before the call's entry and wait for it. The calls the engine reports ended during one pass
/// of the event loop join the list in one change, after that pass: a burst of ended calls costs
/// one new list and one round of its followers, not one per call.
class CallHistoryNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QList<CallLogEntry>;

    /// Subscribes to the engine's call updates, then starts the load.
    explicit CallHistoryNotifier(SipEngine &engine, QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _state; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }
    /// While the load runs: the newest stored entries (a screenful), newest first, read ahead
    /// of the rest so that a list can show them at once; empty once the load is over.
    [[nodiscard]] const State &newest() const { return _newest; }

    QCoro::Task<void> add(CallLogEntry entry);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> clear();
    QCoro::Task<void> markAutoHandled(QString callId, AutoHandled kind);
    QCoro::Task<void> markAutoAnswered(QString callId);
    /// The calls ended so far, in the list and written: takes the updates the engine posted
    /// and the calls waiting for the next pass of the event loop at once, then waits until
    /// every write under way has ended.
    QCoro::Task<void> settle();

Q_SIGNALS:
    void stateChanged();
    void loaded();
    void newestChanged();
    /// The last write under way ended.
    void settled();

private:
    QCoro::Task<void> _load();
    void _setState(State next);
    /// Puts `arrived` (oldest first) at the front of the list in one change, each with the
    /// mark that waits for it, an entry that came twice once with its last value; the entries
    /// put, newest first.
    State _put(QList<CallLogEntry> arrived);
    void _takeEnded();
    QCoro::Task<void> _save(State entries);

    State _state;
    State _newest;
    /// Deletes and a clear made while the load runs: the loaded records they name stay out.
    QSet<QString> _removedWhileLoading;
    bool _clearedWhileLoading = false;
    QHash<QString, AutoHandled> _pendingMarks;
    /// Calls the engine reported ended and not in the list yet, oldest first.
    QList<CallLogEntry> _ended;
    bool _takeQueued = false;
    bool _loaded = false;
    /// Writes of entries under way.
    int _saving = 0;
    QPointer<CallUpdateStream> _updates;
};

/// Which history entries the user has seen: all created up to `readUntil`, and single calls.
struct HistoryRead
{
    std::optional<MorvaneDateTime> readUntil;
    /// In the order they were marked; no duplicates.
    QStringList callIds;

    [[nodiscard]] bool isInitial() const { return !readUntil && callIds.isEmpty(); }
    [[nodiscard]] bool isRead(const CallLogEntry &entry) const;
    /// The entry needs the user's attention: a missed, answered-by-machine or do-not-disturb
    /// call not read yet, or a call whose message (when given) is not heard.
    [[nodiscard]] bool isUnseen(const CallLogEntry &entry,
                                const std::optional<VoiceMessage> &message) const;

    /// Throws std::invalid_argument for a value of another shape.
    [[nodiscard]] static HistoryRead fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const HistoryRead &, const HistoryRead &) = default;
};

/// The read state ("vintor_history_read"); marking read also marks the calls' messages heard.
class HistoryReadNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_history_read");

    explicit HistoryReadNotifier(VoiceMessagesNotifier &messages, QObject *parent = nullptr);

    [[nodiscard]] const HistoryRead &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    QCoro::Task<void> markRead(QString callId);
    QCoro::Task<void> markAllRead();

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    QPointer<VoiceMessagesNotifier> _messages;
    StoredSetting<HistoryRead> _setting;
};

/// The number on the history's badge: the calls needing attention and the unheard messages,
/// counted once each. Follows the history, the read state and the messages.
class CallsIndicator : public QObject
{
    Q_OBJECT
public:
    CallsIndicator(CallHistoryNotifier &history, HistoryReadNotifier &read,
                   VoiceMessagesNotifier &messages, QObject *parent = nullptr);

    [[nodiscard]] int count() const { return _count; }
    /// The count for these values.
    [[nodiscard]] static int countOf(const QList<CallLogEntry> &history, const HistoryRead &read,
                                     const QList<VoiceMessage> &messages);

Q_SIGNALS:
    void countChanged();

private:
    void _recompute();

    QPointer<CallHistoryNotifier> _history;
    QPointer<HistoryReadNotifier> _read;
    QPointer<VoiceMessagesNotifier> _messages;
    int _count = 0;
};

/// The newest outgoing entry with a remote user, from which the dialer redials.
[[nodiscard]] std::optional<CallLogEntry> lastOutgoingCall(const QList<CallLogEntry> &history);

} // namespace vintor
