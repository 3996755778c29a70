#pragma once

#include <QString>
#include <QStringList>

#include "vintor_namespace.h"

namespace vintor {

/// Remembers a password the program holds (read from or written to the vault, typed, or
/// imported), so that whatever the program shows or exports of its logs can hide it, also
/// after it was changed or removed. Kept in memory for the process's life; any thread.
void rememberSecret(const QString &secret);

/// Every password remembered this run, oldest first, each once.
[[nodiscard]] QStringList secretsOfTheRun();

} // namespace vintor
