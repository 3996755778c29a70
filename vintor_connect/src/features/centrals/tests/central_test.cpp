/*
 * Checks how a Central is read from and written to JSON, and what it works out from its fields:
 * title, address, the account it yields when laid over a line, and whether two connections match.
 * Two small builders make the inputs, so a test spells out only the values it is about. The tests
 * share no state and touch no storage. Written JSON is compared as a whole, so a stray key or a
 * lost field fails a test as surely as a wrong value.
 */
#include "features/centrals/domain/central.h"
#include "sip_types_json.h"

#include <gtest/gtest.h>

#include <string>

using namespace vintor;

namespace {

using Json = nlohmann::ordered_json;

// Only the id and the connection vary. The other fields hold fixed, recognisable values, so a test
// can tell when one of them was lost or overwritten.
SipAccount account(const QString &id, const QString &domain, int port = 5060,
                   SipTransport transport = SipTransport::udp)
{
    SipAccount::Fields f;
    f.id = id;
    f.label = QStringLiteral("Recepción");
    f.tags = {QStringLiteral("ventas")};
    f.domain = domain;
    f.port = port;
    f.transport = transport;
    f.username = QStringLiteral("201");
    f.authUsername = QStringLiteral("auth201");
    f.displayName = QStringLiteral("Mostrador");
    // Set on purpose: the ApplyTo test expects the address to be cleared, which would prove
    // nothing on an account that had none.
    f.wsUrl = QStringLiteral("wss://old.example/ws");
    f.codecs = {QStringLiteral("opus")};
    return SipAccount(std::move(f));
}

// The name and the WebSocket address default to absent, not to empty text, as toJson leaves out a
// key only when its optional is unset.
Central central(const QString &id, const QString &domain, int port = 5060,
                SipTransport transport = SipTransport::udp,
                std::optional<QString> name = std::nullopt,
                std::optional<QString> wsUrl = std::nullopt)
{
    return Central({id, std::move(name), domain, port, transport, std::move(wsUrl)});
}

} // namespace

TEST(CentralJson, FromJson_MinimalObject_TakesDefaults)
{
    // GIVEN only the identifying fields
    const Central c = Central::fromJson(Json::parse(R"({"id": "x", "domain": "h"})"));
    // THEN port, transport, name and WebSocket address take their defaults
    EXPECT_EQ(c.id(), QStringLiteral("x"));
    EXPECT_EQ(c.domain(), QStringLiteral("h"));
    EXPECT_EQ(c.port(), 5060);
    EXPECT_EQ(c.transport(), SipTransport::udp);
    // An optional holding an empty text would still be true, so these two lines demand real
    // absence.
    EXPECT_FALSE(c.name());
    EXPECT_FALSE(c.wsUrl());
}

// An unknown transport falls back to UDP instead of throwing, unlike a mistyped port. Matching is
// case-sensitive, so "WSS" ends as UDP, and so does the number 7.
TEST(CentralJson, FromJson_TransportNames_MatchExactMembersOnly)
{
    const std::pair<Json, SipTransport> cases[] = {
        {"tcp", SipTransport::tcp}, {"tls", SipTransport::tls},  {"wss", SipTransport::wss},
        {"WSS", SipTransport::udp}, {"sctp", SipTransport::udp}, {7, SipTransport::udp},
    };
    for (const auto &[value, expected] : cases) {
        Json json = {{"id", "x"}, {"domain", "h"}, {"transport", value}};
        EXPECT_EQ(Central::fromJson(json).transport(), expected) << value.dump();
    }
}

// Each row breaks one rule. A null domain counts as wrong as a missing one, and 5060.0 is refused
// because JSON reads it as a floating-point number. The rows 0 and 65536 sit just outside the
// accepted range of 1 to 65535. 4294972356 is 2^32 + 5060, so its low 32 bits alone would look
// like a valid port.
TEST(CentralJson, FromJson_MistypedOrMissingField_Throws)
{
    const char *cases[] = {
        R"({"domain": "h"})",
        R"({"id": 3, "domain": "h"})",
        R"({"id": "x"})",
        R"({"id": "x", "domain": null})",
        R"({"id": "x", "domain": "h", "port": "5060"})",
        R"({"id": "x", "domain": "h", "port": 5060.0})",
        // Ports past the range, which a narrowing read turned into 5060 and -1
        R"({"id": "x", "domain": "h", "port": 4294972356})",
        R"({"id": "x", "domain": "h", "port": 18446744073709551615})",
        R"({"id": "x", "domain": "h", "port": 0})",
        R"({"id": "x", "domain": "h", "port": 65536})",
        R"({"id": "x", "domain": "h", "port": -5060})",
        R"({"id": "x", "domain": "h", "name": 1})",
        R"({"id": "x", "domain": "h", "wsUrl": false})",
        R"(["x"])",
    };
    // Parsing happens inside the checked expression, yet a typing error in a row cannot pass for a
    // success: the JSON library's parse error is not a std::invalid_argument.
    for (const char *text : cases)
        EXPECT_THROW(Central::fromJson(Json::parse(text)), std::invalid_argument) << text;
}

