#include "features/history/data/call_history_notifiers.h"
#include "features/history/history.h"

#include "core/detach.h"
#include "core/result.h"
#include "data/morvane_data.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "storage/json_text.h"
#include "storage/morvane_database.h"
#include "storage/sqlite_storage_driver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

namespace {
/// About this many records per page of the history's load, and at most so many pages.
constexpr qint64 historyLoadPage = 250;
constexpr qint64 historyLoadPages = 64;
/// The newest entries read ahead of the rest: more than a screenful of cards.
constexpr int historyNewestCount = 30;
} // namespace

// Awaited tasks are named locals first: GCC 12 can destroy temporaries of a co_await
// expression twice.

CallHistoryNotifier::CallHistoryNotifier(SipEngine &engine, QObject *parent)
    : QObject(parent), _updates(engine.callUpdates())
{
    connect(engine.callUpdates(), &CallUpdateStream::callUpdated, this,
            [this](const SipCall &call) {
                if (call.state() != CallState::ended && call.state() != CallState::failed)
                    return;
                _ended.append(CallLogEntry::fromCall(call));
                if (!std::exchange(_takeQueued, true))
                    QMetaObject::invokeMethod(this, &CallHistoryNotifier::_takeEnded,
                                              Qt::QueuedConnection);
            });
    detach(_load(), QStringLiteral("history: load"));
}

void CallHistoryNotifier::_setState(State next)
{
    _state = std::move(next);
    Q_EMIT stateChanged();
}

namespace {

/// Parses one page of "call_log" rows (rowid, data) on a pool thread, so that the JSON of a
/// long history never holds the event loop; a row that does not read fails the page.
QCoro::Task<std::vector<CallLogEntry>> parsedOffTheLoop(QList<QVariantList> rows)
{
    auto promise = std::make_shared<QPromise<std::vector<CallLogEntry>>>();
    QFuture<std::vector<CallLogEntry>> parsed = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, rows = std::move(rows)] {
        try {
            std::vector<CallLogEntry> records;
            records.reserve(size_t(rows.size()));
            for (const QVariantList &row : rows)
                records.push_back(
                    CallLogEntry::fromJson(parseJsonText(row.value(1).toString().toStdString())));
            promise->addResult(std::move(records));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    auto waiting = qCoro(parsed).waitForFinished();
    co_await waiting;
    // Throws what the parse threw.
    co_return parsed.takeResult();
}

/// One page of the history's rows, read by the database's worker and parsed off the loop.
QCoro::Task<std::vector<CallLogEntry>> pageParsed(std::shared_ptr<MorvaneDatabase> database,
                                                  QString sql, QVariantList range)
{
    auto reading = database->query(std::move(sql), std::move(range));
    SqlQueryResult page = co_await reading;
    auto parsing = parsedOffTheLoop(std::move(page.rows));
    co_return co_await parsing;
}

/// Newest first, as the holder's list, on a pool thread too. The entries are ordered by index
/// and then put in place once each: moving an entry around costs a copy of all its texts.
QCoro::Task<CallHistoryNotifier::State> sortedOffTheLoop(std::vector<CallLogEntry> records)
{
    using State = CallHistoryNotifier::State;
    auto promise = std::make_shared<QPromise<State>>();
    QFuture<State> sorted = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, records = std::make_shared<std::vector<CallLogEntry>>(std::move(records))] {
            std::vector<qsizetype> order(records->size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = qsizetype(i);
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
                return (*records)[size_t(a)].startedAt() > (*records)[size_t(b)].startedAt();
            });
            State list;
            list.reserve(qsizetype(order.size()));
            for (qsizetype i : order)
                list.append(std::move((*records)[size_t(i)]));
            promise->addResult(std::move(list));
            promise->finish();
        });
    auto waiting = qCoro(sorted).waitForFinished();
    co_await waiting;
    co_return sorted.takeResult();
}

} // namespace

