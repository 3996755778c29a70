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
/// ends a group. A call's row also carries what its card shows of it, so that a change of the
/// caller's contact, the line's title or the answering status reaches the card as a change of
/// its row.
class CallsPanelRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    /// "header", "incoming", "silent", "active", "held" or "gap".
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString callId MEMBER callId CONSTANT)
    Q_PROPERTY(vintor::SipCall call MEMBER call CONSTANT)
    /// The caller: the contact's name, else the remote user.
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    /// The line under the title, as the row's kind words it (see `CallsPanelModel`).
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    /// A silent or held tile's talk time, shown whole beside its line (empty for the cards).
    Q_PROPERTY(QString time MEMBER time CONSTANT)
    /// The answering machine's status of the call; empty when it has none.
    Q_PROPERTY(QString autoAnswer MEMBER autoAnswer CONSTANT)
    Q_PROPERTY(bool speakerMuted MEMBER speakerMuted CONSTANT)
    /// The call was answered (its connected time is set): hold, keypad and transfer work.
    Q_PROPERTY(bool answered MEMBER answered CONSTANT)
    /// The call's line and whether its microphone is muted, as its card shows them.
    Q_PROPERTY(QString lineId MEMBER lineId CONSTANT)
    Q_PROPERTY(bool muted MEMBER muted CONSTANT)
public:
    QString key;
    QString kind;
    QString text;
    QString callId;
    SipCall call;
    QString title;
    QString detail;
    QString time;
    QString autoAnswer;
    bool speakerMuted = false;
    bool answered = false;
    QString lineId;
    bool muted = false;

    friend bool operator==(const CallsPanelRow &, const CallsPanelRow &) = default;
};

/// The panel's groups in order (ringing, silent, outgoing, incoming, held), each a header with
/// its count and one row per call (its texts left for the panel to fill); empty when there is
/// no live call.
[[nodiscard]] QList<CallsPanelRow> callsPanelRows(const SipState &state,
                                                  const QSet<QString> &silent);

/// The calls bar's text ("1 sonando · 1 saliente"); empty when it takes no space.
[[nodiscard]] QString callsBarText(const SipState &state);

/// The call's state text; none for a state without one.
[[nodiscard]] std::optional<QString> callStateLabel(const SipCall &call);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::CallsPanelRow)
