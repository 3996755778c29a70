/*
 * Converts QVariant trees to tagged bytes and back, and lays method calls and outcomes on top as
 * lists. writeValue and readValue walk the tree recursively and mirror each other, so a change to
 * the layout must be made in both. StandardCodec wraps them for one whole value, and
 * StandardMethodCodec adds and checks the shape of the lists. Unsupported, truncated, too deep or
 * malformed data ends in a CodecError.
 */
#include "vengine/standard_codec.h"

#include <QDataStream>
#include <QIODevice>

#include <cstdint>
#include <limits>

namespace vengine {

namespace {

// These numbers are written into the messages, so both sides must agree on them; renumbering one
// breaks the exchange.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagList = 7,
    TagMap = 8,
};

// Deep enough for any real message, shallow enough that a hostile one cannot blow the stack.
constexpr int maxDepth = 256;

void writeValue(QDataStream &out, const QVariant &value, int depth)
{
    // The outermost value has depth 0 and each list or map adds one, so a value at depth 256 is
    // still written and one at 257 throws.
    if (depth > maxDepth)
        throw CodecError("value nested too deeply");
    if (!value.isValid()) {
        out << quint8(TagNull);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out << quint8(TagNull);
        return;
    case QMetaType::Bool:
        out << quint8(value.toBool() ? TagTrue : TagFalse);
        return;
    // All these types share one 64-bit form, so an int 5 is read back as a qlonglong 5 and its
    // original width is lost.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        out << quint8(TagInt) << qint64(value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const auto v = value.toULongLong();
        // The wire integer is signed: 9223372036854775807 still fits, and one more throws here
        // instead of turning negative.
        if (v > quint64(std::numeric_limits<qint64>::max()))
            throw CodecError("integer out of range");
        out << quint8(TagInt) << qint64(v);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out << quint8(TagDouble) << value.toDouble();
        return;
    case QMetaType::QString:
        // Written as UTF-8 bytes with a length in front; streaming the QString itself would write
        // UTF-16, which the reader does not expect.
        out << quint8(TagString) << value.toString().toUtf8();
        return;
    case QMetaType::QByteArray:
        out << quint8(TagBytes) << value.toByteArray();
        return;
    // A QStringList is read back as a QVariantList of strings, since both share one tag.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const auto list = value.toList();
        out << quint8(TagList) << quint32(list.size());
        for (const auto &item : list)
            writeValue(out, item, depth + 1);
        return;
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        out << quint8(TagMap) << quint32(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out << it.key().toUtf8();
            writeValue(out, it.value(), depth + 1);
        }
        return;
    }
    case QMetaType::QVariantHash: {
        // Hashes have no order; written sorted so that equal hashes encode equally.
        const auto hash = value.toHash();
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        // The same depth is passed on, because the sorted copy stands for this very value and not
        // for a nested one.
        writeValue(out, sorted, depth);
        return;
    }
    default:
        throw CodecError(std::string("unsupported value type: ") + value.typeName());
    }
}

QVariant readValue(QDataStream &in, int depth)
{
    if (depth > maxDepth)
        throw CodecError("message nested too deeply");
    quint8 tag = 0;
    in >> tag;
    if (in.status() != QDataStream::Ok)
        throw CodecError("truncated message");
    // A failed read leaves the stream's status set and yields a default value; this check keeps
    // such a value from passing as real data.
    auto checked = [&in](QVariant v) {
        if (in.status() != QDataStream::Ok)
            throw CodecError("truncated message");
        return v;
    };
    switch (tag) {
    case TagNull:
        // Gives a valid QVariant holding nullptr, also where an invalid one was written, so
        // readers must test the type for null and not isValid().
        return QVariant::fromValue(nullptr);
    case TagTrue:
        return QVariant(true);
    case TagFalse:
        return QVariant(false);
    case TagInt: {
        qint64 v = 0;
        in >> v;
        return checked(QVariant::fromValue<qlonglong>(v));
    }
    case TagDouble: {
        double v = 0;
        in >> v;
        return checked(QVariant(v));
    }
    case TagString: {
        QByteArray utf8;
        in >> utf8;
        return checked(QVariant(QString::fromUtf8(utf8)));
    }
    case TagBytes: {
        QByteArray bytes;
        in >> bytes;
        // A null QByteArray would read back as an invalid-looking value; keep it a byte array.
        return checked(QVariant(bytes.isNull() ? QByteArray("") : bytes));
    }
    case TagList: {
        quint32 n = 0;
        in >> n;
        // Checks that the count itself was read in full before it drives the loop.
        checked({});
        QVariantList list;
        // The list grows only with items really read. A count of 1000 followed by two items throws
        // "truncated message" at the third, without room being set aside for 1000.
        for (quint32 i = 0; i < n; ++i) {
            list.append(readValue(in, depth + 1));
        }
        return QVariant(list);
    }
    case TagMap: {
        quint32 n = 0;
        in >> n;
        checked({});
        QVariantMap map;
        for (quint32 i = 0; i < n; ++i) {
            QByteArray key;
            in >> key;
            checked({});
            // When a key occurs twice in the message, the later value replaces the earlier one.
            map.insert(QString::fromUtf8(key), readValue(in, depth + 1));
        }
        return QVariant(map);
    }
    default:
        throw CodecError("unknown value tag in message");
    }
}

} // namespace