QCoro::Task<void> CallHistoryNotifier::_load()
{
    QPointer<CallHistoryNotifier> self(this);
    State stored;
    auto work = [&stored, self]() -> QCoro::Task<void> {
        // Read in pages straight from the collection's table and parsed on pool threads, so
        // that a long history never stalls the event loop. A record that does not read fails
        // the whole load.
        const StoragePolicy policy = CallLogEntry::fixedPolicy();
        auto opening = SqliteStorageDriver::shared().getDatabase(
            SqliteStorageDriver::resolveDatabaseName(policy));
        const std::shared_ptr<MorvaneDatabase> database = co_await opening;
        auto probing = database->query(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
            {policy.collectionName});
        const SqlQueryResult table = co_await probing;
        if (table.rows.isEmpty())
            co_return; // nothing was ever saved
        // The pages follow the rows' order, never arithmetic on their ids (any 64-bit value
        // is a valid row id, and the distance between two can overflow): one query steps down
        // the table's row ids from the last written one and names the id that opens each page
        // (about `historyLoadPage` rows, at most `historyLoadPages` pages), with the count and
        // the lowest id. Each step is a seek and a walk of one page's rows in the table's own
        // order, so that the whole costs about one pass over the ids.
        auto measuring = database->query(
            QStringLiteral(
                "WITH RECURSIVE total(n) AS (SELECT count(*) FROM \"%1\"), span(s) AS (SELECT "
                "max(%2, (n + %3 - 1) / %3) FROM total), opens(id) AS (SELECT max(rowid) FROM "
                "\"%1\" UNION ALL SELECT (SELECT rowid FROM \"%1\" WHERE rowid <= opens.id ORDER "
                "BY rowid DESC LIMIT 1 OFFSET (SELECT s FROM span)) FROM opens WHERE opens.id IS "
                "NOT NULL) SELECT id, (SELECT n FROM total), (SELECT min(rowid) FROM \"%1\") "
                "FROM opens WHERE id IS NOT NULL")
                .arg(policy.collectionName, QString::number(historyLoadPage),
                     QString::number(historyLoadPages)));
        const SqlQueryResult extent = co_await measuring;
        if (!self)
            co_return;
        if (extent.rows.isEmpty())
            co_return;
        const qint64 rows = extent.rows.value(0).value(1).toLongLong();
        const qint64 lowest = extent.rows.value(0).value(2).toLongLong();
        QList<qint64> opens;
        for (const QVariantList &row : extent.rows)
            opens << row.value(0).toLongLong();
        // Every page is asked for at once: the worker reads them one after another without
        // waiting for the event loop, and each page is parsed on a pool thread of its own as
        // soon as it is read. The last written rows come first: they hold the newest calls,
        // which are offered before the rest (a screenful, sorted; the whole list then sorts
        // exactly). A page ends just above where the next one opens: that id is below the
        // page's own first one, so adding one cannot overflow.
        const QString sql =
            QStringLiteral("SELECT rowid, data FROM \"%1\" WHERE rowid BETWEEN ? AND ?")
                .arg(policy.collectionName);
        std::vector<QCoro::Task<std::vector<CallLogEntry>>> parsing;
        for (qsizetype i = 0; i < opens.size(); ++i) {
            const qint64 from = i + 1 < opens.size() ? opens[i + 1] + 1 : lowest;
            parsing.push_back(pageParsed(database, sql, {from, opens[i]}));
        }
        // A page that did not parse fails the load once the others are done with.
        std::vector<std::vector<CallLogEntry>> parsed(parsing.size());
        std::exception_ptr failure;
        for (size_t i = 0; i < parsing.size(); ++i) {
            try {
                parsed[i] = co_await parsing[i];
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            if (i == 0 && !failure && self && !self->_loaded && !parsed[0].empty()) {
                std::vector<CallLogEntry> newest = parsed[0];
                const auto cut = newest.begin() +
                                 std::min<qsizetype>(historyNewestCount, qsizetype(newest.size()));
                std::partial_sort(
                    newest.begin(), cut, newest.end(),
                    [](const auto &a, const auto &b) { return a.startedAt() > b.startedAt(); });
                self->_newest = State(newest.begin(), cut);
                Q_EMIT self->newestChanged();
            }
        }
        std::vector<CallLogEntry> records;
        records.reserve(size_t(rows));
        for (auto page = parsed.rbegin(); page != parsed.rend(); ++page)
            std::move(page->begin(), page->end(), std::back_inserter(records));
        if (failure)
            std::rethrow_exception(failure);
        auto sorting = sortedOffTheLoop(std::move(records));
        stored = co_await sorting;
    };
    auto guarded = runGuarded(std::move(work));
    const Result<void> outcome = co_await guarded;
    if (!self)
        co_return;
    _loaded = true;
    // Whoever showed the newest ones sees the whole list next (or, when the load failed or
    // found nothing, the list as it was).
    const bool hadNewest = !_newest.isEmpty();
    _newest.clear();
    if (_clearedWhileLoading)
        stored.clear();
    else if (!_removedWhileLoading.isEmpty())
        stored.removeIf(
            [&](const CallLogEntry &e) { return _removedWhileLoading.contains(e.id()); });
    _removedWhileLoading.clear();
    _clearedWhileLoading = false;
    if (outcome.isError()) {
        qCDebug(lcHistory).noquote()
            << QStringLiteral("No se pudo leer el historial: ") + outcome.failure().toString();
    } else if (!stored.isEmpty()) {
        // The calls recorded while the load ran stay; the loaded ones, already newest first,
        // come as they are when there are none.
        State next;
        if (_state.isEmpty()) {
            next = std::move(stored);
        } else {
            next = _state;
            QSet<QString> ids;
            for (const CallLogEntry &entry : next)
                ids.insert(entry.id());
            for (CallLogEntry &entry : stored)
                if (!ids.contains(entry.id()))
                    next.append(std::move(entry));
            std::stable_sort(next.begin(), next.end(), [](const auto &a, const auto &b) {
                return a.startedAt() > b.startedAt();
            });
        }
        _setState(std::move(next));
    } else if (hadNewest) {
        Q_EMIT newestChanged();
    }
    if (hadNewest && outcome.isError())
        Q_EMIT newestChanged();
    Q_EMIT loaded();
}

QCoro::Task<void> CallHistoryNotifier::add(CallLogEntry entry)
{
    State put = _put({std::move(entry)});
    auto saving = _save(std::move(put));
    co_await saving;
}

CallHistoryNotifier::State CallHistoryNotifier::_put(QList<CallLogEntry> arrived)
{
    State put;
    put.reserve(arrived.size());
    QSet<QString> ids;
    for (auto it = arrived.rbegin(); it != arrived.rend(); ++it) {
        if (ids.contains(it->id()))
            continue;
        ids.insert(it->id());
        if (const auto mark = _pendingMarks.find(it->callId()); mark != _pendingMarks.end()) {
            put.append(it->markAutoHandled(mark.value()));
            _pendingMarks.erase(mark);
        } else {
            put.append(std::move(*it));
        }
    }
    State next;
    next.reserve(_state.size() + put.size());
    next.append(put);
    for (const CallLogEntry &old : std::as_const(_state)) {
        if (!ids.contains(old.id()))
            next.append(old);
    }
    _setState(std::move(next));
    return put;
}

void CallHistoryNotifier::_takeEnded()
{
    _takeQueued = false;
    if (_ended.isEmpty())
        return;
    State put = _put(std::exchange(_ended, {}));
    detach(_save(std::move(put)), QStringLiteral("history: add"));
}

QCoro::Task<void> CallHistoryNotifier::settle()
{
    QPointer<CallHistoryNotifier> self(this);
    // The updates the engine has posted and not delivered yet: a call it ended just now.
    if (_updates)
        QCoreApplication::sendPostedEvents(_updates, QEvent::MetaCall);
    if (!self)
        co_return;
    _takeEnded();
    while (self && self->_saving > 0)
        co_await qCoro(self.data(), &CallHistoryNotifier::settled);
}

QCoro::Task<void> CallHistoryNotifier::_save(State entries)
{
    ++_saving;
    // The list may go while its write runs.
    const auto ended = qScopeGuard([self = QPointer<CallHistoryNotifier>(this)] {
        if (self && --self->_saving == 0)
            Q_EMIT self->settled();
    });
    // Oldest first, as they ended: the last written records hold the newest calls.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const CallLogEntry &entry = *it;
        auto work = [&entry]() { return entry.save(); };
        auto guarded = runGuarded(std::move(work));
        const Result<void> outcome = co_await guarded;
        if (outcome.isError())
            qCDebug(lcHistory).noquote()
                << QStringLiteral("No se pudo guardar: ") + outcome.failure().toString();
    }
}

