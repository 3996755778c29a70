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

CallsPanelModel::CallsPanelModel(QObject *parent) : QObject(parent)
{
    _refresh();
}

const CallsPanelSources &CallsPanelModel::_s() const
{
    // Read through the views' sources each time: once they go with the application's scope,
    // the holders they named are gone too.
    static const CallsPanelSources none{};
    return _given ? _given->sources() : none;
}

void CallsPanelModel::setSources(CallsPanelViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    const CallsPanelSources &in = views->sources();
    auto refresh = [this] { _refresh(); };
    if (in.controller)
        QObject::connect(in.controller, &SipController::stateChanged, this, refresh);
    if (in.silent)
        QObject::connect(in.silent, &CallIdSet::stateChanged, this, refresh);
    if (in.accounts)
        QObject::connect(in.accounts, &AccountsNotifier::stateChanged, this, refresh);
    if (in.contacts)
        QObject::connect(in.contacts, &ContactsNotifier::stateChanged, this, refresh);
    if (in.autoAnswerStatus)
        QObject::connect(in.autoAnswerStatus, &AutoAnswerStatus::stateChanged, this, refresh);
    if (in.panelOpen)
        QObject::connect(in.panelOpen, &ValueHolderBase::stateChanged, this,
                         &CallsPanelModel::overlayOpenChanged);
    _ticker.setInterval(1000);
    QObject::connect(&_ticker, &QTimer::timeout, this, &CallsPanelModel::_tick);
    _refresh();
    Q_EMIT sourcesChanged();
    Q_EMIT overlayOpenChanged();
}

void CallsPanelModel::_refresh()
{
    SipController *controller = _s().controller;
    QList<CallsPanelRow> rows =
        controller ? callsPanelRows(controller->state(),
                                    _s().silent ? _s().silent->ids() : QSet<QString>())
                   : QList<CallsPanelRow>();
    for (CallsPanelRow &row : rows) {
        if (row.callId.isEmpty())
            continue;
        row.title = callerTitle(row.callId);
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
    if (!ticking)
        _ticker.stop();
    else if (!_ticker.isActive())
        _ticker.start();
    Q_EMIT changed();
}

void CallsPanelModel::_tick()
{
    QList<CallsPanelRow> moved;
    for (const SnapshotListModel::Row &stored : _rows.rows()) {
        CallsPanelRow row = stored.value.value<CallsPanelRow>();
        if (row.kind != QLatin1String("active") || !row.answered)
            continue;
        const QString detail = activeDetail(row.callId);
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
    SipController *controller = _s().controller;
    return controller ? callsBarText(controller->state()) : QString();
}

bool CallsPanelModel::ringing() const
{
    SipController *controller = _s().controller;
    return controller && !controller->state().ringingCalls().isEmpty();
}

bool CallsPanelModel::overlayOpen() const
{
    return _s().panelOpen && _s().panelOpen->state();
}

void CallsPanelModel::setOverlayOpen(bool open)
{
    if (_s().panelOpen)
        _s().panelOpen->set(open);
}

std::optional<SipCall> CallsPanelModel::_call(const QString &callId) const
{
    SipController *controller = _s().controller;
    if (!controller)
        return std::nullopt;
    return controller->state().calls().value(callId);
}

QString CallsPanelModel::stateLabel(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return call ? callStateLabel(*call).value_or(QString()) : QString();
}

QString CallsPanelModel::talkTime(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    return formatDuration(call ? call->talkTime() : std::nullopt);
}

QString CallsPanelModel::lineTitle(const QString &lineId) const
{
    if (_s().accounts)
        if (const auto line = _s().accounts->byId(lineId))
            return morvane::displayText(line->account().title());
    return morvane::displayText(lineId);
}

QString CallsPanelModel::centralOf(const QString &lineId) const
{
    if (_s().accounts)
        if (const auto line = _s().accounts->byId(lineId))
            return line->centralId().value_or(QString());
    return {};
}

QString CallsPanelModel::_callerName(const SipCall &call) const
{
    if (_s().contacts)
        if (const auto contact = callerContact(_s().contacts->state(), call))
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
    if (call->remoteUser() != _callerName(*call))
        parts << morvane::displayText(call->remoteUser());
    if (call->remoteDisplayName() && !call->remoteDisplayName()->isEmpty())
        parts << morvane::displayText(*call->remoteDisplayName());
    parts << QStringLiteral("a ") + lineTitle(call->accountId());
    return parts.join(QStringLiteral(" · "));
}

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

QString CallsPanelModel::autoAnswerText(const QString &callId) const
{
    return _s().autoAnswerStatus ? _s().autoAnswerStatus->state().value(callId) : QString();
}

bool CallsPanelModel::isSpeakerMuted(const QString &callId) const
{
    SipController *controller = _s().controller;
    return controller && controller->state().isSpeakerMuted(callId);
}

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

QCoro::QmlTask CallsPanelModel::takeSilent(const QString &callId)
{
    if (!_s().lineModes)
        return failedAction(QStringLiteral("La llamada ya terminó"));
    return toActionResult(_s().lineModes->takeSilent(callId));
}

} // namespace vintor
