/*
 * Composes the `what()` text of the storage exceptions at construction, while the separate parts
 * stay readable through their accessors.
 */
#include "storage_errors.h"

namespace morvane {

namespace {

std::string databaseWhat(const QString &code, const QString &message,
                         const std::optional<int> &resultCode)
{
    QString text = QStringLiteral("DatabaseException(%1): %2").arg(code, message);
    if (resultCode)
        text += QStringLiteral(" (code %1)").arg(*resultCode);
    return text.toStdString();
}

} // namespace

// The base is initialised before the members, so `code` and `message` are still intact for
// `databaseWhat` and are moved from afterwards. Code "io_error", message "disk full" and result
// code 13 give "DatabaseException(io_error): disk full (code 13)".
DatabaseException::DatabaseException(QString code, QString message, std::optional<int> resultCode,
                                     QString sql)
    : std::runtime_error(databaseWhat(code, message, resultCode)), _code(std::move(code)),
      _message(std::move(message)), _resultCode(resultCode), _sql(std::move(sql))
{
}

InvalidArgumentError::InvalidArgumentError(QString name, QString value, QString message)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2: \"%3\"")
                                .arg(name, message, value)
                                .toStdString()),
      _name(std::move(name)), _value(std::move(value)), _message(std::move(message))
{
}

} // namespace morvane