QCoro::Task<void> CallHistoryNotifier::remove(QString id)
{
    State next = _state;
    next.removeIf([&](const CallLogEntry &e) { return e.id() == id; });
    if (!_loaded) {
        _removedWhileLoading.insert(id);
        _newest.removeIf([&](const CallLogEntry &e) { return e.id() == id; });
    }
    _setState(std::move(next));
    auto work = [&id]() { return MorvaneData::remove(id, CallLogEntry::fixedPolicy()); };
    auto guarded = runGuarded(std::move(work));
    co_await guarded;
}

QCoro::Task<void> CallHistoryNotifier::clear()
{
    // The calls that ended before the clear go with it.
    _ended.clear();
    if (!_loaded) {
        _clearedWhileLoading = true;
        _newest.clear();
    }
    _setState(State());
    auto work = []() { return MorvaneData::clear(CallLogEntry::fixedPolicy()); };
    auto guarded = runGuarded(std::move(work));
    co_await guarded;
}

QCoro::Task<void> CallHistoryNotifier::markAutoHandled(QString callId, AutoHandled kind)
{
    for (const CallLogEntry &entry : _state) {
        if (entry.callId() != callId)
            continue;
        if (entry.autoHandled() == kind)
            co_return;
        auto adding = add(entry.markAutoHandled(kind));
        co_await adding;
        co_return;
    }
    // The call still rings: the mark waits for its entry.
    _pendingMarks.insert(callId, kind);
}