QByteArray StandardCodec::encode(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned to the same version as in decode, so both sides agree on the layout whichever Qt they
    // run with. With the default big-endian order, the integer 5 becomes the tag 3, seven zero
    // bytes and a 5.
    out.setVersion(QDataStream::Qt_6_4);
    writeValue(out, value, 0);
    return bytes;
}

QVariant StandardCodec::decode(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QVariant value = readValue(in, 0);
    // The bytes must hold exactly one value, so a second one after it is an error and is not
    // silently ignored.
    if (!in.atEnd())
        throw CodecError("trailing bytes after value");
    return value;
}

MethodOutcome MethodOutcome::success(QVariant value)
{
    MethodOutcome o;
    o.kind = Kind::Success;
    o.value = std::move(value);
    return o;
}

MethodOutcome MethodOutcome::error(QString code, QString message, QVariant details)
{
    MethodOutcome o;
    o.kind = Kind::Error;
    o.code = std::move(code);
    o.message = std::move(message);
    o.details = std::move(details);
    return o;
}

MethodOutcome MethodOutcome::notImplemented()
{
    return {};
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    // Missing arguments are still written, as a null, so the list has two items whatever the call.
    return StandardCodec::encode(QVariantList{call.method, call.arguments});
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes)
{
    const QVariant v = StandardCodec::decode(bytes);
    const QVariantList parts = v.toList();
    if (v.typeId() != QMetaType::QVariantList || parts.size() != 2 ||
        parts[0].typeId() != QMetaType::QString)
        throw CodecError("malformed method call");
    MethodCall call;
    call.method = parts[0].toString();
    // A null on the wire means no arguments, so call.arguments then keeps its initial state.
    if (parts[1].typeId() != QMetaType::Nullptr)
        call.arguments = parts[1];
    return call;
}

QByteArray StandardMethodCodec::encodeOutcome(const MethodOutcome &outcome)
{
    // Success is the list [0, value] and an error is [1, code, message, details]. Not implemented
    // is an empty array, which cannot be mistaken for either, since an encoded value has at least
    // its tag byte.
    switch (outcome.kind) {
    case MethodOutcome::Kind::NotImplemented:
        return {};
    case MethodOutcome::Kind::Success:
        return StandardCodec::encode(QVariantList{0, outcome.value});
    case MethodOutcome::Kind::Error:
        return StandardCodec::encode(
            QVariantList{1, outcome.code, outcome.message, outcome.details});
    }
    return {};
}

MethodOutcome StandardMethodCodec::decodeOutcome(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodOutcome::notImplemented();
    const QVariant envelope = StandardCodec::decode(bytes);
    const QVariantList parts = envelope.toList();
    // Only the exact forms count: toLongLong() would read "x", null, 0.0 or [] as 0, a success.
    const auto isTag = [&parts](qint64 tag) {
        return parts[0].typeId() == QMetaType::LongLong && parts[0].toLongLong() == tag;
    };
    if (envelope.typeId() == QMetaType::QVariantList) {
        // The size is tested first because isTag reads parts[0], which an empty list does not
        // have. A list such as [0] or [1, "code"] matches neither form and falls through to the
        // throw.
        if (parts.size() == 2 && isTag(0))
            return MethodOutcome::success(parts[1]);
        if (parts.size() == 4 && isTag(1) && parts[1].typeId() == QMetaType::QString &&
            (parts[2].typeId() == QMetaType::QString || parts[2].typeId() == QMetaType::Nullptr))
            return MethodOutcome::error(parts[1].toString(), parts[2].toString(), parts[3]);
    }
    throw CodecError("malformed method answer");
}

} // namespace vengine
