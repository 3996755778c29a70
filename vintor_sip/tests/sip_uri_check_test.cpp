#include "sip_uri_check.h"

#include <gtest/gtest.h>

using namespace vintor;

TEST(SipUriCheck, OnlyPlainUsersAndHostsPass)
{
    for (const char *host : {"pbx.example.com", "127.0.0.1", "[::1]", "pbx", "a-b.c"})
        EXPECT_TRUE(isValidSipHost(host)) << host;
    for (const char *host : {"", "pbx;x=y", "pbx?h=v", "[::1", "[pbx]", "a b", "-pbx", "pbx>"})
        EXPECT_FALSE(isValidSipHost(host)) << host;
    for (const char *user : {"100", "alice.b", "*43#", "+5411", "a%20b"})
        EXPECT_TRUE(isValidSipUser(user)) << user;
    for (const char *user : {"", "a;b", "a?b", "a b", "a@b", "a%2", "a<b"})
        EXPECT_FALSE(isValidSipUser(user)) << user;
    for (const char *uri :
         {"sip:100@pbx", "sips:x@y", "sip:100@127.0.0.1:5070", "sip:[::1]:5070", "sip:pbx"})
        EXPECT_TRUE(isPlainSipUri(uri)) << uri;
    for (const char *uri : {"sip:100@pbx;transport=tcp", "sip:100@pbx?Subject=x", "tel:100",
                            "sip:SIP:x@y", "sip:100@pbx:0", "sip:100@pbx:99999", "sip:1 0@pbx"})
        EXPECT_FALSE(isPlainSipUri(uri)) << uri;
}

TEST(SipFieldCheck, EditorAndEngineRules)
{
    // GIVEN the texts a line's fields can hold WHEN checked THEN each gets its one verdict
    struct Case
    {
        const char *text;
        SipFieldProblem user;
        SipFieldProblem host;
    };
    const Case cases[] = {
        {"", SipFieldProblem::empty, SipFieldProblem::empty},
        {"100", SipFieldProblem::ok, SipFieldProblem::ok},
        {"pbx.example.com", SipFieldProblem::ok, SipFieldProblem::ok},
        {"a%20b", SipFieldProblem::percentEscape, SipFieldProblem::invalid},
        {"[::1]", SipFieldProblem::invalid, SipFieldProblem::ipv6},
        {"pbx;transport=tcp", SipFieldProblem::invalid, SipFieldProblem::invalid},
        {"a b", SipFieldProblem::invalid, SipFieldProblem::invalid},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checkSipUser(QString::fromUtf8(c.text)), c.user) << c.text;
        EXPECT_EQ(checkSipHost(QString::fromUtf8(c.text)), c.host) << c.text;
    }
}

TEST(SipFieldCheck, PortsAsTyped)
{
    EXPECT_EQ(parseSipPort(QStringLiteral(" 5080 ")), 5080);
    EXPECT_EQ(parseSipPort(QStringLiteral("1")), 1);
    EXPECT_EQ(parseSipPort(QStringLiteral("65535")), 65535);
    for (const char *text : {"0", "65536", "", "  ", "abc", "50 80", "-1", "+5060", "099999"})
        EXPECT_FALSE(parseSipPort(QString::fromUtf8(text))) << text;
}
