/*
 * Turns the call history into the cards, chips and texts of the history screen. Changes of the
 * sources and of the filter lead to `_refresh`, which rebuilds the message lookup, the early list
 * and the matching positions, in that order, before `_applyPage` makes the cards of the pages
 * shown. `showMore` adds a page without filtering again. The positions in `_matching` count within
 * the list `_entries` picks, so the two must be rebuilt together. Marks and deletes go to the
 * notifiers, whose state changes lead back to `_refresh`.
 */
#include "features/history/presentation/history_screen_model.h"

#include "core/display_text.h"
#include "features/call/call.h"
#include "fonts/morvane_fonts.h"

#include <QDate>
#include <QSet>

#include <algorithm>

#include <chrono>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Ties a view to its name in QML and its chip label. `isOutcome` decides how ticked views combine
// in `_passes`: one outcome view that fits is enough, while each of the others must fit.
struct ViewInfo
{
    HistoryView view;
    const char *name;
    const char *label;
    bool isOutcome;
};

// The order here is the order of the chips after "Todas". A view left out would get no chip, and
// `toggleView` would not know its name.
constexpr ViewInfo views[] = {
    {HistoryView::unseen, "unseen", "No vistas", false},
    {HistoryView::withMessage, "withMessage", "Con mensaje", false},
    {HistoryView::answered, "answered", "Atendidas", true},
    {HistoryView::missed, "missed", "Perdidas", true},
    {HistoryView::rejected, "rejected", "Rechazadas", true},
    {HistoryView::failed, "failed", "Fallidas", true},
};

const QString goneText = QStringLiteral("El historial ya no está disponible");

// Rounds down to whole milliseconds, before the epoch too: 1500.7 ms becomes 1500.
QDateTime timeOf(const MorvaneDateTime &time)
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.instant());
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count());
}

bool matches(HistoryView view, const CallLogEntry &entry, bool unseen, bool hasMessage)
{
    const std::optional<AutoHandled> &mark = entry.autoHandled();
    switch (view) {
    case HistoryView::unseen:
        return unseen;
    case HistoryView::withMessage:
        return hasMessage;
    case HistoryView::answered:
        // Any mark keeps an answered entry out of this view; one the answering machine took counts
        // as missed below.
        return entry.outcome() == CallOutcome::answered && !mark;
    case HistoryView::missed:
        // An empty mark equals neither value, so it needs no check of its own. A rejected entry
        // marked `doNotDisturb` passes both this view and `rejected`.
        return entry.outcome() == CallOutcome::missed || mark == AutoHandled::answeringMachine ||
               mark == AutoHandled::doNotDisturb;
    case HistoryView::rejected:
        return entry.outcome() == CallOutcome::rejected;
    case HistoryView::failed:
        return entry.outcome() == CallOutcome::failed;
    }
    return false;
}

QString iconOf(const CallLogEntry &entry)
{
    // The mark goes before the outcome. -1 stands for no mark and fits no case, so such an entry
    // falls through to the outcome, and an answered one on to its direction.
    switch (entry.autoHandled().value_or(AutoHandled(-1))) {
    case AutoHandled::answeringMachine:
        return morvaneIcon("voicemail");
    case AutoHandled::doNotDisturb:
        return morvaneIcon("do_not_disturb_on");
    case AutoHandled::autoHangup:
        return morvaneIcon("phone_callback");
    }
    switch (entry.outcome()) {
    case CallOutcome::missed:
        return morvaneIcon("phone_missed");
    case CallOutcome::rejected:
        return morvaneIcon("call_end");
    case CallOutcome::failed:
        return morvaneIcon("error");
    case CallOutcome::answered:
        break;
    }
    return entry.direction() == CallDirection::incoming ? morvaneIcon("call_received")
                                                        : morvaneIcon("call_made");
}

// Gives a task without a result the `ActionResult` QML expects. The task is taken by value so that
// the coroutine's frame owns it until it ends.
QCoro::Task<QVariant> finished(QCoro::Task<void> task)
{
    co_await task;
    co_return QVariant::fromValue(ActionResult{});
}

} // namespace

