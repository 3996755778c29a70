/*
 * Gives QML one view of the call history, drawn from four notifiers held by guarded pointers;
 * reads that need one answer with an empty value, false or 0 once it is gone. A change of the
 * entries runs `_refresh`, which fills the list model and goes on to `_refreshRead`; a change of
 * the read marks or voice messages runs `_refreshRead` alone. The entry model and the unseen call
 * ids are kept here, while the other answers are worked out from the notifiers on each call.
 */
#include "features/history/presentation/call_history_qml.h"

#include <QHash>
#include <QSet>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString goneMessage = QStringLiteral("El historial ya no está disponible");

} // namespace

CallHistoryQml::CallHistoryQml(CallHistoryNotifier *history, HistoryReadNotifier *read,
                               VoiceMessagesNotifier *messages, CallsIndicator *indicator,
                               QObject *parent)
    : QObject(parent), _history(history), _read(read), _messages(messages), _indicator(indicator)
{
    QObject::connect(history, &CallHistoryNotifier::stateChanged, this, &CallHistoryQml::_refresh);
    QObject::connect(history, &CallHistoryNotifier::loaded, this, &CallHistoryQml::loadedChanged);
    QObject::connect(read, &HistoryReadNotifier::stateChanged, this, &CallHistoryQml::_refreshRead);
    QObject::connect(messages, &VoiceMessagesNotifier::stateChanged, this,
                     &CallHistoryQml::_refreshRead);
    QObject::connect(indicator, &CallsIndicator::countChanged, this,
                     &CallHistoryQml::badgeCountChanged);
    // State the notifiers already hold sends no signal, so the first fill is made here.
    _refresh();
}

CallHistoryQml *CallHistoryQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CallHistoryQml>::forEngine(js);
}

void CallHistoryQml::_refresh()
{
    if (!_history)
        return;
    _entries.applyValues(_history->state(), [](const CallLogEntry &e) { return e.id(); });
    Q_EMIT stateChanged();
    // New or removed entries can change which calls are unseen, even with the read marks and
    // messages as they were.
    _refreshRead();
}

void CallHistoryQml::_refreshRead()
{
    QStringList unseen;
    if (_history && _read && _messages) {
        // Borrows pointers into the list from `state()`, keyed by message id, which is the call's
        // id; that list must outlive the loop below.
        QHash<QString, const VoiceMessage *> messages;
        for (const VoiceMessage &message : _messages->state())
            messages.insert(message.id, &message);
        const HistoryRead &read = _read->state();
        QSet<QString> listed;
        for (const CallLogEntry &e : _history->state()) {
            const QString callId = e.callId();
            // A call with several unseen entries is listed once, at the first of them: unseen
            // entries of calls A, B, A give [A, B].
            if (listed.contains(callId))
                continue;
            const VoiceMessage *message = messages.value(callId);
            if (read.isUnseen(e, message ? std::optional<VoiceMessage>(*message) : std::nullopt)) {
                unseen << callId;
                listed.insert(callId);
            }
        }
    }
    // Stays quiet when nothing changed. The comparison covers order too, so [A, B] turning into
    // [B, A] is announced.
    if (unseen == _unseen)
        return;
    _unseen = unseen;
    Q_EMIT readChanged();
}

bool CallHistoryQml::loaded() const
{
    return _history && _history->isLoaded();
}

QVariant CallHistoryQml::lastOutgoing() const
{
    if (!_history)
        return {};
    const std::optional<CallLogEntry> last = lastOutgoingCall(_history->state());
    return last ? QVariant::fromValue(*last) : QVariant();
}

int CallHistoryQml::badgeCount() const
{
    return _indicator ? _indicator->count() : 0;
}

// Scans the history for the entry id. The pointer leads into the notifier's state, so callers use
// it or copy from it at once and don't keep it.
const CallLogEntry *CallHistoryQml::_find(const QString &id) const
{
    if (!_history)
        return nullptr;
    for (const CallLogEntry &e : _history->state())
        if (e.id() == id)
            return &e;
    return nullptr;
}

QVariant CallHistoryQml::entry(const QString &id) const
{
    const CallLogEntry *e = _find(id);
    return e ? QVariant::fromValue(*e) : QVariant();
}

bool CallHistoryQml::isRead(const QString &id) const
{
    const CallLogEntry *e = _find(id);
    return e && _read && _read->state().isRead(*e);
}

bool CallHistoryQml::isUnseen(const QString &id) const
{
    const CallLogEntry *e = _find(id);
    return e && _read && _messages && _read->state().isUnseen(*e, _messages->byId(e->callId()));
}

QCoro::QmlTask CallHistoryQml::remove(const QString &id)
{
    return holderAction(
        _history, [id](CallHistoryNotifier &h) { return h.remove(id); }, goneMessage);
}

QCoro::QmlTask CallHistoryQml::clear()
{
    return holderAction(
        _history, [](CallHistoryNotifier &h) { return h.clear(); }, goneMessage);
}

QCoro::QmlTask CallHistoryQml::markRead(const QString &callId)
{
    return holderAction(
        _read, [callId](HistoryReadNotifier &r) { return r.markRead(callId); }, goneMessage);
}

QCoro::QmlTask CallHistoryQml::markAllRead()
{
    return holderAction(
        _read, [](HistoryReadNotifier &r) { return r.markAllRead(); }, goneMessage);
}

} // namespace vintor
