/*
 * Builds the text, debug and hash forms of a failure. The debug operator prints what `toString`
 * gives, and that text starts with `kindName`, so changing either one changes the debug output
 * too.
 */
#include "failure.h"

#include <QHashFunctions>

namespace morvane {

QString Failure::kindName() const
{
    switch (_kind) {
    case Kind::Unknown:
        return QStringLiteral("UnknownFailure");
    case Kind::Storage:
        return QStringLiteral("StorageFailure");
    case Kind::Keychain:
        return QStringLiteral("KeychainFailure");
    case Kind::Network:
        return QStringLiteral("NetworkFailure");
    }
    return QStringLiteral("Failure");
}

QString Failure::toString() const
{
    // The message goes in as it is, with no quoting or escaping.
    return kindName() + QStringLiteral("(message: ") + _message + QStringLiteral(", code: ") +
           (_code ? *_code : QStringLiteral("null")) + QLatin1Char(')');
}

size_t qHash(const Failure &failure, size_t seed) noexcept
{
    // exception_ptr has no hash of its own; equal failures still hash alike.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(failure.kind()));
    seed = combine(seed, failure.message());
    // Hashing the presence first lets an absent code and an empty one feed different input.
    seed = combine(seed, failure.code().has_value());
    if (failure.code())
        seed = combine(seed, *failure.code());
    seed = combine(seed, static_cast<bool>(failure.cause()));
    return seed;
}

QDebug operator<<(QDebug debug, const Failure &failure)
{
    // Restores the stream's own quoting and spacing on return, so the caller's later output keeps
    // its format.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << failure.toString();
    return debug;
}

} // namespace morvane
