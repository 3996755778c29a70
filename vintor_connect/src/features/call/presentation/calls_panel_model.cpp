/*
 * Supplies the calls panel with its rows and with answers about single calls. A change in the
 * controller, the silent calls, the accounts, the contacts or the auto-answer status rebuilds the
 * rows from the controller's state and fills in their texts. Between changes, a one-second timer
 * updates just the cards of answered active calls. The overlay's open flag lives in a shared
 * holder and does not touch the rows. Each query by call id looks the call up again in the current
 * state, and gives an empty, false or zero-time answer when the model is not wired or the call is
 * gone.
 */
#include "features/call/presentation/calls_panel_model.h"

#include "core/display_text.h"
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/contacts/contacts.h"
#include "features/lines/lines.h"
#include "qml_face.h"
#include "value_holder.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

// Runs before any source is wired, so this first refresh yields an empty list.
CallsPanelModel::CallsPanelModel(QObject *parent) : ViewObject(parent)
{
    _refresh();
}

void CallsPanelModel::wire()
{
    // The sources must be in place by now. Five of them can change a row's content and so trigger
    // a full refresh; the panel's open flag only announces itself.
    const CallsPanelSources &s = in();
    auto refresh = [this] { _refresh(); };
    follow(s.controller, &SipController::stateChanged, refresh);
    follow(s.silent, &CallIdSet::stateChanged, refresh);
    follow(s.accounts, &AccountsNotifier::stateChanged, refresh);
    follow(s.contacts, &ContactsNotifier::stateChanged, refresh);
    follow(s.autoAnswerStatus, &AutoAnswerStatus::stateChanged, refresh);
    follow(s.panelOpen, &ValueHolderBase::stateChanged, &CallsPanelModel::overlayOpenChanged);
    watch(s.lineModes);
    // The timer is set up before the refresh below, which may start it at once if an answered call
    // already exists.
    _ticker.setInterval(1000);
    QObject::connect(&_ticker, &QTimer::timeout, this, &CallsPanelModel::_tick);
    _refresh();
    // Until wiring, overlayOpen answered false whatever the holder said, so readers must ask
    // again.
    Q_EMIT overlayOpenChanged();
}

void CallsPanelModel::_refresh()
{
    SipController *controller = wired() ? in().controller : nullptr;
    QList<CallsPanelRow> rows =
        controller
            ? callsPanelRows(controller->state(), wired() ? in().silent->ids() : QSet<QString>())
            : QList<CallsPanelRow>();
    // callsPanelRows settles which rows exist and their kinds; this loop adds the texts. A row
    // without a call id stands for no call and is left as it came.
    for (CallsPanelRow &row : rows) {
        if (row.callId.isEmpty())
            continue;
        row.title = callerTitle(row.callId);
        // Any kind other than incoming and active falls to the tile's detail, which is just the
        // line's title.
        row.detail = row.kind == QLatin1String("incoming") ? incomingDetail(row.callId)
                     : row.kind == QLatin1String("active") ? activeDetail(row.callId)
                                                           : tileDetail(row.callId);
        if (row.kind == QLatin1String("silent") || row.kind == QLatin1String("held"))
            row.time = tileTime(row.callId);
        row.autoAnswer = autoAnswerText(row.callId);
        row.speakerMuted = isSpeakerMuted(row.callId);
    }
    _rows.applyValues(rows, [](const CallsPanelRow &row) { return row.key; });
    // Only an answered call's card has a talk time to move on; the tiles keep theirs as of the
    // last change.
    const bool ticking = std::any_of(rows.cbegin(), rows.cend(), [](const CallsPanelRow &row) {
        return row.kind == QLatin1String("active") && row.answered;
    });
    // start() on a running QTimer begins its interval again, so frequent refreshes would keep
    // postponing the tick. Hence it is started only when idle, and stopped once no answered active
    // card remains.
    if (!ticking)
        _ticker.stop();
    else if (!_ticker.isActive())
        _ticker.start();
    Q_EMIT changed();
}

// Works from the rows already stored instead of rebuilding them, and recomputes only the detail,
// the one text of an active card that moves with time.
void CallsPanelModel::_tick()
{
    QList<CallsPanelRow> moved;
    for (const SnapshotListModel::Row &stored : _rows.rows()) {
        CallsPanelRow row = stored.value.value<CallsPanelRow>();
        if (row.kind != QLatin1String("active") || !row.answered)
            continue;
        const QString detail = activeDetail(row.callId);
        // Unchanged text is not sent to the list again; when no card moved, the list is not
        // touched at all.
        if (detail == row.detail)
            continue;
        row.detail = detail;
        moved.append(row);
    }
    if (!moved.isEmpty())
        _rows.replaceValues(moved, [](const CallsPanelRow &row) { return row.key; });
}

QColor CallsPanelModel::answerBackground()
{
    return CallColors::answerIconStyle().background;
}

QColor CallsPanelModel::answerForeground()
{
    return CallColors::answerIconStyle().foreground;
}

QColor CallsPanelModel::hangupBackground()
{
    return CallColors::hangupIconStyle().background;
}

QColor CallsPanelModel::hangupForeground()
{
    return CallColors::hangupIconStyle().foreground;
}

