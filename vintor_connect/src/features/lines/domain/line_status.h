#pragma once

#include "features/account/account_types.h"
#include "features/history/history_types.h"
#include "sip_types.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The lines list's status filter, in the order of its chips.
enum class LineFilter { all, ringing, inCall, registered, error, unregistered };
/// How the lines list is sorted.
enum class LineSort { name, activity, status };

/// One line as shown: its account, registration, live calls, newest history entry and whether
/// it is the call account. Rebuilt whole whenever one of these changes.
struct LineStatus
{
    SipAccountModel account;
    /// Unregistered without message when the controller holds none.
    RegistrationState registration;
    /// The line's live calls, in the order of the controller's state.
    QList<SipCall> calls;
    std::optional<CallLogEntry> lastCall;
    bool isDefault = false;

    [[nodiscard]] bool isRegistered() const;
    /// Some call is ringing (incoming).
    [[nodiscard]] bool isRinging() const;
    /// Some call is in a state other than incoming.
    [[nodiscard]] bool inCall() const;
    [[nodiscard]] std::optional<SipCall> ringingCall() const;
    /// 0 ringing, 1 in call, then 2 failed, 3 registering, 4 registered, 5 unregistered.
    [[nodiscard]] int statusRank() const;
    /// The latest start of the live calls and of the newest history entry; none without both.
    [[nodiscard]] std::optional<QDateTime> lastActivity() const;
    [[nodiscard]] bool matches(LineFilter filter) const;
};

/// The lines kept by every filter, sorted (ringing lines first under any sort). The query is
/// trimmed and matched case-insensitively against title, user name, domain, label, tags and
/// the central's name (`centralNames`: central id to its shown name); the tag filter matches a
/// tag exactly; the central filter drops lines of other centrals and lines without one.
[[nodiscard]] QList<LineStatus> filterLines(const QList<LineStatus> &lines,
                                            const std::optional<QString> &centralFilter,
                                            const QHash<QString, QString> &centralNames,
                                            LineFilter statusFilter, const QString &query,
                                            LineSort sort, const std::optional<QString> &tagFilter);

/// Whether `filterLines` keeps the line; `needle` is the query trimmed and lower-cased.
[[nodiscard]] bool lineKept(const LineStatus &line, const std::optional<QString> &centralFilter,
                            const QHash<QString, QString> &centralNames, LineFilter statusFilter,
                            const QString &needle, const std::optional<QString> &tagFilter);

/// Whether two versions of one line take the same place among any other lines under `sort`.
[[nodiscard]] bool sortsAlike(const LineStatus &a, const LineStatus &b, LineSort sort);

/// How many of `lines` each status filter keeps, for every filter in declaration order.
[[nodiscard]] QMap<LineFilter, int> countLines(const QList<LineStatus> &lines);

/// The distinct tags of all lines, sorted by character code.
[[nodiscard]] QStringList lineTags(const QList<LineStatus> &lines);

} // namespace vintor
