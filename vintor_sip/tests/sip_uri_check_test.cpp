/*
 * Pins which user texts may enter the SIP URIs, headers and credentials the engine builds. The
 * checks stack up: yes-or-no syntax checks for hosts, users and URIs, then field checks that say
 * why a text fails, then sipAccountRefusal, which turns a line's first failing field into the
 * message a person reads. Bounds and messages are written out literally instead of taken from the
 * header's constants, so changing a constant fails here until the expectation is changed too. The
 * tests share no state.
 */
#include "sip_uri_check.h"

#include <gtest/gtest.h>

using namespace vintor;

TEST(SipUriCheck, OnlyPlainUsersAndHostsPass)
{
    for (const char *host : {"pbx.example.com", "127.0.0.1", "[::1]", "pbx", "a-b.c"})
        EXPECT_TRUE(isValidSipHost(QString::fromUtf8(host))) << host;
    // A ";", "?" or ">" would start a parameter or a header or close a bracketed address. Brackets
    // need both ends and an IPv6 address inside, so "[::1" and "[pbx]" fail, and a name may not
    // begin with a hyphen.
    for (const char *host : {"", "pbx;x=y", "pbx?h=v", "[::1", "[pbx]", "a b", "-pbx", "pbx>"})
        EXPECT_FALSE(isValidSipHost(QString::fromUtf8(host))) << host;
    // "#" passes here although withEscapedUserPart has to write it as "%23" before the SIP stack
    // sees it. A complete %-escape passes as URI syntax too, but checkSipUser refuses it for a
    // line's own user.
    for (const char *user : {"100", "alice.b", "*43#", "+5411", "a%20b"})
        EXPECT_TRUE(isValidSipUser(QString::fromUtf8(user))) << user;
    // "a%2" fails because an escape needs two hex digits, and "a@b" because a second "@" would
    // move the point where the host begins.
    for (const char *user : {"", "a;b", "a?b", "a b", "a@b", "a%2", "a<b"})
        EXPECT_FALSE(isValidSipUser(QString::fromUtf8(user))) << user;
    // The user part is optional, and a port may follow a bracketed address because the brackets
    // separate its colons from the port's.
    for (const char *uri :
         {"sip:100@pbx", "sips:x@y", "sip:100@127.0.0.1:5070", "sip:[::1]:5070", "sip:pbx"})
        EXPECT_TRUE(isPlainSipUri(QString::fromUtf8(uri))) << uri;
    // "sip:SIP:x@y" is what SipAccount::targetUri makes of an upper-case scheme; the colon left in
    // the user part gets it refused here. Ports 0 and 99999 lie outside 1 to 65535.
    for (const char *uri : {"sip:100@pbx;transport=tcp", "sip:100@pbx?Subject=x", "tel:100",
                            "sip:SIP:x@y", "sip:100@pbx:0", "sip:100@pbx:99999", "sip:1 0@pbx"})
        EXPECT_FALSE(isPlainSipUri(QString::fromUtf8(uri))) << uri;
}

