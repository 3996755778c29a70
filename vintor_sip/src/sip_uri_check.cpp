/*
 * Checks the parts of SIP addresses and account settings before they are used. The isValid
 * functions and isPlainSipUri answer yes or no about syntax; the check functions build on them and
 * say which problem was found, testing length before syntax. sipAccountRefusal runs those checks
 * over a whole account and returns the first problem as a message, or nothing when the account is
 * accepted. No function keeps state between calls apart from its compiled patterns.
 */
#include "sip_uri_check.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace vintor {

bool isValidSipHost(const QString &host)
{
    if (host.isEmpty() || host.size() > maxSipHostLength)
        return false;
    if (host.startsWith(QLatin1Char('['))) {
        if (!host.endsWith(QLatin1Char(']')))
            return false;
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2)) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Dot-separated labels of 1 to 63 characters (1 + 61 + 1) that neither begin nor end with a
    // hyphen, with an optional final dot. A dotted IPv4 address passes as four labels of digits.
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)*"
                       "[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.?$"));
    return name.match(host).hasMatch();
}

bool isValidSipUser(const QString &user)
{
    if (user.size() > maxSipUserLength)
        return false;
    // A percent sign counts only with two hex digits after it: "a%20b" passes and "a%2" does not.
    // The closing + also refuses an empty user.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9\\-_.!~*'()&=+$,#]|%[0-9A-Fa-f]{2})+$"));
    return pattern.match(user).hasMatch();
}

bool isPlainSipUri(const QString &uri)
{
    QString rest;
    if (uri.startsWith(QLatin1String("sip:")))
        rest = uri.mid(4);
    else if (uri.startsWith(QLatin1String("sips:")))
        rest = uri.mid(5);
    else
        return false;
    // Splitting at the last "@" leaves an extra one in the user part, where the pattern refuses
    // it. An address without "@" is accepted as a host alone, but "sip:@example.com" fails on its
    // empty user.
    const auto at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        if (!isValidSipUser(rest.left(at)))
            return false;
        rest = rest.mid(at + 1);
    }
    // An optional port after the host (after the closing bracket of an IPv6 address).
    const auto colon = rest.lastIndexOf(QLatin1Char(':'));
    const auto bracket = rest.lastIndexOf(QLatin1Char(']'));
    // In "[2001:db8::1]" the last colon lies before the bracket and belongs to the address; in
    // "[2001:db8::1]:5060" it comes after and starts the port.
    if (colon >= 0 && colon > bracket) {
        bool ok = false;
        const auto port = rest.mid(colon + 1).toInt(&ok);
        // toInt alone would take a sign or surrounding spaces, so the text must also be one to
        // five digits.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!ok || port < 1 || port > 65535 || !digits.match(rest.mid(colon + 1)).hasMatch())
            return false;
        rest = rest.left(colon);
    }
    // Anything left over, such as ";transport=tcp", fails here because a host name cannot contain
    // it.
    return isValidSipHost(rest);
}

bool isIpv6Literal(const QString &host)
{
    return host.startsWith(QLatin1Char('['));
}

QString sipUriHost(const QString &uri)
{
    // Must cope with malformed text, since checkSipTarget measures the host before checking
    // syntax. Without a colon indexOf gives -1, so the whole text is kept.
    QString rest = uri.mid(uri.indexOf(QLatin1Char(':')) + 1);
    const auto at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest = rest.mid(at + 1);
    if (rest.startsWith(QLatin1Char('['))) {
        const auto close = rest.indexOf(QLatin1Char(']'));
        // The closing bracket stays in the result, so isIpv6Literal can recognise it; an unclosed
        // bracket returns all the remaining text.
        return close < 0 ? rest : rest.left(close + 1);
    }
    const auto colon = rest.indexOf(QLatin1Char(':'));
    return colon < 0 ? rest : rest.left(colon);
}

