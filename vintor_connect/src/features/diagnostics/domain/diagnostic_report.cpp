#include "features/diagnostics/domain/diagnostic_report.h"

#include "sip_log_redaction.h"

#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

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

/// The forms under which a password can have reached a log line.
QStringList formsOf(const QString &password)
{
    QStringList forms{password,
                      jsonEscaped(password),
                      jsonEscapedAscii(password),
                      QString::fromLatin1(QUrl::toPercentEncoding(password)),
                      QString::fromLatin1(QUrl::toPercentEncoding(password)).toLower(),
                      QString::fromLatin1(password.toUtf8().toPercentEncoding(
                          QByteArray(), QByteArray("!$&'()*+,;=:@")))};
    forms.removeDuplicates();
    // The longest first, so that a form holding another is replaced whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

} // namespace

QString redactSecrets(QString text, const QStringList &passwords)
{
    QSet<QString> seen;
    QStringList forms;
    for (const QString &password : passwords) {
        if (password.size() < shortestHiddenPassword || seen.contains(password))
            continue;
        seen.insert(password);
        forms << formsOf(password);
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &form : std::as_const(forms))
        text.replace(form, hidden);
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
    return redactSecrets(redactSipAuthorization(out), in.passwords);
}

QString diagnosticReportFileName(const QDateTime &at)
{
    return QStringLiteral("vintor-connect-diagnostico-") +
           at.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".txt");
}

} // namespace vintor
