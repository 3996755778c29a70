/*
 * Checks and completes the names that become SQL identifiers and database files. A bad identifier
 * is refused with an exception, whereas a bad configured database name is logged and replaced by
 * the built-in one, so a wrong setting does not stop the caller.
 */
#include "storage_names.h"

#include "storage_errors.h"
#include "storage_log.h"

#include <QRegularExpression>

namespace morvane {

bool isValidSqlIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

// The accepted characters exclude the double quote, so the name needs no escaping between the
// quotes.
QString quotedSqlIdentifier(const QString &name, const QString &argumentName)
{
    if (!isValidSqlIdentifier(name))
        throw InvalidArgumentError(argumentName, name,
                                   QStringLiteral("Invalid name format. Only letters, digits "
                                                  "and underscores are allowed, not starting "
                                                  "with a digit."));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool isValidDatabaseName(const QString &name)
{
    // "notes" and "notes.db" pass; "a.b.c", "notes." and an empty name do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_]+(\\.[a-zA-Z0-9_]+)?$"));
    return pattern.match(name).hasMatch();
}

QString invalidDatabaseNameMessage()
{
    return QStringLiteral("Invalid database name format. Only alphanumeric characters, "
                          "underscores, and an optional extension are allowed.");
}

QString withDatabaseExtension(const QString &name)
{
    // The comparison is case-sensitive and other extensions are kept: "notes.sqlite" becomes
    // "notes.sqlite.db", which has two dots and would no longer pass `isValidDatabaseName`.
    return name.endsWith(QLatin1String(".db")) ? name : name + QStringLiteral(".db");
}

QString checkedConfiguredDatabaseName(const QString &name, const QString &builtInName)
{
    if (isValidDatabaseName(name))
        return name;
    qCWarning(lcMorvaneStorage).noquote()
        << QStringLiteral("Database name \"%1\" from the configuration is not valid (%2); "
                          "using \"%3\"")
               .arg(name, invalidDatabaseNameMessage(), builtInName);
    // Returned as given: the fallback itself is not checked.
    return builtInName;
}

} // namespace morvane
