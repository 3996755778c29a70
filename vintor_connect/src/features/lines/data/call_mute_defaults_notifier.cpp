/*
 * Keeps each line's mute defaults in memory as a map and saves it as one JSON object through a
 * StoredSetting, which is given readMap to decode and writeMap to encode. A change goes through
 * set, which hands a whole new map to the setting; the setting's callbacks are turned into this
 * object's signals. The providers at the end create this notifier and three others of the lines
 * feature.
 */
#include "features/lines/data/call_mute_defaults_notifier.h"
#include "features/lines/lines.h"

#include "features/diagnostics/diagnostics.h"

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using State = CallMuteDefaultsNotifier::State;

/// Entries that are not objects are skipped; a record that does not read fails the whole map.
State readMap(const MorvaneJson &stored)
{
    if (!stored.is_object())
        throw std::invalid_argument("the stored mute defaults are not an object");
    State read;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().is_object())
            continue;
        const CallMuteDefaults defaults = CallMuteDefaults::fromJson(it.value());
        // Lines stored with four false values carry no entry in memory either.
        if (!defaults.isEmpty())
            read.insert(QString::fromStdString(it.key()), defaults);
    }
    return read;
}

// Starts from an explicit object, so that an empty state is written as {} and not as null, which
// readMap would reject.
MorvaneJson writeMap(const State &state)
{
    MorvaneJson json = MorvaneJson::object();
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        json[it.key().toStdString()] = it.value().toJson();
    return json;
}

} // namespace

CallMuteDefaultsNotifier::CallMuteDefaultsNotifier(QObject *parent)
    : QObject(parent),
      _setting(
          {.key = storageKey,
           .decode = &readMap,
           .encode = &writeMap,
           .merge = StoredSetting<State>::takeStoredWhileEmpty(),
           .entries = SettingEntries::objectMembers(),
           .store = SettingStore::jsonText(),
           .unreadableText =
               QStringLiteral("No se pudieron leer los silencios guardados de las líneas"),
           .unwrittenText = QStringLiteral("No se pudieron guardar los silencios de las líneas"),
           .category = &lcLines,
           .changed = [this] { Q_EMIT stateChanged(); },
           .loaded = [this] { Q_EMIT loaded(); }})
{
    // Called in the body, when _setting and the callbacks that emit this object's signals are in
    // place.
    _setting.startLoading();
}

CallMuteDefaults CallMuteDefaultsNotifier::of(const QString &lineId) const
{
    // QMap::value gives a default-constructed record for a line without an entry and adds nothing
    // to the map.
    return state().value(lineId);
}

QCoro::Task<void> CallMuteDefaultsNotifier::set(QString lineId, CallMuteDefaults defaults)
{
    // Edits a copy and leaves the swap to _setting. The touch names the one entry that differs,
    // also when that entry was removed.
    State next = state();
    if (defaults.isEmpty())
        next.remove(lineId);
    else
        next.insert(lineId, defaults);
    return _setting.change(std::move(next), SettingTouch::entry(lineId));
}

const Provider<CallMuteDefaultsNotifier> callMuteDefaultsProvider([](StateScope &) {
    return std::make_unique<CallMuteDefaultsNotifier>();
});

// The factories ignore the scope because these notifiers take nothing from other providers.
const Provider<LineModesNotifier> lineModesProvider([](StateScope &) {
    return std::make_unique<LineModesNotifier>();
});

const Provider<AutoAnswerOneAtATimeNotifier> autoAnswerOneAtATimeProvider([](StateScope &) {
    return std::make_unique<AutoAnswerOneAtATimeNotifier>();
});

const Provider<VisibleLineActionsNotifier> visibleLineActionsProvider([](StateScope &) {
    return std::make_unique<VisibleLineActionsNotifier>();
});

} // namespace vintor
