#pragma once

#include "features/account/account_types.h"
#include "features/call/call_types.h"
#include "sip_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What a call's line is chosen from, besides the lines' registrations and the call account.
struct CallLineChoice
{
    /// The line asked for: the dialer's chosen line, the line a call is placed on, the line a
    /// row prefers. None, or "", asks for none.
    std::optional<QString> asked;
    /// The number to call, and the line last used to call each number (the number exactly as
    /// it was called): the number's line is tried after the asked one.
    QString number;
    QHash<QString, QString> lastLines;
    /// When given, the line found must be one of these configured lines: a registered line
    /// that is none of them gives no line at all, not the call account's.
    std::optional<QList<SipAccountModel>> configured;
};

/// The line a call goes out on: the asked line when registered, else the number's last line
/// when registered, else the call account's line, else none.
[[nodiscard]] std::optional<QString> callLine(const CallLineChoice &choice, const SipState &state,
                                              const std::optional<SipAccount> &callAccount);

} // namespace vintor