QCoro::Task<void> CallHistoryNotifier::markAutoAnswered(QString callId)
{
    return markAutoHandled(std::move(callId), AutoHandled::answeringMachine);
}

bool HistoryRead::isRead(const CallLogEntry &entry) const
{
    if (callIds.contains(entry.callId()))
        return true;
    return readUntil && entry.createdAt().instant() <= readUntil->instant();
}

bool HistoryRead::isUnseen(const CallLogEntry &entry,
                           const std::optional<VoiceMessage> &message) const
{
    const bool needsAttention = entry.outcome() == CallOutcome::missed ||
                                entry.autoHandled() == AutoHandled::answeringMachine ||
                                entry.autoHandled() == AutoHandled::doNotDisturb;
    if (needsAttention && !isRead(entry))
        return true;
    return message && !message->heard;
}

HistoryRead HistoryRead::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("the stored read state is not an object");
    HistoryRead read;
    if (const auto it = json.find("readUntil"); it != json.end()) {
        if (!it->is_string())
            throw std::invalid_argument("the stored readUntil is not a text");
        read.readUntil = MorvaneDateTime::parse(QString::fromStdString(it->get<std::string>()));
    }
    if (const auto it = json.find("callIds"); it != json.end()) {
        if (!it->is_array())
            throw std::invalid_argument("the stored callIds are not a list");
        for (const MorvaneJson &item : *it) {
            if (!item.is_string())
                continue;
            const QString id = QString::fromStdString(item.get<std::string>());
            if (!read.callIds.contains(id))
                read.callIds.append(id);
        }
    }
    return read;
}

