#include "sip_uri_check.h"

#include <gtest/gtest.h>

using namespace vintor;

TEST(SipUriCheck, OnlyPlainUsersAndHostsPass)
{
    for (const char *host : {"pbx.example.com", "127.0.0.1", "[::1]", "pbx", "a-b.c"})
        EXPECT_TRUE(isValidSipHost(QString::fromUtf8(host))) << host;
    for (const char *host : {"", "pbx;x=y", "pbx?h=v", "[::1", "[pbx]", "a b", "-pbx", "pbx>"})
        EXPECT_FALSE(isValidSipHost(QString::fromUtf8(host))) << host;
    for (const char *user : {"100", "alice.b", "*43#", "+5411", "a%20b"})
        EXPECT_TRUE(isValidSipUser(QString::fromUtf8(user))) << user;
    for (const char *user : {"", "a;b", "a?b", "a b", "a@b", "a%2", "a<b"})
        EXPECT_FALSE(isValidSipUser(QString::fromUtf8(user))) << user;
    for (const char *uri :
         {"sip:100@pbx", "sips:x@y", "sip:100@127.0.0.1:5070", "sip:[::1]:5070", "sip:pbx"})
        EXPECT_TRUE(isPlainSipUri(QString::fromUtf8(uri))) << uri;
    for (const char *uri : {"sip:100@pbx;transport=tcp", "sip:100@pbx?Subject=x", "tel:100",
                            "sip:SIP:x@y", "sip:100@pbx:0", "sip:100@pbx:99999", "sip:1 0@pbx"})
        EXPECT_FALSE(isPlainSipUri(QString::fromUtf8(uri))) << uri;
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

TEST(SipFieldCheck, LengthBounds_EveryTextThatReachesSip)
{
    // GIVEN texts at and one past their bounds (labels of 63 letters make the host names)
    auto host = [](int length) {
        QString text;
        while (text.size() < length)
            text += text.size() % 64 == 63 ? QLatin1Char('.') : QLatin1Char('h');
        return text;
    };
    const QString user256(256, QLatin1Char('1'));
    const QString user257(257, QLatin1Char('1'));
    // THEN users, hosts and display names pass up to their bound and are too long past it
    EXPECT_EQ(checkSipUser(user256), SipFieldProblem::ok);
    EXPECT_EQ(checkSipUser(user257), SipFieldProblem::tooLong);
    EXPECT_EQ(checkSipUser(QString(5000, QLatin1Char(';'))), SipFieldProblem::tooLong);
    EXPECT_EQ(checkSipHost(host(253)), SipFieldProblem::ok);
    EXPECT_EQ(checkSipHost(host(254)), SipFieldProblem::tooLong);
    EXPECT_EQ(checkDisplayName(QString(256, QLatin1Char('D'))), SipFieldProblem::ok);
    EXPECT_EQ(checkDisplayName(QString(257, QLatin1Char('D'))), SipFieldProblem::tooLong);
    EXPECT_EQ(checkDisplayName(QStringLiteral("Ana\nB")), SipFieldProblem::invalid);
    EXPECT_EQ(checkDisplayName(QString()), SipFieldProblem::ok);

    // AND a dialled address is judged by its user part and its host
    struct Target
    {
        QString uri;
        SipFieldProblem problem;
    };
    const Target targets[] = {
        {QStringLiteral("sip:") + user256 + QStringLiteral("@") + host(253) +
             QStringLiteral(":5070"),
         SipFieldProblem::ok},
        {QStringLiteral("sips:") + user257 + QStringLiteral("@pbx"), SipFieldProblem::tooLong},
        {QStringLiteral("sip:200@") + host(254), SipFieldProblem::tooLong},
        {QStringLiteral("sip:") + QString(300, QLatin1Char(';')) + QStringLiteral("@pbx"),
         SipFieldProblem::tooLong},
        {QStringLiteral("sip:200@pbx;transport=tcp"), SipFieldProblem::invalid},
        {QStringLiteral("sip:200@[::1]"), SipFieldProblem::ipv6},
        {QStringLiteral("sip:pbx"), SipFieldProblem::ok},
    };
    for (const Target &t : targets)
        EXPECT_EQ(checkSipTarget(t.uri), t.problem) << t.uri.left(40).toStdString();
    EXPECT_FALSE(isPlainSipUri(QStringLiteral("sip:") + user257 + QStringLiteral("@pbx")));

    // AND a password passes unless it holds NUL, wherever it is
    EXPECT_TRUE(isValidSipPassword(QStringLiteral("pw with spaces ñ")));
    for (const QString &password :
         {QString(QChar(u'\0')), QStringLiteral("pw") + QChar(u'\0') + QStringLiteral("x"),
          QStringLiteral("pw") + QChar(u'\0')})
        EXPECT_FALSE(isValidSipPassword(password)) << password.size();
}
