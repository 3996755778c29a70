#pragma once

#include <QString>

namespace morvane {

/// Whether `name` may name a table or collection: `^[A-Za-z_][A-Za-z0-9_]*$`.
[[nodiscard]] bool isValidSqlIdentifier(const QString &name);

/// `name` as a quoted SQL identifier; throws `InvalidArgumentError` (argument `argumentName`)
/// when it is not a valid identifier.
[[nodiscard]] QString quotedSqlIdentifier(const QString &name,
                                          const QString &argumentName = QStringLiteral("table"));

/// Whether `name` passes the database name rule: letters, digits and underscores, optionally
/// one dot and an extension of the same characters.
[[nodiscard]] bool isValidDatabaseName(const QString &name);

/// The message of a database name that breaks the rule.
QString invalidDatabaseNameMessage();

/// `name` with ".db" appended unless it already ends in ".db".
[[nodiscard]] QString withDatabaseExtension(const QString &name);

/// A database name taken from the configuration: itself when it passes the rule, else
/// `builtInName`, with the fallback logged.
[[nodiscard]] QString checkedConfiguredDatabaseName(const QString &name,
                                                    const QString &builtInName);

} // namespace morvane
