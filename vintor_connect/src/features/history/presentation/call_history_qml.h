#pragma once

#include "features/history/data/call_history_notifiers.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The call history and what the user has seen of it, as views see them: the entries as a
/// list model, which calls need attention, the badge count and the redial source, and the
/// history's actions, each answering with an `ActionResult`.
class CallHistoryQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CallHistory)
    QML_SINGLETON
    /// The entries, newest first, keyed by entry id (rows: `CallLogEntry`).
    Q_PROPERTY(vintor::SnapshotListModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    /// The newest outgoing entry with a remote user (a `CallLogEntry`), or nothing.
    Q_PROPERTY(QVariant lastOutgoing READ lastOutgoing NOTIFY stateChanged)
    /// The call ids of the entries that are unseen, in history order.
    Q_PROPERTY(QStringList unseenCallIds READ unseenCallIds NOTIFY readChanged)
    Q_PROPERTY(bool hasUnseen READ hasUnseen NOTIFY readChanged)
    /// The number on the history's badge.
    Q_PROPERTY(int badgeCount READ badgeCount NOTIFY badgeCountChanged)
public:
    CallHistoryQml(CallHistoryNotifier *history, HistoryReadNotifier *read,
                   VoiceMessagesNotifier *messages, CallsIndicator *indicator,
                   QObject *parent = nullptr);

    static CallHistoryQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *entries() { return &_entries; }
    [[nodiscard]] bool loaded() const;
    [[nodiscard]] QVariant lastOutgoing() const;
    [[nodiscard]] QStringList unseenCallIds() const { return _unseen; }
    [[nodiscard]] bool hasUnseen() const { return !_unseen.isEmpty(); }
    [[nodiscard]] int badgeCount() const;

    /// The entry (a `CallLogEntry`), or nothing.
    Q_INVOKABLE QVariant entry(const QString &id) const;
    /// Whether the entry with that id counts as read; false for an unknown id.
    Q_INVOKABLE bool isRead(const QString &id) const;
    /// Whether the entry with that id needs attention (with its call's voice message).
    Q_INVOKABLE bool isUnseen(const QString &id) const;

    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);
    Q_INVOKABLE QCoro::QmlTask clear();
    /// Marks the call read and its voice message heard.
    Q_INVOKABLE QCoro::QmlTask markRead(const QString &callId);
    /// Marks everything up to now read and every voice message heard.
    Q_INVOKABLE QCoro::QmlTask markAllRead();

Q_SIGNALS:
    void stateChanged();
    void loadedChanged();
    void readChanged();
    void badgeCountChanged();

private:
    void _refresh();
    void _refreshRead();
    [[nodiscard]] const CallLogEntry *_find(const QString &id) const;

    QPointer<CallHistoryNotifier> _history;
    QPointer<HistoryReadNotifier> _read;
    QPointer<VoiceMessagesNotifier> _messages;
    QPointer<CallsIndicator> _indicator;
    GadgetListModel<CallLogEntry> _entries;
    QStringList _unseen;
};

} // namespace vintor