QString CallsPanelModel::barText() const
{
    SipController *controller = wired() ? in().controller : nullptr;
    return controller ? callsBarText(controller->state()) : QString();
}

bool CallsPanelModel::ringing() const
{
    SipController *controller = wired() ? in().controller : nullptr;
    return controller && !controller->state().ringingCalls().isEmpty();
}

bool CallsPanelModel::overlayOpen() const
{
    return wired() && in().panelOpen->state();
}

// Emits nothing itself: the holder's stateChanged, followed in wire, raises overlayOpenChanged.
// Before wiring the request is dropped.
void CallsPanelModel::setOverlayOpen(bool open)
{
    if (wired())
        in().panelOpen->set(open);
}

// Returns a copy of the snapshot, which stays valid when the controller replaces its state. Empty
// when unwired or when the call is no longer live.
std::optional<SipCall> CallsPanelModel::_call(const QString &callId) const
{
    SipController *controller = wired() ? in().controller : nullptr;
    if (!controller)
        return std::nullopt;
    return controller->state().calls().value(callId);
}

QString CallsPanelModel::stateLabel(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call ? callStateLabel(*call).value_or(QString()) : QString();
}

// A missing call reads "00:00" here, while tileTime gives an empty text for it.
QString CallsPanelModel::talkTime(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return formatDuration(call ? call->talkTime() : std::nullopt);
}

// Falls back to the line's id when no account has it, so a call on a line since removed still
// shows where it came in.
QString CallsPanelModel::lineTitle(const QString &lineId) const
{
    if (wired())
        if (const auto line = in().accounts->byId(lineId))
            return morvane::displayText(line->account().title());
    return morvane::displayText(lineId);
}

QString CallsPanelModel::centralOf(const QString &lineId) const
{
    if (wired())
        if (const auto line = in().accounts->byId(lineId))
            return line->centralId().value_or(QString());
    return {};
}

// Gives the raw name, not passed through displayText, because the detail texts compare it with the
// remote user. Callers that show it convert it themselves.
QString CallsPanelModel::_callerName(const SipCall &call) const
{
    if (wired())
        if (const auto contact = callerContact(in().contacts->state(), call))
            return contact->name();
    return call.remoteUser();
}

QString CallsPanelModel::callerTitle(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call ? morvane::displayText(_callerName(*call)) : QString();
}

QString CallsPanelModel::incomingDetail(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    // Each part as shown on its own: a name sent with right-to-left letters or marks reorders
    // neither the separators nor the line's name.
    QStringList parts;
    // The title already shows the remote user when no contact matches, so it is repeated here only
    // when a contact's name took its place. For contact "Ana" calling from 204 with display name
    // "Recepción" to line "Ventas", the result is "204 · Recepción · a Ventas"; with neither
    // contact nor display name it is "a Ventas".
    if (call->remoteUser() != _callerName(*call))
        parts << morvane::displayText(call->remoteUser());
    if (call->remoteDisplayName() && !call->remoteDisplayName()->isEmpty())
        parts << morvane::displayText(*call->remoteDisplayName());
    parts << QStringLiteral("a ") + lineTitle(call->accountId());
    return parts.join(QStringLiteral(" · "));
}

// Unlike the incoming text, this leaves out the name the caller sent and the "a " before the line.
// The state label comes last, so the part that changes with the call does not shift the others.
QString CallsPanelModel::activeDetail(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    QStringList parts;
    if (call->remoteUser() != _callerName(*call))
        parts << morvane::displayText(call->remoteUser());
    parts << lineTitle(call->accountId());
    if (const auto label = callStateLabel(*call))
        parts << *label;
    return parts.join(QStringLiteral(" · "));
}

QString CallsPanelModel::tileDetail(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    return lineTitle(call->accountId());
}

QString CallsPanelModel::tileTime(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call ? formatDuration(call->talkTime()) : QString();
}

// A call without an auto-answer status gives an empty text, which _refresh stores in the row as it
// is.
QString CallsPanelModel::autoAnswerText(const QString &callId) const
{
    return wired() ? in().autoAnswerStatus->state().value(callId) : QString();
}

// The speaker's mute is kept by the controller in a set of call ids, whereas the microphone's,
// read by isMuted, is part of the call's own snapshot.
bool CallsPanelModel::isSpeakerMuted(const QString &callId) const
{
    SipController *controller = wired() ? in().controller : nullptr;
    return controller && controller->state().isSpeakerMuted(callId);
}

// Goes by the recorded connection time and not by the current state, so it does not depend on
// whether the call is talking or on hold now.
bool CallsPanelModel::wasAnswered(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call && call->connectedAt().has_value();
}

bool CallsPanelModel::isMuted(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call && call->muted();
}

// Does not check the call itself: once wired, the line modes service decides the outcome. Unwired,
// the caller gets a failed action with a message, so it has a result to show either way.
QCoro::QmlTask CallsPanelModel::takeSilent(const QString &callId)
{
    if (!wired())
        return failedAction(QStringLiteral("La llamada ya terminó"));
    return toActionResult(in().lineModes->takeSilent(callId));
}

} // namespace vintor
