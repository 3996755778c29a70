/*
 * Builds the list of lines in two stages and keeps it current at little cost. LineStatusesNotifier
 * joins accounts, registrations, calls, call account and history into one status per line;
 * VisibleLinesNotifier filters and sorts those statuses for display. Each publishes in _touched
 * which lines its last change replaced, set before stateChanged is emitted because listeners read
 * it from there. The second stage uses it to replace single rows where it can and otherwise starts
 * over. The file also holds the persisted details switch and the providers of the list's filter,
 * query, tag and sort.
 */
#include "features/lines/data/line_list_notifiers.h"

#include "core/detach.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/diagnostics.h"
#include "features/history/history.h"
#include "features/lines/lines.h"

#include <QHash>
#include <QMetaObject>

#include <stdexcept>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

LineStatusesNotifier::LineStatusesNotifier(AccountsNotifier &accounts, SipController &controller,
                                           CallAccountNotifier &callAccount,
                                           CallHistoryNotifier &history, QObject *parent)
    : QObject(parent), _accounts(&accounts), _controller(&controller), _callAccount(&callAccount),
      _history(&history)
{
    const auto recompute = [this] { _recompute(); };
    // A change of the accounts can add, remove or move lines, which shifts the positions in
    // _indexOf, so it gets a full rebuild; the other sources have handlers that update single
    // lines.
    QObject::connect(&accounts, &AccountsNotifier::stateChanged, this, recompute);
    QObject::connect(&controller, &SipController::stateChanged, this,
                     &LineStatusesNotifier::_controllerChanged);
    QObject::connect(&callAccount, &CallAccountNotifier::stateChanged, this,
                     &LineStatusesNotifier::_callAccountChanged);
    QObject::connect(&history, &CallHistoryNotifier::stateChanged, this,
                     &LineStatusesNotifier::_historyChanged);
    // Fills the state at once from what the sources already hold, without waiting for their first
    // signal.
    _recompute();
}

void LineStatusesNotifier::_historyChanged()
{
    if (!_history)
        return;
    // The history is newest first: the first entry met for a line is its newest. Only the
    // lines whose newest call is another one change.
    QHash<QString, CallLogEntry> newest;
    for (const CallLogEntry &entry : _history->state()) {
        if (entry.accountId() && !newest.contains(*entry.accountId()))
            newest.insert(*entry.accountId(), entry);
    }
    TouchedKeys changed = TouchedKeys::none();
    for (LineStatus &line : _state) {
        const QString &id = line.account.id();
        // Stays empty for a line without entries, so that clearing the history also clears the
        // line's last call.
        std::optional<CallLogEntry> last;
        if (auto it = newest.constFind(id); it != newest.constEnd())
            last = *it;
        if (last == line.lastCall)
            continue;
        line.lastCall = std::move(last);
        changed.add(id);
    }
    if (changed.isEmpty())
        return;
    _touched = std::move(changed);
    Q_EMIT stateChanged();
}

void LineStatusesNotifier::_controllerChanged()
{
    if (_controller)
        _touch(_controller->touchedLines());
}

void LineStatusesNotifier::_callAccountChanged()
{
    if (!_callAccount)
        return;
    // _defaultId changes at once, but the lines' isDefault follows in _takePending. Going from
    // line a to line b touches both; going from none to b touches b alone.
    const std::optional<QString> next =
        _callAccount->state() ? std::optional<QString>(_callAccount->state()->id()) : std::nullopt;
    if (next == _defaultId)
        return;
    // The line that was the call account and the one that is now.
    TouchedKeys lines = TouchedKeys::none();
    if (_defaultId)
        lines.add(*_defaultId);
    if (next)
        lines.add(*next);
    _defaultId = next;
    _touch(lines);
}

void LineStatusesNotifier::_touch(const TouchedKeys &lines)
{
    _pending.add(lines);
    // While an update is queued, further touches just widen _pending: 300 registrations in one
    // burst make 300 calls here and one call of _takePending.
    if (_scheduled || _pending.isEmpty())
        return;
    _scheduled = true;
    // Queued behind the events already waiting, so that a burst of them is one update.
    QMetaObject::invokeMethod(this, &LineStatusesNotifier::_takePending, Qt::QueuedConnection);
}