TEST(SipFieldCheck, EditorAndEngineRules)
{
    // GIVEN the texts a line's fields can hold WHEN checked THEN each gets its one verdict
    struct Case
    {
        // The same text is judged in both roles, so a row shows where the two rules part: "a%20b"
        // is a well-formed user refused for its escape, but simply no host, and "[::1]" is a
        // well-formed host refused for its family, but simply no user.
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
    // Only spaces around the number are trimmed; the one inside "50 80" makes the text invalid.
    EXPECT_EQ(parseSipPort(QStringLiteral(" 5080 ")), 5080);
    EXPECT_EQ(parseSipPort(QStringLiteral("1")), 1);
    EXPECT_EQ(parseSipPort(QStringLiteral("65535")), 65535);
    // A sign is refused even when the number behind it is in range, as in "+5060". Without its
    // leading zero "099999" is 99999, past the range.
    for (const char *text : {"0", "65536", "", "  ", "abc", "50 80", "-1", "+5060", "099999"})
        EXPECT_FALSE(parseSipPort(QString::fromUtf8(text))) << text;
}

TEST(SipFieldCheck, LengthBounds_EveryTextThatReachesSip)
{
    // GIVEN texts at and one past their bounds (labels of 63 letters make the host names)
    auto host = [](int length) {
        // A dot goes in at indexes 63, 127 and 191, which keeps each label within DNS's limit of
        // 63. At 253 and 254 characters the last label has 61 and 62 letters, so both names are
        // well-formed and only the length can separate them.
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
    // Length is judged before characters: this text breaks both rules and must report tooLong.
    EXPECT_EQ(checkSipUser(QString(5000, QLatin1Char(';'))), SipFieldProblem::tooLong);
    EXPECT_EQ(checkSipHost(host(253)), SipFieldProblem::ok);
    EXPECT_EQ(checkSipHost(host(254)), SipFieldProblem::tooLong);
    EXPECT_EQ(checkDisplayName(QString(256, QLatin1Char('D'))), SipFieldProblem::ok);
    EXPECT_EQ(checkDisplayName(QString(257, QLatin1Char('D'))), SipFieldProblem::tooLong);
    // A line break in a display name could start a new header line, so control characters are
    // refused however short the name is.
    EXPECT_EQ(checkDisplayName(QStringLiteral("Ana\nB")), SipFieldProblem::invalid);
    EXPECT_EQ(checkDisplayName(QString()), SipFieldProblem::ok);

    // AND a dialled address is judged by its user part and its host
    struct Target
    {
        QString uri;
        SipFieldProblem problem;
    };
    // The scheme, "@" and port do not count towards the bounds, so the first row passes with user
    // and host both at their limits. Length again comes before syntax: 300 semicolons give
    // tooLong, while a short address with a parameter gives invalid.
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
    // Only the first 40 characters are printed, since the longest address here runs past 500.
    for (const Target &t : targets)
        EXPECT_EQ(checkSipTarget(t.uri), t.problem) << t.uri.left(40).toStdString();
    // The plain-URI check applies the user bound as well but answers only yes or no;
    // checkSipTarget is the one that tells too long from malformed.
    EXPECT_FALSE(isPlainSipUri(QStringLiteral("sip:") + user257 + QStringLiteral("@pbx")));

    // AND a password passes unless it holds NUL, wherever it is
    EXPECT_TRUE(isValidSipPassword(QStringLiteral("pw with spaces ñ")));
    // A QString stores its length, so NUL is an ordinary character in it. The sizes are 1, 4 and
    // 3, which tells the rows apart in a failure message where the text itself could be cut at the
    // NUL.
    for (const QString &password :
         {QString(QChar(u'\0')), QStringLiteral("pw") + QChar(u'\0') + QStringLiteral("x"),
          QStringLiteral("pw") + QChar(u'\0')})
        EXPECT_FALSE(isValidSipPassword(password)) << password.size();
}

TEST(SipAccountRefusal, EachFieldThatCannotReachTheStack_RefusedWithItsMessage)
{
    // GIVEN lines that differ from a sound one in one field (two where the first refusal
    // decides which message is given)
    const QString host254 = [] {
        QString text;
        // Same label pattern as in the length test, so only the 254 characters can get this host
        // refused.
        while (text.size() < 254)
            text += text.size() % 64 == 63 ? QLatin1Char('.') : QLatin1Char('h');
        return text;
    }();
    const QString nul(QChar(u'\0'));
    const std::nullopt_t none = std::nullopt;
    struct Case
    {
        const char *what;
        QString user;
        QString domain;
        // A plain int lets 0 and 65536 reach the check unchanged; a 16-bit type would wrap 65536
        // to 0.
        int port;
        SipTransport transport;
        // No value and an empty string are different inputs, and the second row shows that an
        // empty one is accepted too.
        std::optional<QString> authUser;
        std::optional<QString> displayName;
        QString password;
        // No value means that the line may register.
        std::optional<QString> refusal;
    };
    const QString local = QStringLiteral("127.0.0.1");
    const QString alice = QStringLiteral("alice");
    const QString pw = QStringLiteral("pw");
    const auto udp = SipTransport::udp;
    const Case cases[] = {
        {"sound line", alice, local, 5070, udp, none, none, pw, none},
        {"empty authentication user and display name, texts at their bounds",
         QString(256, QLatin1Char('u')), local, 65535, udp, QString(), QString(), pw, none},
        {"user of 257", QString(257, QLatin1Char('u')), local, 5070, udp, none, none, pw,
         QStringLiteral("Usuario SIP inválido: como máximo 256 caracteres")},
        {"user of 257 and an invalid host", QString(257, QLatin1Char('u')),
         QStringLiteral("pbx;x=y"), 5070, udp, none, none, pw,
         QStringLiteral("Usuario SIP inválido: como máximo 256 caracteres")},
        {"host of 254", alice, host254, 5070, udp, none, none, pw,
         QStringLiteral("Host o IP inválido: como máximo 253 caracteres")},
        {"empty user", QString(), local, 5070, udp, none, none, pw,
         QStringLiteral("Dirección SIP inválida: sip:@127.0.0.1")},
        {"user with a parameter", QStringLiteral("alice;transport=tcp"), local, 5070, udp, none,
         none, pw, QStringLiteral("Dirección SIP inválida: sip:alice;transport=tcp@127.0.0.1")},
        {"user with a space", QStringLiteral("al ice"), local, 5070, udp, none, none, pw,
         QStringLiteral("Dirección SIP inválida: sip:al ice@127.0.0.1")},
        {"empty host", alice, QString(), 5070, udp, none, none, pw,
         QStringLiteral("Dirección SIP inválida: sip:alice@")},
        {"host with a header", alice, QStringLiteral("127.0.0.1?x=y"), 5070, udp, none, none, pw,
         QStringLiteral("Dirección SIP inválida: sip:alice@127.0.0.1?x=y")},
        {"IPv6 host", alice, QStringLiteral("[::1]"), 5070, udp, none, none, pw,
         QStringLiteral("Las direcciones IPv6 no se pueden usar (IPv6 está apagado): [::1]")},
        {"user with a %-escape", QStringLiteral("a%20b"), local, 5070, udp, none, none, pw,
         QStringLiteral("El usuario SIP no puede llevar secuencias con «%»: a%20b")},
        {"authentication user of 257", alice, local, 5070, udp, QString(257, QLatin1Char('w')),
         none, pw, QStringLiteral("Usuario de autenticación inválido: como máximo 256 caracteres")},
        {"authentication user with a parameter", alice, local, 5070, udp, QStringLiteral("a;b"),
         none, pw,
         QStringLiteral("Usuario de autenticación inválido: solo letras, números y "
                        "-_.!~*'()&=+$,#")},
        {"authentication user with a %-escape", alice, local, 5070, udp, QStringLiteral("a%20b"),
         none, pw,
         QStringLiteral("Usuario de autenticación inválido: solo letras, números y "
                        "-_.!~*'()&=+$,#")},
        {"display name of 257", alice, local, 5070, udp, none, QString(257, QLatin1Char('D')), pw,
         QStringLiteral("Nombre para mostrar inválido: como máximo 256 caracteres")},
        {"display name with a line break", alice, local, 5070, udp, none, QStringLiteral("Ana\nB"),
         pw, QStringLiteral("Nombre para mostrar inválido: no puede llevar caracteres de control")},
        {"password with NUL", alice, local, 5070, udp, none, none, pw + nul + QStringLiteral("x"),
         QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo")},
        {"port 0", alice, local, 0, udp, none, none, pw,
         QStringLiteral("Dirección de la central inválida: sip:127.0.0.1:0;transport=udp")},
        {"port 65536 over TLS", alice, local, 65536, SipTransport::tls, none, none, pw,
         QStringLiteral("Dirección de la central inválida: sip:127.0.0.1:65536;transport=tls")},
    };
    // Converts to std::string because GoogleTest prints that as readable text, and keeps "no
    // refusal" distinct from an empty message.
    auto text = [](const std::optional<QString> &refusal) {
        return refusal ? std::optional(refusal->toStdString()) : std::nullopt;
    };
    for (const Case &c : cases) {
        // A fresh set of fields for each row keeps one row's values from leaking into the next.
        SipAccount::Fields f;
        f.username = c.user;
        f.domain = c.domain;
        f.port = c.port;
        f.transport = c.transport;
        f.authUsername = c.authUser;
        f.displayName = c.displayName;
        // WHEN it is checked before registering THEN it gets that field's refusal, or none
        EXPECT_EQ(text(sipAccountRefusal(SipAccount(f), c.password)), text(c.refusal)) << c.what;
    }
    // AND the central's address names the line's transport
    SipAccount::Fields f;
    f.domain = QStringLiteral("pbx.example");
    f.port = 5061;
    f.transport = SipTransport::tcp;
    // No user name is set and none appears: the central's address consists of host, port and
    // transport only.
    EXPECT_EQ(sipServerUri(SipAccount(f)), QStringLiteral("sip:pbx.example:5061;transport=tcp"));
}
