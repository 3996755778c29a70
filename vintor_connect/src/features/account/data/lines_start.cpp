/*
 * Brings up the lines first and only then tidies the password store not in use, warning the user
 * when that store still holds passwords the active one lacks.
 */
#include "features/account/data/lines_start.h"

#include "features/diagnostics/diagnostics.h"

#include "vintor_namespace.h"

namespace vintor {

QCoro::Task<void> startLines(QPointer<AccountsNotifier> accounts,
                             std::shared_ptr<PasswordVault> vault,
                             std::function<void(const QString &warning)> warn)
{
    if (!accounts)
        co_return;
    auto booting = accounts->bootstrap();
    co_await booting;
    auto tidying = vault->tidyOtherStore();
    const PasswordVault::OtherStore other = co_await tidying;
    // Zero also covers an other store that is empty or unreadable, or whose passwords are all in
    // the active one.
    if (other.onlyThere == 0)
        co_return;
    const QString text = QStringLiteral(
        "Hay contraseñas SIP en el llavero del sistema y en un archivo sin cifrar: se usan las de "
        "los dos. Juntalas desde Ajustes → Estado de la app → Contraseñas SIP.");
    qCWarning(lcAccounts).noquote() << text;
    if (warn)
        warn(text);
}

} // namespace vintor
