/*
 * Loads the lines' mute defaults from MorvaneStorage on construction and writes the whole map back
 * on each set. A stored map that cannot be applied, because a record does not read or a line was
 * set first, is kept as raw JSON in _unappliedStored. _storedForm merges those records with _state
 * at each write, and _setLines tells it which lines the user has decided on since, so that their
 * old records are not written again.
 */
#include "features/lines/data/call_mute_defaults_repository.h"
#include "features/lines/lines.h"

#include "storage/morvane_storage.h"

#include <QPointer>

#include <exception>

#include "vintor_namespace.h"

namespace vintor {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

CallMuteDefaultsNotifier::CallMuteDefaultsNotifier(QObject *parent) : QObject(parent)
{
    // The task handle goes when the constructor returns, while the coroutine carries on by itself;
    // _load therefore has to guard against this object's end.
    auto loading = _load();
}

CallMuteDefaults CallMuteDefaultsNotifier::of(const QString &lineId) const
{
    return _state.value(lineId);
}

QCoro::Task<void> CallMuteDefaultsNotifier::_load()
{
    // The notifier may be deleted while the read is awaited, so this is checked before a member is
    // touched again.
    QPointer<CallMuteDefaultsNotifier> self(this);
    std::optional<MorvaneJson> stored;
    try {
        auto getJsonTask = MorvaneStorage::getJson(storageKey);
        stored = co_await getJsonTask;
    } catch (const std::exception &) {
        // A failed load keeps the defaults; nothing is reported.
    }
    if (!self)
        co_return;
    // Set after a failed read as well, so that whoever waits for the load is not held up by it.
    _loaded = true;
    if (stored && stored->is_object()) {
        // Filled apart from _state: if a later record throws, the ones read before it are dropped
        // with it.
        State read;
        bool readable = true;
        try {
            for (auto it = stored->begin(); it != stored->end(); ++it) {
                if (it.value().is_object())
                    read.insert(QString::fromStdString(it.key()),
                                CallMuteDefaults::fromJson(it.value()));
            }
        } catch (const std::exception &) {
            readable = false;
        }
        if (readable && _state.isEmpty()) {
            // Lines stored with four false values carry no entry in memory either.
            read.removeIf([](const auto &entry) { return entry.value().isEmpty(); });
            if (!read.isEmpty()) {
                _state = std::move(read);
                Q_EMIT stateChanged();
            }
        } else {
            // With a and b stored and a set before the load ended, both records land here; the
            // next write takes a from _state and b from here.
            for (auto it = stored->begin(); it != stored->end(); ++it) {
                if (it.value().is_object())
                    _unappliedStored[it.key()] = it.value();
            }
        }
    }
    Q_EMIT loaded();
}

QCoro::Task<void> CallMuteDefaultsNotifier::set(QString lineId, CallMuteDefaults defaults)
{
    // Recorded for removals too: a removed line is missing from _state, and this set is then all
    // that keeps _storedForm from writing its old record back.
    _setLines.insert(lineId);
    State next = _state;
    if (defaults.isEmpty())
        next.remove(lineId);
    else
        next.insert(lineId, defaults);
    if (next != _state) {
        _state = std::move(next);
        Q_EMIT stateChanged();
    }
    // Runs even when the state did not change, so setting the same values again repeats a write
    // that failed.
    try {
        MorvaneJson stored = _storedForm();
        auto setJsonTask = MorvaneStorage::setJson(storageKey, std::move(stored));
        co_await setJsonTask;
    } catch (const std::exception &) {
        // The values in memory stay and calls use them.
    }
}

nlohmann::ordered_json CallMuteDefaultsNotifier::_storedForm() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (auto it = _unappliedStored.begin(); it != _unappliedStored.end(); ++it) {
        const QString line = QString::fromStdString(it.key());
        // A line that was set or is in memory has a newer answer than its stored record, so the
        // record is left out.
        if (!_setLines.contains(line) && !_state.contains(line))
            json[it.key()] = it.value();
    }
    for (auto it = _state.cbegin(); it != _state.cend(); ++it)
        json[it.key().toStdString()] = it.value().toJson();
    return json;
}

const Provider<CallMuteDefaultsNotifier> callMuteDefaultsProvider([](StateScope &) {
    return std::make_unique<CallMuteDefaultsNotifier>();
});

} // namespace vintor
