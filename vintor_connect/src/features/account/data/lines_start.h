#pragma once

#include "features/account/data/accounts_notifier.h"
#include "features/account/data/password_vault.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// Registers the lines, then looks at the password store not in use: what a move left there is
/// removed again, and passwords that sit in both stores are told (they are read from both), in
/// the log and through `warn`. Nothing happens once the lines' holder is gone.
QCoro::Task<void> startLines(QPointer<AccountsNotifier> accounts,
                             std::shared_ptr<PasswordVault> vault,
                             std::function<void(const QString &warning)> warn);

} // namespace vintor
