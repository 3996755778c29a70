#pragma once

#include "features/account/domain/sip_account_model.h"
#include "features/centrals/centrals_types.h"

#include <QList>

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// What `assignCentrals` decided.
struct CentralAssignment
{
    /// The lines that were given a central, rebuilt with their new `centralId`.
    QList<SipAccountModel> accounts;
    /// The centrals made in this run, in creation order.
    QList<Central> created;
};

/// Gives every line without an existing central one: the first central (those made in this run
/// included) with the same connection, else a new central with the line's connection and the
/// id `idFor(number of centrals made so far in this run)`. Lines whose central exists are left
/// alone. Pure: changes neither list.
[[nodiscard]] CentralAssignment assignCentrals(const QList<SipAccountModel> &accounts,
                                               const QList<Central> &centrals,
                                               const std::function<QString(int)> &idFor);

} // namespace vintor
