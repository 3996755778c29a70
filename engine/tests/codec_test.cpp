/*
 * Checks the value codec and the method codec built on it by sending values through encode and
 * decode and comparing what comes back. The first half covers single values: which types change on
 * the way, that the copy is independent, and that unsupported values or damaged bytes throw
 * CodecError. The second half covers the envelopes for calls and outcomes, where a wrongly shaped
 * answer must be an error and never pass as a success.
 */
#include "vengine/standard_codec.h"

#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

using namespace vengine;

namespace {

// `expected` is kept apart from `value` because some types change on the way: an int 42 goes in
// and a 64-bit 42 comes out.
struct RoundTripCase
{
    const char *name;
    QVariant value;
    QVariant expected;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

} // namespace

TEST_P(CodecRoundTrip, Copy_SupportedValue_ComesBackEqual)
{
    // GIVEN a value of each supported kind WHEN it is copied through the codec
    const auto &c = GetParam();
    const QVariant out = StandardCodec::copy(c.value);
    // THEN the copy equals the expected value, including its type
    EXPECT_EQ(out.typeId(), c.expected.typeId()) << c.name;
    // Equality alone would miss a wrong type, since QVariant compares numbers across types and an
    // int 42 equals a 64-bit 42. That is why the type ids are compared as well.
    EXPECT_EQ(out, c.expected) << c.name;
}

// Four kinds come back as another type: an invalid variant as null, an int as a 64-bit integer, a
// QStringList as a QVariantList and a QVariantHash as a QVariantMap. The byte array is given its
// length of 3 because it starts with a zero byte, which would otherwise end it at once.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"null", QVariant::fromValue(nullptr), QVariant::fromValue(nullptr)},
        RoundTripCase{"invalid", QVariant(), QVariant::fromValue(nullptr)},
        RoundTripCase{"true", true, true}, RoundTripCase{"false", false, false},
        RoundTripCase{"int", 42, QVariant::fromValue<qlonglong>(42)},
        RoundTripCase{"int64", QVariant::fromValue<qlonglong>(-9'000'000'000'000LL),
                      QVariant::fromValue<qlonglong>(-9'000'000'000'000LL)},
        RoundTripCase{"double", 2.5, 2.5},
        RoundTripCase{"string", QStringLiteral("Llamada · ñ"), QStringLiteral("Llamada · ñ")},
        RoundTripCase{"empty string", QString(), QStringLiteral("")},
        RoundTripCase{"bytes", QByteArray("\0\1\2", 3), QByteArray("\0\1\2", 3)},
        RoundTripCase{"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
                      QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        RoundTripCase{"nested",
                      QVariantMap{{QStringLiteral("l"),
                                   QVariantList{1, QVariantMap{{QStringLiteral("x"), true}}}},
                                  {QStringLiteral("n"), QVariant::fromValue(nullptr)}},
                      QVariantMap{{QStringLiteral("l"),
                                   QVariantList{QVariant::fromValue<qlonglong>(1),
                                                QVariantMap{{QStringLiteral("x"), true}}}},
                                  {QStringLiteral("n"), QVariant::fromValue(nullptr)}}},
        RoundTripCase{"hash", QVariantHash{{QStringLiteral("k"), 1.0}},
                      QVariantMap{{QStringLiteral("k"), 1.0}}}));

TEST(Codec, Copy_SharedContainer_ReceiverHoldsIndependentData)
{
    // GIVEN a byte array and a list the sender keeps
    QByteArray bytes("abc");
    QVariantList list{QStringLiteral("x")};
    // Qt containers share storage until one side writes, so an ordinary copy of this list would
    // still point at the sender's buffers. Going through bytes breaks that link.
    const QVariant copy = StandardCodec::copy(QVariantList{bytes, list});
    // WHEN the sender changes them afterwards
    bytes[0] = 'z';
    list.append(1);
    // THEN the copy is untouched and does not share storage
    const auto parts = copy.toList();
    EXPECT_EQ(parts[0].toByteArray(), QByteArray("abc"));
    EXPECT_EQ(parts[1].toList().size(), 1);
    EXPECT_NE(parts[0].toByteArray().constData(), bytes.constData());
}

TEST(Codec, Encode_UnsupportedValue_Throws)
{
    EXPECT_THROW(StandardCodec::encode(QDateTime::currentDateTime()), CodecError);
    // The QSize sits one level down, so the check has to reach the items of a list and not just
    // the outer value.
    EXPECT_THROW(StandardCodec::encode(QVariantList{QVariant::fromValue(QSize(1, 1))}), CodecError);
}

