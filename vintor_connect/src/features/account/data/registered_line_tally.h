#pragma once

#include "features/account/domain/sip_account_model.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

class SipController;

/// The configured lines by the registration they are in.
struct LineRegistrationCounts
{
    int registering = 0;
    int registered = 0;
    int failed = 0;
    friend bool operator==(const LineRegistrationCounts &,
                           const LineRegistrationCounts &) = default;
};

/// How many of the configured lines are registering, registered or failed, kept rather than
/// counted again: a change of the controller's state adjusts the counts by the lines that
/// change touched, so that a registration costs what its own line costs however many lines
/// there are. A new list of lines, or changes of the state missed between two looks, count
/// every line once.
class RegisteredLineTally
{
public:
    /// The registered lines among `lines` in the controller's current state.
    [[nodiscard]] int count(const QList<SipAccountModel> &lines, const SipController &controller)
    {
        return counts(lines, controller).registered;
    }
    /// All three counts of `lines` in the controller's current state.
    [[nodiscard]] const LineRegistrationCounts &counts(const QList<SipAccountModel> &lines,
                                                       const SipController &controller);

private:
    void _recount(const QList<SipAccountModel> &lines, const SipController &controller);
    /// Counts the line in its new registration in place of the one it had.
    void _put(const QString &lineId, RegistrationStatus status);
    [[nodiscard]] int *_countOf(RegistrationStatus status);

    /// The list counted last, shared with its holder: a new list is another one.
    QList<SipAccountModel> _lines;
    bool _known = false;
    quint64 _generation = 0;
    QSet<QString> _configured;
    /// The configured lines not unregistered, by status.
    QHash<QString, RegistrationStatus> _statusOf;
    LineRegistrationCounts _counts;
};

} // namespace vintor
