#include "features/diagnostics/domain/diagnostic_report.h"

#include "sip_log_redaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

namespace {

constexpr qsizetype shortestHiddenPassword = 4;
const QString hidden = QStringLiteral("********");

QString jsonEscaped(const QString &text)
{
    const std::string dumped = nlohmann::json(text.toStdString()).dump();
    return QString::fromStdString(dumped.substr(1, dumped.size() - 2));
}

QString jsonEscapedAscii(const QString &text)
{
    const std::string dumped = nlohmann::json(text.toStdString())
                                   .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return QString::fromStdString(dumped.substr(1, dumped.size() - 2));
}

/// `text` escaped for XML or HTML as the writers do it: "&" and "<" always escaped, ">" escaped
/// or left, and each quote left as it is (`QString::toHtmlEscaped` leaves "'"), or escaped by
/// name, by decimal or by hexadecimal number.
QStringList xmlEscaped(const QString &text)
{
    QString base = text;
    base.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    QStringList forms;
    for (const QString &greater : {QStringLiteral(">"), QStringLiteral("&gt;")}) {
        for (const QString &quote : {QStringLiteral("\""), QStringLiteral("&quot;"),
                                     QStringLiteral("&#34;"), QStringLiteral("&#x22;")}) {
            for (const QString &apostrophe : {QStringLiteral("'"), QStringLiteral("&apos;"),
                                              QStringLiteral("&#39;"), QStringLiteral("&#x27;")}) {
                QString form = base;
                form.replace(QLatin1Char('>'), greater)
                    .replace(QLatin1Char('"'), quote)
                    .replace(QLatin1Char('\''), apostrophe);
                forms << form;
            }
        }
    }
    forms.removeDuplicates();
    return forms;
}

/// The percent-encoded forms of a password, as the writers of URLs and forms encode it: every
/// character but the unreserved ones encoded; the user part of a URL as `QUrl` writes it
/// (sub-delimiters left, "@ / : ?" encoded) and as SIP writes a password (the marks and
/// "&=+$," left); the sub-delimiters, ":" and "@" all left; a query's value as `QUrlQuery`
/// writes it; each also with the spaces of a form's field ("+").
QStringList percentEncoded(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    QUrl url;
    url.setScheme(QStringLiteral("sip"));
    url.setHost(QStringLiteral("pbx.invalid"));
    url.setUserName(QStringLiteral("user"));
    url.setPassword(password, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("p"), password);
    QStringList forms{QString::fromLatin1(utf8.toPercentEncoding()),
                      url.password(QUrl::FullyEncoded),
                      QString::fromLatin1(utf8.toPercentEncoding(QByteArray("!$&'()*+,;="))),
                      QString::fromLatin1(utf8.toPercentEncoding(QByteArray("!*'()&=+$,"))),
                      QString::fromLatin1(utf8.toPercentEncoding(QByteArray("!$&'()*+,;=:@"))),
                      query.query(QUrl::FullyEncoded).mid(2)};
    if (password.contains(QLatin1Char(' '))) {
        for (const QString &form : QStringList(forms))
            forms << QString(form).replace(QStringLiteral("%20"), QStringLiteral("+"));
    }
    forms.removeDuplicates();
    return forms;
}

/// A pattern for a percent-encoded text whose escapes may be written with hex digits of either
/// case (only the digits: the password's own letters keep theirs).
QRegularExpression anyHexCase(const QString &encoded)
{
    QString pattern;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == QLatin1Char('%') && i + 2 < encoded.size()) {
            pattern += QLatin1Char('%');
            for (const QChar digit : {encoded[i + 1], encoded[i + 2]}) {
                if (digit.isLetter())
                    pattern +=
                        QStringLiteral("[") + digit.toUpper() + digit.toLower() + QLatin1Char(']');
                else
                    pattern += digit;
            }
            i += 2;
            continue;
        }
        pattern += QRegularExpression::escape(QString(encoded[i]));
    }
    return QRegularExpression(pattern);
}

/// The base64 of "user:password", as an HTTP or SIP Basic authorization carries it.
QStringList basicCredentials(const QString &password, const QStringList &users)
{
    QStringList forms;
    for (const QString &user : users) {
        if (!user.isEmpty())
            forms << QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
    }
    return forms;
}

/// The part of the base64 of "user:password" that only the password's bytes make, for a user
/// of any length: for each of the three places where the password can start within base64's
/// groups of three bytes, the base64 of its whole groups from the first that starts inside
/// it. Only parts of 8 characters or more: shorter ones would hide unrelated text.
QStringList basicCredentialCores(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    QStringList cores;
    for (qsizetype skip = 0; skip < 3; ++skip) {
        const qsizetype whole = (utf8.size() - skip) / 3 * 3;
        if (whole >= 6)
            cores << QString::fromLatin1(utf8.mid(skip, whole).toBase64());
    }
    cores.removeDuplicates();
    return cores;
}

/// Every run of base64 characters in `text` that holds `core`, replaced whole (wherever the
/// run starts: what stands before the base64 may be letters too).
void hideBase64Holding(QString &text, const QString &core)
{
    const QRegularExpression run(QStringLiteral("(?<![A-Za-z0-9+/])[A-Za-z0-9+/]*") +
                                 QRegularExpression::escape(core) +
                                 QStringLiteral("[A-Za-z0-9+/]*={0,2}"));
    text.replace(run, hidden);
}

