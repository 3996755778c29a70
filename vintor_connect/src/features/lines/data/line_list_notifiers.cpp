#include "features/lines/data/line_list_notifiers.h"

#include "core/detach.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/history/history.h"
#include "features/lines/lines.h"

#include <QHash>

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

LineStatusesNotifier::LineStatusesNotifier(AccountsNotifier &accounts, SipController &controller,
                                           CallAccountNotifier &callAccount,
                                           CallHistoryNotifier &history, QObject *parent)
    : QObject(parent), _accounts(&accounts), _controller(&controller), _callAccount(&callAccount),
      _history(&history)
{
    const auto recompute = [this] { _recompute(); };
    QObject::connect(&accounts, &AccountsNotifier::stateChanged, this, recompute);
    QObject::connect(&controller, &SipController::stateChanged, this, recompute);
    QObject::connect(&callAccount, &CallAccountNotifier::stateChanged, this, recompute);
    QObject::connect(&history, &CallHistoryNotifier::stateChanged, this, recompute);
    _recompute();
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
    QHash<QString, QList<SipCall>> callsByLine;
    for (const SipCall &call : sip.calls().values())
        callsByLine[call.accountId()] << call;
    const std::optional<QString> defaultId =
        _callAccount->state() ? std::optional<QString>(_callAccount->state()->id()) : std::nullopt;

    QList<LineStatus> next;
    for (const SipAccountModel &line : _accounts->state()) {
        const QString &id = line.account().id();
        std::optional<CallLogEntry> last;
        if (auto it = newest.constFind(id); it != newest.constEnd())
            last = *it;
        next.append(LineStatus{line, sip.registrationOf(id), callsByLine.value(id), last,
                               defaultId == id});
    }
    _state = std::move(next);
    Q_EMIT stateChanged();
}

VisibleLinesNotifier::VisibleLinesNotifier(Sources sources, QObject *parent)
    : QObject(parent), _statuses(&sources.statuses), _filter(&sources.filter), _tag(&sources.tag),
      _centralFilter(&sources.centralFilter), _query(&sources.query), _sort(&sources.sort),
      _centrals(&sources.centrals)
{
    const auto recompute = [this] { _recompute(); };
    QObject::connect(&sources.statuses, &LineStatusesNotifier::stateChanged, this, recompute);
    for (ValueHolderBase *holder :
         {static_cast<ValueHolderBase *>(&sources.filter), static_cast<ValueHolderBase *>(&sources.tag),
          static_cast<ValueHolderBase *>(&sources.query), static_cast<ValueHolderBase *>(&sources.sort)})
        QObject::connect(holder, &ValueHolderBase::stateChanged, this, recompute);
    QObject::connect(&sources.centralFilter, &CentralFilterNotifier::stateChanged, this, recompute);
    QObject::connect(&sources.centrals, &CentralsNotifier::stateChanged, this, recompute);
    _recompute();
}

void VisibleLinesNotifier::_recompute()
{
    if (!_statuses || !_filter || !_tag || !_centralFilter || !_query || !_sort || !_centrals)
        return;
    QHash<QString, QString> names;
    for (const Central &central : _centrals->state())
        names.insert(central.id(), central.title());
    _state = filterLines(_statuses->state(), _centralFilter->state(), names, _filter->state(),
                         _query->state(), _sort->state(), _tag->state());
    Q_EMIT stateChanged();
}

ShowDetailsNotifier::ShowDetailsNotifier(QString storageKey, QObject *parent)
    : QObject(parent),
      _setting({.key = std::move(storageKey),
                .decode =
                    [](const MorvaneJson &stored) {
                        if (!stored.is_boolean())
                            throw std::invalid_argument("the stored switch is not a truth value");
                        return stored.get<bool>();
                    },
                .encode = [](const bool &shown) { return MorvaneJson(shown); },
                // The stored value wins even over a toggle made before it loaded.
                .merge = StoredSetting<bool>::takeStored(),
                .entries = SettingEntries::whole(),
                .store = SettingStore::plainValue(),
                .unreadableText =
                    QStringLiteral("[Vintor Líneas] No se pudo leer si se muestran los detalles"),
                .unwrittenText =
                    QStringLiteral("[Vintor Líneas] No se pudo guardar si se muestran los detalles"),
                .changed = [this] { Q_EMIT stateChanged(); },
                .loaded = {},
                .initial = false})
{
    _setting.startLoading();
}

void ShowDetailsNotifier::toggle()
{
    detach(_setting.change(!_setting.value(), SettingTouch::all()),
           QStringLiteral("Guardar si se muestran los detalles"));
}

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
const Provider<ShowDetailsNotifier> showLineDetailsProvider([](StateScope &) {
    return std::make_unique<ShowDetailsNotifier>(QStringLiteral("vintor_show_line_details"));
});

} // namespace vintor