HistoryScreenModel::HistoryScreenModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void HistoryScreenModel::wire()
{
    const Sources &s = in();
    const auto refresh = [this] { _refresh(); };
    follow(s.history, &CallHistoryNotifier::stateChanged, refresh);
    // While the history loads, the entries read ahead arrive by this signal and feed `_early`.
    follow(s.history, &CallHistoryNotifier::newestChanged, refresh);
    follow(s.read, &HistoryReadNotifier::stateChanged, refresh);
    follow(s.messages, &VoiceMessagesNotifier::stateChanged, refresh);
    follow(s.accounts, &AccountsNotifier::stateChanged, refresh);
    follow(s.details, &ValueHolderBase::stateChanged, refresh);
    follow(s.showUnseen, &ValueHolderBase::stateChanged, [this] { _takeUnseenRequest(); });
    // A request made before this screen was wired sends no further signal, so it is picked up
    // here.
    _takeUnseenRequest();
    _refresh();
    // `lineFilterText` can find the line's title through the accounts only from now on, so
    // bindings must read it again.
    Q_EMIT filterChanged();
}

void HistoryScreenModel::_takeUnseenRequest()
{
    if (!wired() || !in().showUnseen->state())
        return;
    // Set back before the filter changes: if this calls the method again, the nested call finds
    // false and returns. It also lets the next request count as a change.
    in().showUnseen->set(false);
    showUnseenOnly();
}

QDateTime HistoryScreenModel::_now() const
{
    return in().now ? in().now() : QDateTime::currentDateTime();
}

void HistoryScreenModel::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    // A new filter starts at the first page; otherwise, after two `showMore` calls, up to 180
    // cards would be made for it at once.
    _shown = pageSize;
    Q_EMIT filterChanged();
    _refresh();
}

void HistoryScreenModel::setLineFilter(const QString &lineId)
{
    if (_lineFilter == lineId)
        return;
    _lineFilter = lineId;
    _shown = pageSize;
    Q_EMIT filterChanged();
    _refresh();
}

QString HistoryScreenModel::lineFilterText() const
{
    const QString title = _lineTitle(_lineFilter);
    return title.isEmpty() ? _lineFilter : title;
}

// Empty when unwired, without a line id, or when no account has that id; callers choose what to
// show instead.
QString HistoryScreenModel::_lineTitle(const std::optional<QString> &lineId) const
{
    if (!wired() || !lineId || lineId->isEmpty())
        return {};
    const std::optional<SipAccountModel> line = in().accounts->byId(*lineId);
    return line ? morvane::displayText(line->account().title()) : QString();
}

bool HistoryScreenModel::historyEmpty() const
{
    return !wired() || _entries().isEmpty();
}

// Needs wired sources, so callers check `wired()` first. The reference leads into the notifier's
// state or `_early`, and must not be kept across a refresh.
const QList<CallLogEntry> &HistoryScreenModel::_entries() const
{
    return _early.isEmpty() ? in().history->state() : _early;
}

QString HistoryScreenModel::emptyText() const
{
    // Asked first, so that an empty history is not blamed on the filter.
    if (historyEmpty())
        return QStringLiteral("Todavía no hay llamadas");
    if (!_matching.isEmpty())
        return {};
    if (_views.size() == 1 && _views.contains(int(HistoryView::unseen)))
        return QStringLiteral("No hay nada sin ver");
    return QStringLiteral("Ninguna llamada coincide con el filtro");
}

int HistoryScreenModel::activeFilterCount() const
{
    // Two ticked views, a search and a line filter count as 4. A search of nothing but spaces
    // counts as none, since `_search` trims it too.
    return int(_views.size()) + (_query.trimmed().isEmpty() ? 0 : 1) +
           (_lineFilter.isEmpty() ? 0 : 1);
}

bool HistoryScreenModel::detailsOn() const
{
    return wired() && in().details->state();
}

bool HistoryScreenModel::manyLines() const
{
    return wired() && in().accounts->state().size() > 1;
}

QVariantList HistoryScreenModel::lineChoices() const
{
    QVariantList list;
    if (wired())
        for (const SipAccountModel &line : in().accounts->state())
            list.append(QVariantMap{
                {QStringLiteral("id"), line.account().id()},
                {QStringLiteral("title"), morvane::displayText(line.account().title())}});
    return list;
}

