#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace morvane {

/// A failure reported by SQLite or by the database component: the SQLite message with its
/// result code and statement, a closed or unknown database, or arguments it refused.
class DatabaseException : public std::runtime_error
{
public:
    DatabaseException(QString code, QString message, std::optional<int> resultCode = {},
                      QString sql = {});

    /// "sqlite_error", "database_closed", "bad_args", "io_error" or "unavailable".
    [[nodiscard]] const QString &code() const { return _code; }
    [[nodiscard]] const QString &message() const { return _message; }
    /// SQLite's primary result code, for "sqlite_error".
    [[nodiscard]] std::optional<int> resultCode() const { return _resultCode; }
    [[nodiscard]] const QString &sql() const { return _sql; }

private:
    QString _code;
    QString _message;
    std::optional<int> _resultCode;
    QString _sql;
};

/// A refused argument: the argument's name, the offending value and why.
class InvalidArgumentError : public std::invalid_argument
{
public:
    InvalidArgumentError(QString name, QString value, QString message);

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const QString &value() const { return _value; }
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _name;
    QString _value;
    QString _message;
};

} // namespace morvane