bool isValidDisplayName(const QString &name)
{
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        // The line and paragraph separators are not in the control category and need their own
        // tests. An empty name passes.
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

QString withEscapedUserPart(const QString &uri)
{
    const auto colon = uri.indexOf(QLatin1Char(':'));
    const auto at = uri.lastIndexOf(QLatin1Char('@'));
    // Covers a missing scheme, a missing "@" and an "@" before the first colon: there is no user
    // part to escape.
    if (colon < 0 || at <= colon)
        return uri;
    QString user = uri.mid(colon + 1, at - colon - 1);
    user.replace(QLatin1Char('#'), QStringLiteral("%23"));
    return uri.left(colon + 1) + user + uri.mid(at);
}

SipFieldProblem checkSipUser(const QString &user)
{
    if (user.isEmpty())
        return SipFieldProblem::empty;
    if (user.size() > maxSipUserLength)
        return SipFieldProblem::tooLong;
    if (!isValidSipUser(user))
        return SipFieldProblem::invalid;
    // Comes after the syntax check, so this result means well-formed escapes; a broken one is
    // already invalid.
    if (user.contains(QLatin1Char('%')))
        return SipFieldProblem::percentEscape;
    return SipFieldProblem::ok;
}

SipFieldProblem checkSipHost(const QString &host)
{
    if (host.isEmpty())
        return SipFieldProblem::empty;
    if (host.size() > maxSipHostLength)
        return SipFieldProblem::tooLong;
    if (!isValidSipHost(host))
        return SipFieldProblem::invalid;
    if (isIpv6Literal(host))
        return SipFieldProblem::ipv6;
    return SipFieldProblem::ok;
}

SipFieldProblem checkDisplayName(const QString &name)
{
    if (name.size() > maxDisplayNameLength)
        return SipFieldProblem::tooLong;
    return isValidDisplayName(name) ? SipFieldProblem::ok : SipFieldProblem::invalid;
}

SipFieldProblem checkSipTarget(const QString &uri)
{
    // The bounds first: an address past them is refused for its length whatever else it holds.
    const qsizetype colon = uri.indexOf(QLatin1Char(':'));
    const qsizetype at = uri.lastIndexOf(QLatin1Char('@'));
    const qsizetype userLength = at > colon ? at - colon - 1 : 0;
    if (userLength > maxSipUserLength || sipUriHost(uri).size() > maxSipHostLength)
        return SipFieldProblem::tooLong;
    // An empty address ends here as invalid, and unlike in checkSipUser a well-formed percent
    // escape is accepted.
    if (!isPlainSipUri(uri))
        return SipFieldProblem::invalid;
    if (isIpv6Literal(sipUriHost(uri)))
        return SipFieldProblem::ipv6;
    return SipFieldProblem::ok;
}

bool isValidSipPassword(const QString &password)
{
    // A NUL would cut the password short wherever it is read as a C string. An empty password
    // passes.
    return !password.contains(QChar(u'\0'));
}

bool isValidSipPort(int port)
{
    return port >= 1 && port <= 65535;
}

std::optional<int> parseSipPort(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    // Five digits at most cannot overflow an int. "00080" gives 80, while "0" and "99999" fail the
    // range check below.
    const int port = trimmed.toInt();
    if (!isValidSipPort(port))
        return std::nullopt;
    return port;
}

QString sipServerUri(const SipAccount &account)
{
    return QStringLiteral("sip:%1:%2;transport=%3")
        .arg(account.domain())
        .arg(account.port())
        .arg(memberName(account.transport()));
}

std::optional<QString> sipAccountRefusal(const SipAccount &account, const QString &password)
{
    const SipFieldProblem user = checkSipUser(account.username());
    const SipFieldProblem host = checkSipHost(account.domain());
    // Lengths are settled first, so an overlong user or host is never copied into the messages
    // below, which quote the address.
    if (user == SipFieldProblem::tooLong)
        return longUserMessage;
    if (host == SipFieldProblem::tooLong)
        return longHostMessage;
    if (user == SipFieldProblem::empty || user == SipFieldProblem::invalid ||
        host == SipFieldProblem::empty || host == SipFieldProblem::invalid)
        return invalidSipAddressMessage + account.aor();
    if (host == SipFieldProblem::ipv6)
        return noIpv6Message + account.domain();
    if (user == SipFieldProblem::percentEscape)
        return percentUserMessage + account.username();
    // An absent or empty authentication name is not checked. In a filled one a percent escape
    // counts as invalid, with no message of its own.
    if (account.authUsername() && !account.authUsername()->isEmpty()) {
        const SipFieldProblem authUser = checkSipUser(*account.authUsername());
        if (authUser == SipFieldProblem::tooLong)
            return longAuthUserMessage;
        if (authUser != SipFieldProblem::ok)
            return invalidAuthUserMessage;
    }
    if (account.displayName()) {
        const SipFieldProblem displayName = checkDisplayName(*account.displayName());
        if (displayName == SipFieldProblem::tooLong)
            return longDisplayNameMessage;
        if (displayName != SipFieldProblem::ok)
            return invalidDisplayNameMessage;
    }
    if (!isValidSipPassword(password))
        return invalidPasswordMessage;
    // Checked last, when the host quoted in the message has already been accepted.
    if (!isValidSipPort(account.port()))
        return invalidServerMessage + sipServerUri(account);
    return std::nullopt;
}

} // namespace vintor