TEST(Codec, Decode_MalformedBytes_Throws)
{
    const QByteArray good =
        StandardCodec::encode(QVariantMap{{QStringLiteral("a"), QStringLiteral("texto")}});
    // Cuts the valid encoding at each length from 1 to one byte short of the whole, so the input
    // ends once at each place inside the map.
    for (int cut = 1; cut < good.size(); ++cut)
        EXPECT_THROW(StandardCodec::decode(good.left(cut)), CodecError) << cut;
    EXPECT_THROW(StandardCodec::decode(QByteArray("\x63")), CodecError);
    // A whole value followed by one spare byte is refused too: decoding must use up the input.
    EXPECT_THROW(StandardCodec::decode(good + QByteArray("x")), CodecError);
    // A list claiming four billion items fails on truncation instead of allocating.
    EXPECT_THROW(StandardCodec::decode(QByteArray("\x07\xff\xff\xff\xff", 5)), CodecError);
}

TEST(MethodCodec, Outcomes_RoundTrip_KeepKind)
{
    const MethodOutcome cases[] = {
        MethodOutcome::success(),
        MethodOutcome::success(
            QVariantMap{{QStringLiteral("a"), QVariant::fromValue<qlonglong>(1)}}),
        MethodOutcome::error(QStringLiteral("code"), QStringLiteral("mensaje"),
                             QVariantMap{{QStringLiteral("d"), true}}),
        MethodOutcome::notImplemented(),
    };
    for (const auto &c : cases) {
        // A not-implemented outcome travels as an empty envelope, so its kind has to be rebuilt
        // from the absence of bytes.
        const MethodOutcome back =
            StandardMethodCodec::decodeOutcome(StandardMethodCodec::encodeOutcome(c));
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.code, c.code);
        EXPECT_EQ(back.message, c.message);
    }
}

TEST(MethodCodec, Outcome_MalformedEnvelopes_AreCodecErrorsNotSuccess)
{
    const QVariant null = QVariant::fromValue(nullptr);
    // A success is a list of exactly two items, the integer 0 and the answer; an error has exactly
    // four, the integer 1, a string code, a message and the details. Several cases below would
    // pass a lenient read: false, 0.0, null and the text "x" all turn into 0 through
    // QVariant::toInt(), so the type of the first item has to be checked before its value.
    const QVariant answer = QVariant::fromValue<qlonglong>(42);
    // GIVEN envelopes that only look like answers
    const QVariant cases[] = {
        QVariantList{QStringLiteral("x"), answer},
        QVariantList{null, answer},
        QVariantList{0.0, answer},
        QVariantList{QVariantList{}, answer},
        QVariantList{false, answer},
        QVariantList{QVariant::fromValue<qlonglong>(2), answer},
        QVariantList{QVariant::fromValue<qlonglong>(0)},
        QVariantList{QVariant::fromValue<qlonglong>(0), answer, answer},
        QVariantMap{{QStringLiteral("0"), answer}},
        QVariantList{QVariant::fromValue<qlonglong>(1), answer, QStringLiteral("m"), null},
        QVariantList{1.0, QStringLiteral("code"), QStringLiteral("m"), null},
        QVariantList{QVariant::fromValue<qlonglong>(1), QStringLiteral("code"), answer, null},
    };
    for (const QVariant &c : cases) {
        // Names a failing case by its index in the table, counted from 0.
        SCOPED_TRACE(&c - cases);
        // WHEN decoded as a method answer THEN it is a codec error
        EXPECT_THROW(StandardMethodCodec::decodeOutcome(StandardCodec::encode(c)), CodecError);
    }
    // AND the exact forms still decode
    const MethodOutcome success = StandardMethodCodec::decodeOutcome(
        StandardCodec::encode(QVariantList{QVariant::fromValue<qlonglong>(0), answer}));
    EXPECT_EQ(success.kind, MethodOutcome::Kind::Success);
    EXPECT_EQ(success.value, answer);
    // Null is accepted as the message here, while the number 42 in the same place was refused
    // above.
    const MethodOutcome error = StandardMethodCodec::decodeOutcome(StandardCodec::encode(
        QVariantList{QVariant::fromValue<qlonglong>(1), QStringLiteral("code"), null, null}));
    EXPECT_EQ(error.kind, MethodOutcome::Kind::Error);
    EXPECT_EQ(error.code, QStringLiteral("code"));
}

TEST(MethodCodec, Call_WithoutArguments_DecodesAsInvalid)
{
    const MethodCall back = StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({QStringLiteral("m"), {}}));
    EXPECT_EQ(back.method, QStringLiteral("m"));
    // The plain codec turns an invalid variant into a null that counts as valid, so the method
    // codec has to turn it back for isValid() to tell whether a call had arguments.
    EXPECT_FALSE(back.arguments.isValid());
}