// Comparing the dumped text makes key order part of the check, which comparing single fields would
// miss.
TEST(CentralJson, ToJson_WritesKeysInOrderAndOptionalOnesOnlyWhenSet)
{
    // GIVEN a central with every field, and one without name and WebSocket address
    const Central full =
        central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"), 5070, SipTransport::wss,
                QStringLiteral("Casa"), QStringLiteral("wss://pbx/ws"));
    const Central bare = central(QStringLiteral("pbx-2"), QStringLiteral("10.0.0.1"));
    // THEN the keys come in field order, optional ones only when set, and reading gives it back
    EXPECT_EQ(full.toJson().dump(),
              R"({"id":"pbx-1","name":"Casa","domain":"pbx.example","port":5070,)"
              R"("transport":"wss","wsUrl":"wss://pbx/ws"})");
    EXPECT_EQ(bare.toJson().dump(),
              R"({"id":"pbx-2","domain":"10.0.0.1","port":5060,"transport":"udp"})");
    // Absent optionals must survive the round trip too, hence the bare central next to the full
    // one.
    EXPECT_EQ(Central::fromJson(full.toJson()), full);
    EXPECT_EQ(Central::fromJson(bare.toJson()), bare);
}

TEST(CentralValues, TitleAndAddress_FollowNameAndConnection)
{
    // A name that is blank once trimmed gives way to the domain, and a real one loses its outer
    // spaces.
    const std::pair<std::optional<QString>, QString> titles[] = {
        {std::nullopt, QStringLiteral("pbx.example")},
        {QStringLiteral("   "), QStringLiteral("pbx.example")},
        {QStringLiteral(""), QStringLiteral("pbx.example")},
        {QStringLiteral("  Oficina  "), QStringLiteral("Oficina")},
    };
    for (const auto &[name, expected] : titles)
        EXPECT_EQ(central(QStringLiteral("c"), QStringLiteral("pbx.example"), 5060,
                          SipTransport::udp, name)
                      .title(),
                  expected);
    EXPECT_EQ(central(QStringLiteral("c"), QStringLiteral("pbx.example"), 5080, SipTransport::tls)
                  .address(),
              QStringLiteral("pbx.example:5080 · TLS"));
}

TEST(CentralValues, Empty_IsFreshUnsavedCentral)
{
    const Central c = Central::empty();
    EXPECT_TRUE(c.id().startsWith(QStringLiteral("pbx-")));
    bool isNumber = false;
    // Skips the four characters of "pbx-". An id with nothing after the prefix fails as well,
    // since converting an empty text reports false.
    c.id().mid(4).toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << c.id().toStdString();
    EXPECT_EQ(c.domain(), QStringLiteral(""));
    EXPECT_EQ(c.port(), 5060);
    EXPECT_EQ(c.transport(), SipTransport::udp);
    EXPECT_FALSE(c.name());
    EXPECT_FALSE(c.wsUrl());
}

TEST(CentralValues, ApplyTo_TakesConnectionKeepsEverythingElse)
{
    // GIVEN a line with its own connection and a central without a WebSocket address
    const SipAccount line =
        account(QStringLiteral("l1"), QStringLiteral("old.example"), 5060, SipTransport::udp);
    const Central c =
        central(QStringLiteral("c"), QStringLiteral("new.example"), 5080, SipTransport::tcp);
    // WHEN the central is laid over the line
    const SipAccount applied = c.applyTo(line);
    // THEN the connection is the central's (the address cleared), the rest the line's
    EXPECT_EQ(applied.domain(), QStringLiteral("new.example"));
    EXPECT_EQ(applied.port(), 5080);
    EXPECT_EQ(applied.transport(), SipTransport::tcp);
    EXPECT_FALSE(applied.wsUrl());
    // Starts from the line's own JSON and overwrites just the four connection keys, so a change to
    // the label, codecs or credentials would break the equality.
    Json expected = sipAccountToJson(line);
    expected["domain"] = "new.example";
    expected["port"] = 5080;
    expected["transport"] = "tcp";
    expected["wsUrl"] = nullptr;
    EXPECT_EQ(sipAccountToJson(applied), expected);
}

TEST(CentralValues, SameConnection_ComparesTrimmedLowerDomainPortAndTransport)
{
    // The name and WebSocket address differ from the account's, and the first two rows still
    // expect a match: neither takes part in the comparison.
    const Central c =
        central(QStringLiteral("c"), QStringLiteral(" PBX.Example "), 5060, SipTransport::udp,
                QStringLiteral("nombre"), QStringLiteral("wss://x"));
    // Each false row departs from the first one in a single part. "pbx.example.ar" shows that the
    // whole domain must match, not just its beginning.
    const std::tuple<QString, int, SipTransport, bool> cases[] = {
        {QStringLiteral("pbx.example"), 5060, SipTransport::udp, true},
        {QStringLiteral("pbx.EXAMPLE  "), 5060, SipTransport::udp, true},
        {QStringLiteral("pbx.example"), 5061, SipTransport::udp, false},
        {QStringLiteral("pbx.example"), 5060, SipTransport::tcp, false},
        {QStringLiteral("pbx.example.ar"), 5060, SipTransport::udp, false},
    };
    for (const auto &[domain, port, transport, expected] : cases)
        EXPECT_EQ(c.sameConnection(account(QStringLiteral("l"), domain, port, transport)), expected)
            << domain.toStdString() << ":" << port;
}
