/*
 * Turns a snapshot of the SIP state into what the calls panel and its bar show. The panel's list
 * is built by sorting the active calls into groups and flattening them, with the ringing and held
 * ones, into a single run of header, call and gap rows. The bar's text and a call's state label
 * are worded apart from that list. Nothing is kept between calls, so a text holding a talk time
 * has to be asked for again to move on.
 */
#include "features/call/presentation/calls_panel_row.h"

#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

void addGroup(QList<CallsPanelRow> &rows, const QString &label, const QString &kind,
              const QList<SipCall> &calls, bool gap)
{
    if (calls.isEmpty())
        return;
    CallsPanelRow header;
    // Keyed by label because the outgoing and incoming groups share the kind "active", which would
    // give two headers the same key. The count stays out of the key, so "SONANDO (1)" turning into
    // "SONANDO (2)" is still the same row.
    header.key = QStringLiteral("header:") + label;
    header.kind = QStringLiteral("header");
    header.text = label + QStringLiteral(" (") + QString::number(calls.size()) + QLatin1Char(')');
    rows.append(header);
    for (const SipCall &call : calls) {
        CallsPanelRow row;
        // Keyed by kind and call: a call that moves to another group gets a new view.
        row.key = kind + QLatin1Char(':') + call.id();
        row.kind = kind;
        row.callId = call.id();
        row.call = call;
        // A connected time that is present but not valid counts as not answered.
        row.answered = call.connectedAt().has_value() && call.connectedAt()->isValid();
        row.lineId = call.accountId();
        row.muted = call.muted();
        rows.append(row);
    }
    if (gap) {
        CallsPanelRow end;
        end.key = QStringLiteral("gap:") + label;
        end.kind = QStringLiteral("gap");
        rows.append(end);
    }
}

} // namespace

QList<CallsPanelRow> callsPanelRows(const SipState &state, const QSet<QString> &silentIds)
{
    QList<SipCall> silent, outgoing, incoming;
    // The silent test comes first, so a silent call leaves its direction's group. Ringing and held
    // calls are not checked against the silent ids.
    for (const SipCall &call : state.activeCalls()) {
        if (silentIds.contains(call.id()))
            silent << call;
        else if (call.direction() == CallDirection::outgoing)
            outgoing << call;
        else
            incoming << call;
    }
    QList<CallsPanelRow> rows;
    addGroup(rows, QStringLiteral("SONANDO"), QStringLiteral("incoming"), state.ringingCalls(),
             true);
    addGroup(rows, QStringLiteral("EN SILENCIO"), QStringLiteral("silent"), silent, true);
    addGroup(rows, QStringLiteral("SALIENTES"), QStringLiteral("active"), outgoing, true);
    addGroup(rows, QStringLiteral("ENTRANTES"), QStringLiteral("active"), incoming, true);
    // No gap after the last group. Without held calls the list does end in a gap: one ringing call
    // alone gives header, incoming, gap.
    addGroup(rows, QStringLiteral("EN ESPERA"), QStringLiteral("held"), state.heldCalls(), false);
    return rows;
}

QString callsBarText(const SipState &state)
{
    const int ringing = int(state.ringingCalls().size());
    const int outgoing = state.outgoingCount();
    const int inCall = state.inCallCount();
    QStringList parts;
    // Zero counts add no part, so no stray separator appears: 1 ringing, 2 outgoing and 0 in call
    // give "1 sonando · 2 salientes".
    if (ringing > 0)
        parts << QString::number(ringing) + QStringLiteral(" sonando");
    if (outgoing > 0)
        parts << QString::number(outgoing) +
                     (outgoing == 1 ? QStringLiteral(" saliente") : QStringLiteral(" salientes"));
    if (inCall > 0)
        parts << QString::number(inCall) + QStringLiteral(" en curso");
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> callStateLabel(const SipCall &call)
{
    switch (call.state()) {
    case CallState::incoming:
        return QStringLiteral("Sonando");
    case CallState::calling:
        return QStringLiteral("Llamando…");
    case CallState::remoteRinging:
        return QStringLiteral("Sonando del otro lado…");
    case CallState::held:
        return QStringLiteral("En espera · ") + formatDuration(call.talkTime());
    case CallState::connected:
        return formatDuration(call.talkTime());
    case CallState::ended:
    case CallState::failed:
        return call.endReason().value_or(QStringLiteral("Finalizada"));
    }
    // The switch has no default, so compilers can warn when a new state is left without a label;
    // such a state would end here.
    return std::nullopt;
}

} // namespace vintor