void LineStatusesNotifier::_takePending()
{
    // Lowered before the work, and _pending emptied with it, so that a touch made by a listener of
    // stateChanged queues a new turn and is not lost.
    _scheduled = false;
    TouchedKeys pending = std::exchange(_pending, TouchedKeys::none());
    // Nothing is left to do when a _recompute ran between the queueing and this turn, since it
    // takes in everything and empties _pending.
    if (pending.isEmpty() || !_controller || !_callAccount)
        return;
    if (pending.isAll()) {
        _recompute();
        return;
    }
    const SipState &sip = _controller->state();
    TouchedKeys changed = TouchedKeys::none();
    for (const QString &id : pending.keys()) {
        // A touched id may belong to no line of the list, for instance one removed since; it is
        // skipped.
        const qsizetype at = _indexOf.value(id, -1);
        if (at < 0)
            continue;
        RegistrationState registration = sip.registrationOf(id);
        QList<SipCall> calls = sip.callsOf(id);
        const bool isDefault = _defaultId == id;
        const LineStatus &line = _state.at(at);
        if (line.registration == registration && line.calls == calls && line.isDefault == isDefault)
            continue;
        // The old line leaves the counts before it is overwritten and the new one joins them
        // after. If it matched filters with counts 5 and 2 and now matches just the first, they go
        // to 4 and 1, then to 5 and 1.
        for (auto it = _counts.begin(); it != _counts.end(); ++it)
            *it -= line.matches(it.key()) ? 1 : 0;
        // Non-const access can detach the implicitly shared list, after which line may refer to
        // the old copy; it must not be used below this point.
        LineStatus &replaced = _state[at];
        replaced.registration = std::move(registration);
        replaced.calls = std::move(calls);
        replaced.isDefault = isDefault;
        for (auto it = _counts.begin(); it != _counts.end(); ++it)
            *it += replaced.matches(it.key()) ? 1 : 0;
        changed.add(id);
    }
    // Without a real change _touched keeps its earlier value, because no signal goes out that it
    // would describe.
    if (changed.isEmpty())
        return;
    _touched = std::move(changed);
    Q_EMIT stateChanged();
}

void LineStatusesNotifier::_recompute()
{
    if (!_accounts || !_controller || !_callAccount || !_history)
        return;
    // The history is newest first: the first entry met for a line is its newest.
    QHash<QString, CallLogEntry> newest;
    for (const CallLogEntry &entry : _history->state()) {
        if (entry.accountId() && !newest.contains(*entry.accountId()))
            newest.insert(*entry.accountId(), entry);
    }
    const SipState &sip = _controller->state();
    // Grouped once for all lines, so that the calls are not searched again for each line.
    QHash<QString, QList<SipCall>> callsByLine;
    for (const SipCall &call : sip.calls().values())
        callsByLine[call.accountId()] << call;
    const std::optional<QString> defaultId =
        _callAccount->state() ? std::optional<QString>(_callAccount->state()->id()) : std::nullopt;
    // Kept in step here as well, because _callAccountChanged compares with it to find the line
    // that loses the mark.
    _defaultId = defaultId;

    QList<LineStatus> next;
    QHash<QString, qsizetype> indexOf;
    for (const SipAccountModel &line : _accounts->state()) {
        const QString &id = line.account().id();
        std::optional<CallLogEntry> last;
        if (auto it = newest.constFind(id); it != newest.constEnd())
            last = *it;
        // The size before the append is the position the line is about to get: 0 for the first, 1
        // for the second.
        indexOf.insert(id, next.size());
        next.append(
            LineStatus{line, sip.registrationOf(id), callsByLine.value(id), last, defaultId == id});
    }
    // Counted before next is moved into _state, which leaves it without its lines.
    _counts = countLines(next);
    _state = std::move(next);
    _indexOf = std::move(indexOf);
    // This rebuild holds every change of the controller not taken in yet.
    _pending = TouchedKeys::none();
    _touched = TouchedKeys::all();
    Q_EMIT stateChanged();
}

VisibleLinesNotifier::VisibleLinesNotifier(Sources sources, QObject *parent)
    : QObject(parent), _statuses(&sources.statuses), _filter(&sources.filter), _tag(&sources.tag),
      _centralFilter(&sources.centralFilter), _query(&sources.query), _sort(&sources.sort),
      _centrals(&sources.centrals)
{
    const auto recompute = [this] { _recompute(); };
    // The statuses have a handler of their own because they tell which lines changed; a change of
    // any other source can affect every row and recomputes the list.
    QObject::connect(&sources.statuses, &LineStatusesNotifier::stateChanged, this,
                     &VisibleLinesNotifier::_statusesChanged);
    // The holders are different instances of a template, so they are cast to the base class that
    // declares their signal.
    for (ValueHolderBase *holder : {static_cast<ValueHolderBase *>(&sources.filter),
                                    static_cast<ValueHolderBase *>(&sources.tag),
                                    static_cast<ValueHolderBase *>(&sources.query),
                                    static_cast<ValueHolderBase *>(&sources.sort)})
        QObject::connect(holder, &ValueHolderBase::stateChanged, this, recompute);
    QObject::connect(&sources.centralFilter, &ValueHolderBase::stateChanged, this, recompute);
    QObject::connect(&sources.centrals, &CentralsNotifier::stateChanged, this, recompute);
    _recompute();
}

void VisibleLinesNotifier::_recompute(bool followsStatuses)
{
    if (!_statuses || !_filter || !_tag || !_centralFilter || !_query || !_sort || !_centrals)
        return;
    _followsStatuses = followsStatuses;
    QHash<QString, QString> names;
    for (const Central &central : _centrals->state())
        names.insert(central.id(), central.title());
    _state = filterLines(_statuses->state(), _centralFilter->state(), names, _filter->state(),
                         _query->state(), _sort->state(), _tag->state());
    // Kept for _kept, which tests single lines later without going through the centrals again.
    _centralNames = std::move(names);
    // Positions in the filtered list, which differ from those in the statuses; _statusesChanged
    // needs both.
    _indexOf.clear();
    for (qsizetype i = 0; i < _state.size(); ++i)
        _indexOf.insert(_state.at(i).account.id(), i);
    _touched = TouchedKeys::all();
    Q_EMIT stateChanged();
}

