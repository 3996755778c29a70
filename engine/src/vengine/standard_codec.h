#pragma once

#include "vengine/export.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace vengine {

/// Thrown when a value holds something the codec cannot carry (a date, an object pointer…).
class VENGINE_EXPORT CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The standard message codec of every channel. It carries exactly: null, bool, integers (as
/// 64-bit), doubles, strings, byte arrays, lists and string-keyed maps (QVariantMap or
/// QVariantHash), nested freely. Every value that crosses a channel is encoded and decoded, so
/// the receiver always holds its own copy and never shares data with the sender.
class VENGINE_EXPORT StandardCodec
{
public:
    static QByteArray encode(const QVariant &value);
    /// Throws CodecError on truncated or malformed input.
    static QVariant decode(const QByteArray &bytes);
    /// A deep copy through the codec; throws CodecError for unsupported values.
    static QVariant copy(const QVariant &value) { return decode(encode(value)); }
};

/// A method call as it travels on a channel.
struct VENGINE_EXPORT MethodCall
{
    QString method;
    QVariant arguments; ///< Invalid (null) when the call has no argument.
};

/// The answer to a method call, as the caller sees it.
struct VENGINE_EXPORT MethodOutcome
{
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;   ///< Success: the answer (null for "no value").
    QString code;     ///< Error only.
    QString message;  ///< Error only.
    QVariant details; ///< Error only.

    static MethodOutcome success(QVariant value = {});
    static MethodOutcome error(QString code, QString message = {}, QVariant details = {});
    static MethodOutcome notImplemented();
    bool operator==(const MethodOutcome &) const = default;
};

/// Encoding of method calls and their answers (the method codec).
class VENGINE_EXPORT StandardMethodCodec
{
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const QByteArray &bytes);
    /// Not-implemented answers are encoded as an empty envelope.
    static QByteArray encodeOutcome(const MethodOutcome &outcome);
    static MethodOutcome decodeOutcome(const QByteArray &bytes);
};

} // namespace vengine
