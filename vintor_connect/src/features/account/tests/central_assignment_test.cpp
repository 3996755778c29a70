// How lines are given centrals: lines with the same connection share one, existing centrals
// are kept or matched, a deleted central is replaced.
#include "features/account/domain/central_assignment.h"
#include "sip_types_json.h"

#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Every field but the id, domain, port and transport is fixed and filled in, so a field lost while
// a line is given its central shows up when the accounts are compared. The wsUrl is set even for
// udp, because the first test expects it in the new central.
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
    f.wsUrl = QStringLiteral("wss://old.example/ws");
    f.codecs = {QStringLiteral("opus")};
    return SipAccount(std::move(f));
}

// The name and wsUrl default to nothing; a test that expects a central made from a line has to
// pass that line's wsUrl itself.
Central central(const QString &id, const QString &domain, int port = 5060,
                SipTransport transport = SipTransport::udp,
                std::optional<QString> name = std::nullopt,
                std::optional<QString> wsUrl = std::nullopt)
{
    return Central({id, std::move(name), domain, port, transport, std::move(wsUrl)});
}

// Stands in for the id maker handed to assignCentrals: the running number n becomes the suffix, so
// 0 gives "pbx-42-0" and the tests can predict ids.
QString idFor(int n)
{
    return QStringLiteral("pbx-42-") + QString::number(n);
}

// autoRegister is false and the creation time is fixed, so the first test can check that both come
// through the assignment unchanged.
SipAccountModel line(const QString &id, const QString &domain, int port,
                     std::optional<QString> centralId = std::nullopt)
{
    return SipAccountModel(account(id, domain, port), false, std::move(centralId),
                           MorvaneDateTime::local(2026, 3, 1, 9, 0, 0));
}

} // namespace

TEST(AssignCentrals, LinesWithoutCentral_ShareMatchingNewCentrals)
{
    // GIVEN two lines without a central whose domains differ in case and a trailing blank,
    // and a third line on another port
    const QList<SipAccountModel> lines = {
        line(QStringLiteral("a"), QStringLiteral("PBX.example"), 5060),
        line(QStringLiteral("b"), QStringLiteral("pbx.example "), 5060),
        line(QStringLiteral("c"), QStringLiteral("pbx.example"), 5070)};
    // WHEN centrals are assigned with none existing
    const CentralAssignment result = assignCentrals(lines, {}, idFor);
    // THEN the first two share one new central with the first line's domain as written, the
    // third gets a second one with running number 1
    ASSERT_EQ(result.created.size(), 2);
    // Compares the whole central: it has no name, keeps the capitals of line a's domain, and takes
    // over that line's wsUrl although the transport is udp.
    EXPECT_EQ(result.created[0],
              central(QStringLiteral("pbx-42-0"), QStringLiteral("PBX.example"), 5060,
                      SipTransport::udp, std::nullopt, QStringLiteral("wss://old.example/ws")));
    EXPECT_EQ(result.created[1].id(), QStringLiteral("pbx-42-1"));
    EXPECT_EQ(result.created[1].port(), 5070);
    ASSERT_EQ(result.accounts.size(), 3);
    // Lines a and b differ only in case and a trailing blank, so both expect number 0; line c has
    // the same domain but port 5070, so it expects number 1.
    const QString expectedCentral[] = {QStringLiteral("pbx-42-0"), QStringLiteral("pbx-42-0"),
                                       QStringLiteral("pbx-42-1")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.accounts[i].id(), lines[i].id());
        EXPECT_EQ(result.accounts[i].centralId(), expectedCentral[i]);
        EXPECT_EQ(result.accounts[i].createdAt(), lines[i].createdAt());
        EXPECT_EQ(result.accounts[i].autoRegister(), false);
        // The JSON forms compare the accounts as a whole; sharing a central must not rewrite the
        // SIP data a line carries.
        EXPECT_EQ(sipAccountToJson(result.accounts[i].account()),
                  sipAccountToJson(lines[i].account()));
    }
}

TEST(AssignCentrals, ExistingCentrals_MatchedOrLeftAlone)
{
    // "keep" has a different domain from the line that refers to it, while "match" fits that
    // line's connection. Keeping the reference and matching again would therefore give different
    // results.
    const QList<Central> centrals = {
        central(QStringLiteral("keep"), QStringLiteral("other.example"), 5060),
        central(QStringLiteral("match"), QStringLiteral("pbx.example"), 5060)};
    struct Case
    {
        const char *name;
        SipAccountModel line;
        std::optional<QString> expectedCentral; // nothing: the line is not touched
        // Counts new centrals only; a line matched to an existing one expects 0.
        int created;
    };
    // "gone" is the id of neither central above, which is how a deleted central looks to the
    // assignment.
    const Case cases[] = {
        {"existing central kept even when its connection differs",
         line(QStringLiteral("a"), QStringLiteral("pbx.example"), 5060, QStringLiteral("keep")),
         std::nullopt, 0},
        {"no central: the matching existing one",
         line(QStringLiteral("b"), QStringLiteral(" pbx.EXAMPLE"), 5060), QStringLiteral("match"),
         0},
        {"deleted central: reassigned to the matching one",
         line(QStringLiteral("c"), QStringLiteral("pbx.example"), 5060, QStringLiteral("gone")),
         QStringLiteral("match"), 0},
        {"deleted central without match: a new one",
         line(QStringLiteral("d"), QStringLiteral("third.example"), 5060, QStringLiteral("gone")),
         QStringLiteral("pbx-42-0"), 1},
    };
    for (const Case &c : cases) {
        // Each case runs alone, so numbering restarts: the last one gets "pbx-42-0" although two
        // centrals already exist.
        const CentralAssignment result = assignCentrals({c.line}, centrals, idFor);
        EXPECT_EQ(result.created.size(), c.created) << c.name;
        // A line that keeps its central is left out of the result's accounts, not returned
        // unchanged.
        if (!c.expectedCentral) {
            EXPECT_TRUE(result.accounts.isEmpty()) << c.name;
        } else {
            // ASSERT, not EXPECT, because the next line reads element 0; a failure here also ends
            // the remaining cases.
            ASSERT_EQ(result.accounts.size(), 1) << c.name;
            EXPECT_EQ(result.accounts[0].centralId(), c.expectedCentral) << c.name;
        }
    }
}
