#pragma once

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>

namespace morvane {

/// The one error value of the system: a message for the user or the log, an optional short
/// code and the thrown object that caused it. Only its kinds are ever built; copying a kind
/// into a plain `Failure` keeps the kind.
class Failure
{
public:
    enum class Kind { Unknown, Storage, Keychain, Network };

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] const QString &message() const { return _message; }
    [[nodiscard]] const std::optional<QString> &code() const { return _code; }
    /// The thrown object behind the failure; never shown to the user.
    [[nodiscard]] const std::exception_ptr &cause() const { return _cause; }

    /// True for `StorageFailure` and for `KeychainFailure`, which is a kind of storage failure.
    [[nodiscard]] bool isStorageFailure() const
    {
        return _kind == Kind::Storage || _kind == Kind::Keychain;
    }
    [[nodiscard]] bool isKeychainFailure() const { return _kind == Kind::Keychain; }

    /// Name of the most specific kind, e.g. "KeychainFailure".
    [[nodiscard]] QString kindName() const;
    /// "StorageFailure(message: No se pudo guardar la cuenta, code: null)"; the cause is left out.
    [[nodiscard]] QString toString() const;

    /// Same kind and pairwise equal message, code and cause (a cause compares by identity of
    /// the thrown object).
    friend bool operator==(const Failure &a, const Failure &b)
    {
        return a._kind == b._kind && a._message == b._message && a._code == b._code &&
               a._cause == b._cause;
    }

protected:
    Failure(Kind kind, QString message, std::optional<QString> code, std::exception_ptr cause)
        : _kind(kind), _message(std::move(message)), _code(std::move(code)),
          _cause(std::move(cause))
    {
    }

private:
    Kind _kind;
    QString _message;
    std::optional<QString> _code;
    std::exception_ptr _cause;
};

/// Prints the text form, for debug lines.
QDebug operator<<(QDebug debug, const Failure &failure);

/// Equal failures hash alike; the cause only adds whether there is one.
size_t qHash(const Failure &failure, size_t seed = 0) noexcept;

/// Unexpected errors; the default of `runGuarded`.
class UnknownFailure : public Failure
{
public:
    explicit UnknownFailure(QString message, std::optional<QString> code = std::nullopt,
                            std::exception_ptr cause = nullptr)
        : Failure(Kind::Unknown, std::move(message), std::move(code), std::move(cause))
    {
    }
};

/// Persistence errors of the repositories.
class StorageFailure : public Failure
{
public:
    explicit StorageFailure(QString message, std::optional<QString> code = std::nullopt,
                            std::exception_ptr cause = nullptr)
        : Failure(Kind::Storage, std::move(message), std::move(code), std::move(cause))
    {
    }

protected:
    StorageFailure(Kind kind, QString message, std::optional<QString> code,
                   std::exception_ptr cause)
        : Failure(kind, std::move(message), std::move(code), std::move(cause))
    {
    }
};

/// Errors of the system keychain; passes through the repositories' error mappers unchanged.
class KeychainFailure : public StorageFailure
{
public:
    explicit KeychainFailure(QString message, std::optional<QString> code = std::nullopt,
                             std::exception_ptr cause = nullptr)
        : StorageFailure(Kind::Keychain, std::move(message), std::move(code), std::move(cause))
    {
    }
};

/// SIP errors, and the missing-password case of line registration (code "401").
class NetworkFailure : public Failure
{
public:
    explicit NetworkFailure(QString message, std::optional<QString> code = std::nullopt,
                            std::exception_ptr cause = nullptr)
        : Failure(Kind::Network, std::move(message), std::move(code), std::move(cause))
    {
    }
};

} // namespace morvane