MorvaneJson HistoryRead::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    if (readUntil)
        json["readUntil"] = readUntil->toIso8601String().toStdString();
    MorvaneJson ids = MorvaneJson::array();
    for (const QString &id : callIds)
        ids.push_back(id.toStdString());
    json["callIds"] = std::move(ids);
    return json;
}

HistoryReadNotifier::HistoryReadNotifier(VoiceMessagesNotifier &messages, QObject *parent)
    : QObject(parent), _messages(&messages),
      _setting({.key = storageKey,
                .decode = &HistoryRead::fromJson,
                .encode = [](const HistoryRead &read) { return read.toJson(); },
                .merge =
                    [](const HistoryRead &current, HistoryRead stored, bool) {
                        return current.isInitial() ? std::optional<HistoryRead>(std::move(stored))
                                                   : std::nullopt;
                    },
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudo leer qué llamadas están vistas"),
                .unwrittenText = QStringLiteral("No se pudo guardar qué llamadas están vistas"),
                .category = &lcHistory,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = [this] { Q_EMIT loaded(); }})
{
    _setting.startLoading();
}

QCoro::Task<void> HistoryReadNotifier::markRead(QString callId)
{
    QPointer<VoiceMessagesNotifier> messages = _messages;
    HistoryRead next = state();
    if (!next.callIds.contains(callId))
        next.callIds.append(callId);
    auto writing = _setting.change(std::move(next), SettingTouch::all());
    co_await writing;
    if (messages) {
        if (const auto message = messages->byId(callId); message && !message->heard) {
            auto marking = messages->markHeard(callId);
            co_await marking;
        }
    }
}

QCoro::Task<void> HistoryReadNotifier::markAllRead()
{
    QPointer<VoiceMessagesNotifier> messages = _messages;
    auto writing = _setting.change(HistoryRead{MorvaneDateTime::now(), {}}, SettingTouch::all());
    co_await writing;
    if (messages) {
        auto marking = messages->markAllHeard();
        co_await marking;
    }
}

CallsIndicator::CallsIndicator(CallHistoryNotifier &history, HistoryReadNotifier &read,
                               VoiceMessagesNotifier &messages, QObject *parent)
    : QObject(parent), _history(&history), _read(&read), _messages(&messages)
{
    connect(&history, &CallHistoryNotifier::stateChanged, this, &CallsIndicator::_recompute);
    connect(&read, &HistoryReadNotifier::stateChanged, this, &CallsIndicator::_recompute);
    connect(&messages, &VoiceMessagesNotifier::stateChanged, this, &CallsIndicator::_recompute);
    _recompute();
}

int CallsIndicator::countOf(const QList<CallLogEntry> &history, const HistoryRead &read,
                            const QList<VoiceMessage> &messages)
{
    QHash<QString, const VoiceMessage *> byId;
    byId.reserve(messages.size());
    for (const VoiceMessage &message : messages)
        byId.insert(message.id, &message);
    QSet<QString> ids;
    for (const CallLogEntry &entry : history) {
        const QString callId = entry.callId();
        const VoiceMessage *message = byId.value(callId);
        const std::optional<VoiceMessage> found =
            message ? std::optional<VoiceMessage>(*message) : std::nullopt;
        if (read.isUnseen(entry, found))
            ids.insert(callId);
    }
    for (const VoiceMessage &message : messages) {
        if (!message.heard)
            ids.insert(message.id);
    }
    return int(ids.size());
}

void CallsIndicator::_recompute()
{
    if (!_history || !_read || !_messages)
        return;
    const int next = countOf(_history->state(), _read->state(), _messages->state());
    if (next != _count) {
        _count = next;
        Q_EMIT countChanged();
    }
}

std::optional<CallLogEntry> lastOutgoingCall(const QList<CallLogEntry> &history)
{
    for (const CallLogEntry &entry : history) {
        if (entry.direction() == CallDirection::outgoing && !entry.remoteUser().isEmpty())
            return entry;
    }
    return std::nullopt;
}

} // namespace vintor