/// The credentials of every Basic authorization (HTTP, SIP), whoever the user: a base64 token
/// after "Basic" that decodes to "user:password" is hidden also where the lines' users are not
/// known.
void hideBasicCredentials(QString &text)
{
    static const QRegularExpression basic(
        QStringLiteral("\\bBasic[ \\t]+([A-Za-z0-9+/]{4,}={0,2})(?![A-Za-z0-9+/=])"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = basic.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            match.captured(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !decoded.decoded.contains(':'))
            continue;
        out += QStringView(text).mid(done, match.capturedStart(1) - done);
        out += hidden;
        done = match.capturedEnd(1);
    }
    if (done == 0)
        return;
    out += QStringView(text).mid(done);
    text = out;
}

/// The literal forms under which a password can have reached a log line: as typed, escaped
/// inside a JSON string, escaped for XML, and the base64 of a Basic authorization.
QStringList literalFormsOf(const QString &password, const QStringList &users)
{
    QStringList forms{password, jsonEscaped(password), jsonEscapedAscii(password)};
    forms << xmlEscaped(password) << basicCredentials(password, users);
    forms.removeDuplicates();
    return forms;
}

} // namespace

QString redactSecrets(QString text, const QStringList &passwords, const QStringList &users)
{
    QSet<QString> seen;
    QStringList literal;
    QStringList encoded;
    for (const QString &password : passwords) {
        if (password.size() < shortestHiddenPassword || seen.contains(password))
            continue;
        seen.insert(password);
        literal << literalFormsOf(password, users);
        encoded << percentEncoded(password);
    }
    // One list, the longest first, so that a form holding another (of the same password or of
    // another one) is replaced whole; a form with escapes matches their hex digits in either
    // case.
    struct Form
    {
        QString text;
        bool escaped;
    };
    std::vector<Form> forms;
    QSet<QString> listed;
    for (const QString &form : std::as_const(literal)) {
        if (!listed.contains(form)) {
            listed.insert(form);
            forms.push_back({form, false});
        }
    }
    for (const QString &form : std::as_const(encoded)) {
        if (!listed.contains(form)) {
            listed.insert(form);
            forms.push_back({form, form.contains(QLatin1Char('%'))});
        }
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.text.size() > b.text.size(); });
    hideBasicCredentials(text);
    for (const Form &form : forms) {
        if (form.escaped)
            text.replace(anyHexCase(form.text), hidden);
        else
            text.replace(form.text, hidden);
    }
    // Last: the forms above hide the whole base64 where the user is known; this hides it
    // where the user is not.
    for (const QString &password : std::as_const(seen)) {
        for (const QString &core : basicCredentialCores(password))
            hideBase64Holding(text, core);
    }
    return text;
}

QString buildDiagnosticReport(const DiagnosticReportInputs &in)
{
    QString out;
    auto line = [&out](const QString &text = {}) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("Vintor Doduror: log de diagnóstico"));
    line(QStringLiteral("Versión: ") + (in.version.isEmpty() ? QStringLiteral("?") : in.version));
    line(QStringLiteral("Sistema: ") + in.platform);
    line(QStringLiteral("Sesión desde: ") + in.sessionStart.toString(Qt::ISODateWithMs));
    line(QStringLiteral("Exportado: ") + in.exportedAt.toString(Qt::ISODateWithMs));
    line(QStringLiteral("Contraseñas: ") + (in.plainPasswords
                                                ? QStringLiteral("sin cifrar (archivo)")
                                                : QStringLiteral("llavero del sistema")));
    line();
    if (in.checks) {
        line(QStringLiteral("== Estado =="));
        for (const HealthCheck &check : *in.checks) {
            QString detail = check.detail;
            detail.replace(QLatin1Char('\n'), QStringLiteral(" / "));
            line(healthLevelName(check.level) + QLatin1Char(' ') + check.title +
                 QStringLiteral(": ") + detail);
        }
        line();
    }
    line(QStringLiteral("== Líneas =="));
    if (in.lines.isEmpty())
        line(QStringLiteral("(ninguna)"));
    for (const SipAccount &account : in.lines) {
        const RegistrationState state =
            in.registrations.value(account.id(), RegistrationState::unregistered());
        QString text = account.username() + QLatin1Char('@') + account.domain() + QLatin1Char(':') +
                       QString::number(account.port()) + QLatin1Char(' ') +
                       memberName(account.transport()) + QStringLiteral(" · ") +
                       memberName(state.status());
        if (state.message())
            text += QStringLiteral(" (") + *state.message() + QLatin1Char(')');
        line(text);
    }
    line();
    line(QStringLiteral("== App =="));
    for (const DiagnosticEntry &entry : in.entries)
        line(entry.toString());
    line();
    line(QStringLiteral("== liblinphone =="));
    if (in.engineLog) {
        out += *in.engineLog;
        if (!in.engineLog->endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
    } else {
        line(QStringLiteral("(sin log)"));
    }
    // Over the whole text: a SIP message can also have reached the application's own log.
    QStringList users;
    for (const SipAccount &account : in.lines) {
        users << account.username();
        if (account.authUsername())
            users << *account.authUsername();
    }
    users.removeDuplicates();
    return redactSecrets(redactSipAuthorization(out), in.passwords, users);
}

QString diagnosticReportFileName(const QDateTime &at)
{
    return QStringLiteral("vintor-connect-diagnostico-") +
           at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".txt");
}

} // namespace vintor