void HistoryScreenModel::toggleView(const QString &name)
{
    if (name == QStringLiteral("all")) {
        _views.clear();
    } else {
        for (const ViewInfo &info : views) {
            if (name != QLatin1String(info.name))
                continue;
            // `remove` answers false when the view was not ticked, and then it is ticked instead.
            if (!_views.remove(int(info.view)))
                _views.insert(int(info.view));
        }
    }
    _shown = pageSize;
    Q_EMIT filterChanged();
    _refresh();
}

void HistoryScreenModel::showUnseenOnly()
{
    // The fields are set directly rather than through their setters, so the whole change costs one
    // signal and one refresh.
    _views = {int(HistoryView::unseen)};
    _query.clear();
    _lineFilter.clear();
    _shown = pageSize;
    Q_EMIT filterChanged();
    _refresh();
}

void HistoryScreenModel::showMore()
{
    if (_shown >= _matching.size())
        return;
    const qsizetype from = std::min<qsizetype>(_shown, _matching.size());
    // With 150 matches and 60 shown, the first call adds positions 60 to 119 and the second 120 to
    // 149. `_shown` is then 180, past the end, and further calls return above.
    _shown += pageSize;
    // Only the next page's cards are made and added: a page costs the same however many rows
    // are shown already.
    if (!wired() || _rows.count() != from) {
        _applyPage();
        return;
    }
    const qsizetype to = std::min<qsizetype>(_shown, _matching.size());
    QList<HistoryRow> page;
    page.reserve(to - from);
    for (qsizetype k = from; k < to; ++k)
        page.append(_rowAt(k));
    _rows.appendValues(page, [](const HistoryRow &row) { return row.id; });
    Q_EMIT rowsChanged();
}

void HistoryScreenModel::toggleDetails()
{
    if (wired())
        in().toggleDetails();
}

HistoryScreenModel::Search HistoryScreenModel::_search() const
{
    Search search{_query.trimmed().toLower(), {}};
    // With no query the accounts are not searched, as `_passes` lets entries through before it
    // looks at the lines.
    if (!search.query.isEmpty())
        for (const SipAccountModel &line : in().accounts->state())
            if (line.account().title().toLower().contains(search.query))
                search.matchingLines.insert(line.account().id());
    return search;
}

bool HistoryScreenModel::_passes(const CallLogEntry &entry, const VoiceMessage *message,
                                 const Search &search) const
{
    // An entry without an account counts as "", which never equals a filter that is set, so it is
    // left out.
    if (!_lineFilter.isEmpty() && entry.accountId().value_or(QString()) != _lineFilter)
        return false;
    if (!_views.isEmpty()) {
        const bool unseen = in().read->state().isUnseen(
            entry, message ? std::optional<VoiceMessage>(*message) : std::nullopt);
        // With missed and rejected ticked, an entry that is either one passes; with "Con mensaje"
        // ticked as well, it must also have a message.
        bool anyOutcome = false;
        bool outcomeMatched = false;
        for (const ViewInfo &info : views) {
            if (!_views.contains(int(info.view)))
                continue;
            const bool hit = matches(info.view, entry, unseen, message != nullptr);
            if (!info.isOutcome && !hit)
                return false;
            if (info.isOutcome) {
                anyOutcome = true;
                outcomeMatched = outcomeMatched || hit;
            }
        }
        if (anyOutcome && !outcomeMatched)
            return false;
    }
    if (search.query.isEmpty())
        return true;
    const auto &f = entry.fields();
    // A hit in the line's title is enough, even when the remote user and name don't contain the
    // query.
    if (f.accountId && search.matchingLines.contains(*f.accountId))
        return true;
    return f.remoteUser.toLower().contains(search.query) ||
           f.remoteDisplayName.value_or(QString()).toLower().contains(search.query);
}