bool VisibleLinesNotifier::_kept(const LineStatus &line) const
{
    // lineKept gets the query already trimmed and in lower case, so " Ana " is passed as "ana".
    // The sources are used unchecked: the caller has to test them first.
    return lineKept(line, _centralFilter->state(), _centralNames, _filter->state(),
                    _query->state().trimmed().toLower(), _tag->state());
}

void VisibleLinesNotifier::_statusesChanged()
{
    if (!_statuses || !_filter || !_tag || !_centralFilter || !_query || !_sort || !_centrals)
        return;
    const TouchedKeys &touched = _statuses->touched();
    if (touched.isAll()) {
        _recompute(true);
        return;
    }
    const auto recompute = [this] { _recompute(true); };
    // Each touched line must stay in the list, or out of it, and in its place; else the list
    // is filtered and sorted again.
    QList<std::pair<qsizetype, qsizetype>> replaced; // (in the list, in the statuses)
    // This pass just checks and collects. Rows are replaced after all the touched lines have
    // passed, so a recompute halfway does not follow a partial update.
    for (const QString &id : touched.keys()) {
        const qsizetype from = _statuses->indexOf(id);
        const qsizetype at = _indexOf.value(id, -1);
        // The line is gone from the statuses: if it is still shown the list must be rebuilt, and
        // if it was not shown there is nothing to do.
        if (from < 0) {
            if (at >= 0) {
                recompute();
                return;
            }
            continue;
        }
        const LineStatus &line = _statuses->state().at(from);
        // A shown line that is no longer kept, or a hidden one that now is, changes the list's
        // length. A line that stays but sorts differently from its old row may have to move.
        // Either case needs the full pass.
        if (_kept(line) != (at >= 0) ||
            (at >= 0 && !sortsAlike(_state.at(at), line, _sort->state()))) {
            recompute();
            return;
        }
        if (at >= 0)
            replaced.append({at, from});
    }
    // The touched lines were all hidden and stay hidden, so the list is the same and no signal is
    // sent.
    if (replaced.isEmpty())
        return;
    TouchedKeys changed = TouchedKeys::none();
    // The positions collected above still hold, because rows are overwritten and none is added or
    // removed.
    for (const auto &[at, from] : replaced) {
        _state[at] = _statuses->state().at(from);
        changed.add(_state.at(at).account.id());
    }
    _touched = std::move(changed);
    _followsStatuses = true;
    Q_EMIT stateChanged();
}

ShowDetailsNotifier::ShowDetailsNotifier(QString storageKey, QObject *parent)
    : QObject(parent),
      _setting({.key = std::move(storageKey),
                .decode =
                    [](const MorvaneJson &stored) {
                        // Anything but a JSON boolean is refused: 1 or the text "true" throws here
                        // and is not converted.
                        if (!stored.is_boolean())
                            throw std::invalid_argument("the stored switch is not a truth value");
                        return stored.get<bool>();
                    },
                .encode = [](const bool &shown) { return MorvaneJson(shown); },
                // The stored value wins even over a toggle made before it loaded.
                .merge = StoredSetting<bool>::takeStored(),
                .entries = SettingEntries::whole(),
                .store = SettingStore::plainValue(),
                .unreadableText = QStringLiteral("No se pudo leer si se muestran los detalles"),
                .unwrittenText = QStringLiteral("No se pudo guardar si se muestran los detalles"),
                .category = &lcLines,
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = {},
                .initial = false})
{
    _setting.startLoading();
}

void ShowDetailsNotifier::toggle()
{
    // The write is detached because toggle returns nothing to await; the text names the task. The
    // value has no entries, so the touch covers all of it.
    detach(_setting.change(!_setting.value(), SettingTouch::all()),
           QStringLiteral("Guardar si se muestran los detalles"));
}

// The list starts with the filter that is called all, an empty query, no tag and the sort by name.
const Provider<LineFilterHolder> lineFilterProvider([](StateScope &) {
    return std::make_unique<LineFilterHolder>(LineFilter::all);
});
const Provider<LineQueryHolder> lineQueryProvider([](StateScope &) {
    return std::make_unique<LineQueryHolder>(QString());
});
const Provider<LineTagHolder> lineTagProvider([](StateScope &) {
    return std::make_unique<LineTagHolder>(std::nullopt);
});
const Provider<LineSortHolder> lineSortProvider([](StateScope &) {
    return std::make_unique<LineSortHolder>(LineSort::name);
});
const Provider<SectionRequestHolder> sectionRequestProvider([](StateScope &) {
    return std::make_unique<SectionRequestHolder>(std::nullopt);
});
// The key is passed in here and not fixed in the class, so another switch can use the class under
// its own key. A different key would no longer find the value already stored.
const Provider<ShowDetailsNotifier> showLineDetailsProvider([](StateScope &) {
    return std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_line_details"));
});

} // namespace vintor
