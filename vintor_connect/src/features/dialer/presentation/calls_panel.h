#pragma once

#include "features/call/call.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// One entry of the calls panel's list: a group header, a call's card or tile, or the gap that
/// ends a group.
class CallsPanelRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    /// "header", "incoming", "silent", "active", "held" or "gap".
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString callId MEMBER callId CONSTANT)
    Q_PROPERTY(vintor::SipCall call MEMBER call CONSTANT)
public:
    QString key;
    QString kind;
    QString text;
    QString callId;
    SipCall call;

    friend bool operator==(const CallsPanelRow &, const CallsPanelRow &) = default;
};

/// The panel's groups in order (ringing, silent, outgoing, incoming, held), each a header with
/// its count and one row per call; empty when there is no live call.
[[nodiscard]] QList<CallsPanelRow> callsPanelRows(const SipState &state,
                                                  const QSet<QString> &silent);

/// The calls bar's text ("1 sonando · 1 saliente"); empty when it takes no space.
[[nodiscard]] QString callsBarText(const SipState &state);

/// The call's state text; none for a state without one.
[[nodiscard]] std::optional<QString> callStateLabel(const SipCall &call);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::CallsPanelRow)
