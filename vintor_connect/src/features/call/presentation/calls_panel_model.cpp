#include "features/call/presentation/calls_panel_model.h"

#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/contacts/contacts.h"
#include "features/dialer/dialer.h"
#include "features/lines/lines.h"
#include "flag_holder.h"
#include "qml_face.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const DialerSources &sources()
{
    return ViewSources<DialerSources>::current();
}

SipController *controllerOf()
{
    return sources().placer ? sources().placer->controller() : nullptr;
}

} // namespace

CallsPanelModel::CallsPanelModel(QObject *parent) : QObject(parent)
{
    auto refresh = [this] { _refresh(); };
    if (SipController *controller = controllerOf())
        QObject::connect(controller, &SipController::stateChanged, this, refresh);
    if (sources().silent)
        QObject::connect(sources().silent, &CallIdSet::stateChanged, this, refresh);
    if (sources().accounts)
        QObject::connect(sources().accounts, &AccountsNotifier::stateChanged, this, refresh);
    if (sources().contacts)
        QObject::connect(sources().contacts, &ContactsNotifier::stateChanged, this, refresh);
    if (sources().autoAnswerStatus)
        QObject::connect(sources().autoAnswerStatus, &AutoAnswerStatus::stateChanged, this,
                         refresh);
    if (sources().panelOpen)
        QObject::connect(sources().panelOpen, &FlagHolder::valueChanged, this,
                         &CallsPanelModel::overlayOpenChanged);
    _ticker.setInterval(1000);
    QObject::connect(&_ticker, &QTimer::timeout, this, &CallsPanelModel::_tick);
    _refresh();
}

void CallsPanelModel::_refresh()
{
    SipController *controller = controllerOf();
    QList<CallsPanelRow> rows =
        controller ? callsPanelRows(controller->state(),
                                    sources().silent ? sources().silent->ids() : QSet<QString>())
                   : QList<CallsPanelRow>();
    for (CallsPanelRow &row : rows) {
        if (row.callId.isEmpty())
            continue;
        row.title = callerTitle(row.callId);
        row.detail = row.kind == QLatin1String("incoming") ? incomingDetail(row.callId)
                     : row.kind == QLatin1String("active") ? activeDetail(row.callId)
                                                           : tileDetail(row.callId);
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
    SipController *controller = controllerOf();
    return controller ? callsBarText(controller->state()) : QString();
}

bool CallsPanelModel::ringing() const
{
    SipController *controller = controllerOf();
    return controller && !controller->state().ringingCalls().isEmpty();
}

bool CallsPanelModel::overlayOpen() const
{
    return sources().panelOpen && sources().panelOpen->value();
}

void CallsPanelModel::setOverlayOpen(bool open)
{
    if (sources().panelOpen)
        sources().panelOpen->set(open);
}

std::optional<SipCall> CallsPanelModel::_call(const QString &callId) const
{
    SipController *controller = controllerOf();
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
    if (sources().accounts)
        if (const auto line = sources().accounts->byId(lineId))
            return line->account().title();
    return lineId;
}

QString CallsPanelModel::centralOf(const QString &lineId) const
{
    if (sources().accounts)
        if (const auto line = sources().accounts->byId(lineId))
            return line->centralId().value_or(QString());
    return {};
}

QString CallsPanelModel::callerTitle(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    if (sources().contacts)
        if (const auto contact = callerContact(sources().contacts->state(), *call))
            return contact->name();
    return call->remoteUser();
}

QString CallsPanelModel::incomingDetail(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    QStringList parts;
    if (call->remoteUser() != callerTitle(callId))
        parts << call->remoteUser();
    if (call->remoteDisplayName() && !call->remoteDisplayName()->isEmpty())
        parts << *call->remoteDisplayName();
    parts << QStringLiteral("a ") + lineTitle(call->accountId());
    return parts.join(QStringLiteral(" · "));
}

QString CallsPanelModel::activeDetail(const QString &callId) const
{
    const std::optional<SipCall> call = _call(callId);
    if (!call)
        return {};
    QStringList parts;
    if (call->remoteUser() != callerTitle(callId))
        parts << call->remoteUser();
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
    return lineTitle(call->accountId()) + QStringLiteral(" · ") + formatDuration(call->talkTime());
}

QString CallsPanelModel::autoAnswerText(const QString &callId) const
{
    return sources().autoAnswerStatus ? sources().autoAnswerStatus->state().value(callId)
                                      : QString();
}

bool CallsPanelModel::isSpeakerMuted(const QString &callId) const
{
    SipController *controller = controllerOf();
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
    if (!sources().lineModes)
        return failedAction(QStringLiteral("La llamada ya terminó"));
    return toActionResult(sources().lineModes->takeSilent(callId));
}

} // namespace vintor