QString HistoryScreenModel::outcomeText(const CallLogEntry &entry)
{
    switch (entry.autoHandled().value_or(AutoHandled(-1))) {
    case AutoHandled::answeringMachine:
        return QStringLiteral("Perdida: atendió el contestador");
    case AutoHandled::doNotDisturb:
        return QStringLiteral("Perdida: no molestar");
    case AutoHandled::autoHangup:
        return QStringLiteral("Cortada automáticamente");
    }
    switch (entry.outcome()) {
    case CallOutcome::answered:
        // 125 seconds give "Atendida (2:05)". Minutes don't roll over into hours: 3725 seconds
        // give "62:05".
        return QStringLiteral("Atendida (%1:%2)")
            .arg(entry.talkSeconds() / 60)
            .arg(entry.talkSeconds() % 60, 2, 10, QLatin1Char('0'));
    case CallOutcome::missed:
        return QStringLiteral("Perdida");
    case CallOutcome::rejected:
        return QStringLiteral("Rechazada");
    case CallOutcome::failed:
        break;
    }
    // "Falló" stands in only for a reason that is not set; one that is set is shown as it is
    // stored.
    return entry.fields().endReason.value_or(QStringLiteral("Falló"));
}

QString HistoryScreenModel::whenText(const QDateTime &startedAt, const QDateTime &now)
{
    const QDateTime local = startedAt.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    // Both times are made local before their dates are compared. At 10:00 on 5 March, a call from
    // 23:50 the evening before reads "4/3 23:50", though it is less than a day old.
    if (local.date() == now.toLocalTime().date())
        return time;
    return QStringLiteral("%1/%2 ").arg(local.date().day()).arg(local.date().month()) + time;
}

HistoryRow HistoryScreenModel::_row(const CallLogEntry &entry, const VoiceMessage *message) const
{
    const auto &f = entry.fields();
    HistoryRow row;
    row.id = f.id;
    row.callId = entry.callId();
    // A missing display name and an empty one are treated alike, so no separator is left dangling
    // after the user.
    row.title = f.remoteDisplayName && !f.remoteDisplayName->isEmpty()
                    ? morvane::displayText(f.remoteUser) + QStringLiteral(" · ") +
                          morvane::displayText(*f.remoteDisplayName)
                    : morvane::displayText(f.remoteUser);
    row.icon = iconOf(entry);
    row.unseen = in().read->state().isUnseen(entry, message ? std::optional<VoiceMessage>(*message)
                                                            : std::nullopt);
    row.hasMessage = message != nullptr;
    row.messagePath = message ? message->path : QString();
    // The texts are worked out only while details are on. Parts without a value are left out
    // before joining, so the separators stay right.
    if (detailsOn()) {
        QStringList parts{outcomeText(entry), whenText(timeOf(f.startedAt), _now())};
        if (manyLines()) {
            const QString line = _lineTitle(f.accountId);
            if (!line.isEmpty())
                parts << line;
        }
        if (message)
            parts << QStringLiteral("mensaje de ") + formatDuration(message->duration) +
                         (message->heard ? QString() : QStringLiteral(" (nuevo)"));
        row.details = parts.join(QStringLiteral(" · "));
    }
    // These keep the stored values, not the display text used in the title.
    row.remoteUser = f.remoteUser;
    row.remoteUri = f.remoteUri;
    row.accountId = f.accountId.value_or(QString());
    return row;
}

void HistoryScreenModel::_refresh()
{
    // Rebuilt first, since the filter below and the cards both look up an entry's message here by
    // call id.
    _messageById.clear();
    if (wired())
        for (const VoiceMessage &message : in().messages->state())
            _messageById.insert(message.id, message);
    _matching.clear();
    _anyUnseen = false;
    _early.clear();
    // Joins the recorded calls with the entries read ahead, and leaves `_early` empty when there
    // are none. An entry found in both is taken from the state: state [C] and newest [C, B] give
    // [C, B].
    if (wired() && !in().history->newest().isEmpty()) {
        _early = in().history->state();
        QSet<QString> ids;
        for (const CallLogEntry &entry : std::as_const(_early))
            ids.insert(entry.id());
        for (const CallLogEntry &entry : in().history->newest())
            if (!ids.contains(entry.id()))
                _early.append(entry);
        // The stable sort puts the newest first and keeps entries with the same start in the order
        // they were joined, those of the state ahead.
        std::stable_sort(_early.begin(), _early.end(), [](const auto &a, const auto &b) {
            return a.startedAt() > b.startedAt();
        });
    }
    if (wired()) {
        const QList<CallLogEntry> &entries = _entries();
        const HistoryRead read = in().read->state();
        const Search search = _search();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const CallLogEntry &entry = entries[i];
            const auto found = _messageById.constFind(entry.callId());
            const VoiceMessage *message = found == _messageById.cend() ? nullptr : &*found;
            // Asked of entries that fail the filter too, so the flag covers the whole list; after
            // the first hit it is not worked out again.
            if (!_anyUnseen)
                _anyUnseen = read.isUnseen(entry, message ? std::optional<VoiceMessage>(*message)
                                                          : std::nullopt);
            if (_passes(entry, message, search))
                _matching.append(i);
        }
    }
    QList<HistoryChip> chips{{QStringLiteral("all"), QStringLiteral("Todas"), _views.isEmpty()}};
    for (const ViewInfo &info : views)
        chips.append({QString::fromLatin1(info.name), QString::fromUtf8(info.label),
                      _views.contains(int(info.view))});
    _chips.applyValues(chips, [](const HistoryChip &chip) { return chip.name; });
    _applyPage();
}

