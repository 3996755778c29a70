/*
 * Links lines to centrals by connection, working on copies of the input. Lines are handled in
 * order, and a central made for one joins the candidates at once, so later lines with the same
 * connection reuse it.
 */
#include "features/account/domain/central_assignment.h"

#include <QSet>

#include "vintor_namespace.h"

namespace vintor {

CentralAssignment assignCentrals(const QList<SipAccountModel> &accounts,
                                 const QList<Central> &centrals,
                                 const std::function<QString(int)> &idFor)
{
    CentralAssignment result;
    QList<Central> working = centrals;
    QSet<QString> ids;
    for (const Central &central : centrals)
        ids.insert(central.id());

    for (const SipAccountModel &line : accounts) {
        // An id that names no known central counts as having none, and is replaced.
        if (line.centralId() && ids.contains(*line.centralId()))
            continue;
        // Points into `working`, which grows only when nothing matched, so the pointer is not used
        // after a reallocation.
        const Central *match = nullptr;
        for (const Central &central : working) {
            if (central.sameConnection(line.account())) {
                match = &central;
                break;
            }
        }
        QString centralId;
        if (match) {
            centralId = match->id();
        } else {
            Central::Fields f;
            // The size is read before the append: the first central made gets idFor(0), the second
            // idFor(1).
            f.id = idFor(int(result.created.size()));
            f.domain = line.account().domain();
            f.port = line.account().port();
            f.transport = line.account().transport();
            f.wsUrl = line.account().wsUrl();
            const Central made(std::move(f));
            working.append(made);
            ids.insert(made.id());
            result.created.append(made);
            centralId = made.id();
        }
        result.accounts.append(
            SipAccountModel(line.account(), line.autoRegister(), centralId, line.createdAt()));
    }
    return result;
}

} // namespace vintor