void HistoryScreenModel::_applyPage()
{
    // Only the cards of the pages shown are made: a long history costs one page at a time.
    QList<HistoryRow> rows;
    if (wired()) {
        // With `_shown` at 120 and 70 matches, 70 cards are made. `_shown` itself stays at 120, so
        // later matches can fill the rest.
        const qsizetype shown = std::min<qsizetype>(_shown, _matching.size());
        rows.reserve(shown);
        for (qsizetype k = 0; k < shown; ++k)
            rows.append(_rowAt(k));
    }
    _rows.applyValues(rows, [](const HistoryRow &row) { return row.id; });
    Q_EMIT rowsChanged();
}

HistoryRow HistoryScreenModel::_rowAt(qsizetype k) const
{
    // `k` counts among the matches, not in the history: with `_matching` [0, 3, 7], `k` = 1 gives
    // entry 3. It must be below the number of matches.
    const CallLogEntry &entry = _entries()[_matching[k]];
    const auto found = _messageById.constFind(entry.callId());
    return _row(entry, found == _messageById.cend() ? nullptr : &*found);
}

QCoro::QmlTask HistoryScreenModel::markRead(const QString &callId)
{
    if (!wired())
        return failedAction(goneText);
    return finished(in().read->markRead(callId));
}

QCoro::QmlTask HistoryScreenModel::markAllRead()
{
    if (!wired())
        return failedAction(goneText);
    return finished(in().read->markAllRead());
}

QString HistoryScreenModel::deleteQuestion(const QString &id) const
{
    // An unknown id and an entry without a message also end in "".
    if (!wired())
        return {};
    for (const CallLogEntry &entry : _entries()) {
        if (entry.fields().id != id)
            continue;
        const auto found = _messageById.constFind(entry.callId());
        if (found == _messageById.cend())
            return {};
        return QStringLiteral("Se borra la llamada de ") + entry.remoteUser() +
               QStringLiteral(" y el mensaje que dejó (") + formatDuration(found->duration) +
               QStringLiteral(").");
    }
    return {};
}

QCoro::QmlTask HistoryScreenModel::remove(const QString &id)
{
    if (!wired())
        return failedAction(goneText);
    // Looked up before the task starts, because a refresh can rebuild `_messageById` while the
    // deletion is waiting. It stays empty when the call has no message.
    QString messageId;
    for (const CallLogEntry &entry : _entries())
        if (entry.fields().id == id && _messageById.contains(entry.callId()))
            messageId = entry.callId();
    // All the task needs is passed as parameters, which live in the coroutine's frame, so it can
    // go on after this object is gone. The message goes first: if its removal throws, the call
    // stays in the history.
    return [](QPointer<CallHistoryNotifier> history, QPointer<VoiceMessagesNotifier> messages,
              QString id, QString messageId) -> QCoro::Task<QVariant> {
        if (!messageId.isEmpty() && messages) {
            auto removing = messages->remove(messageId);
            co_await removing;
        }
        if (history) {
            auto removing = history->remove(id);
            co_await removing;
        }
        co_return QVariant::fromValue(ActionResult{});
    }(in().history, in().messages, id, messageId);
}

} // namespace vintor
