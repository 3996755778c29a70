// The diagnostic report: its sections, the engine's log files as it reads them, and that no
// password of the run, in any form, and no authorization header reaches it or its file.
#include "features/account/data/password_vault.h"
#include "features/diagnostics/data/engine_log.h"
#include "features/diagnostics/diagnostics.h"
#include "features/diagnostics/domain/diagnostic_report.h"
#include "sip_log_redaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vtest/await.h>

#include <sys/stat.h>

using namespace vintor;

namespace {

SipAccount account(const QString &id, const QString &user, int port = 5060,
                   SipTransport transport = SipTransport::udp)
{
    SipAccount::Fields f;
    f.id = id;
    f.username = user;
    f.domain = QStringLiteral("pbx.local");
    f.port = port;
    f.transport = transport;
    return SipAccount(f);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 7, 45));
}

} // namespace

TEST(DiagnosticReport, Sections_InOrderWithLinesChecksAndLogs)
{
    DiagnosticReportInputs in;
    in.version = QStringLiteral("0.1.0");
    in.platform = QStringLiteral("debian 12");
    in.sessionStart = at(2026, 3, 4, 9, 5);
    in.exportedAt = at(2026, 3, 4, 10, 0);
    in.plainPasswords = true;
    in.checks = QList<HealthCheck>{{QStringLiteral("Líneas"),
                                    HealthLevel::error,
                                    QStringLiteral("1 de 2 no se pudo:\nA: 403"),
                                    {},
                                    {}},
                                   {QStringLiteral("Audio"),
                                    HealthLevel::ok,
                                    QStringLiteral("1 micrófono, 1 de salida"),
                                    {},
                                    {}}};
    in.lines = {account(QStringLiteral("a"), QStringLiteral("201")),
                account(QStringLiteral("b"), QStringLiteral("202"), 5080, SipTransport::tls)};
    in.registrations = {{QStringLiteral("a"),
                         RegistrationState(RegistrationStatus::failed, QStringLiteral("403"))}};
    in.entries = {DiagnosticEntry(at(2026, 3, 4, 9, 5), QStringLiteral("App"),
                                  QStringLiteral("Inicio (Linux)"))};
    in.engineLog = QStringLiteral("--- linphone1.log\nREGISTER sip:pbx.local\n");

    EXPECT_EQ(buildDiagnosticReport(in).toStdString(), "Vintor Doduror: log de diagnóstico\n"
                                                       "Versión: 0.1.0\n"
                                                       "Sistema: debian 12\n"
                                                       "Sesión desde: 2026-03-04T09:05:07.045\n"
                                                       "Exportado: 2026-03-04T10:00:07.045\n"
                                                       "Contraseñas: sin cifrar (archivo)\n"
                                                       "\n"
                                                       "== Estado ==\n"
                                                       "ERROR Líneas: 1 de 2 no se pudo: / A: 403\n"
                                                       "OK Audio: 1 micrófono, 1 de salida\n"
                                                       "\n"
                                                       "== Líneas ==\n"
                                                       "201@pbx.local:5060 udp · failed (403)\n"
                                                       "202@pbx.local:5080 tls · unregistered\n"
                                                       "\n"
                                                       "== App ==\n"
                                                       "09:05:07.045 [App] Inicio (Linux)\n"
                                                       "\n"
                                                       "== liblinphone ==\n"
                                                       "--- linphone1.log\n"
                                                       "REGISTER sip:pbx.local\n");

    // Without checks, lines, version or engine log.
    DiagnosticReportInputs bare;
    const QString text = buildDiagnosticReport(bare);
    EXPECT_TRUE(text.contains(QStringLiteral("Versión: ?\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Contraseñas: llavero del sistema\n\n== Líneas ==\n(ninguna)\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("== Estado ==")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("== liblinphone ==\n(sin log)\n")));

    EXPECT_EQ(diagnosticReportFileName(at(2026, 3, 4, 9, 5)),
              QStringLiteral("vintor-connect-diagnostico-20260304-0905.txt"));
}

TEST(DiagnosticReport, EveryFormOfEveryPassword_AndAuthorizationHeaders_AreHidden)
{
    // GIVEN passwords with characters that JSON and URLs escape, planted in every section in
    // every form, and a short one that is left alone
    const QStringList passwords{QStringLiteral("p\"a\\ss/wörd 1"), QStringLiteral("s3cr&t=%x"),
                                QStringLiteral("abc")};
    QStringList planted;
    for (const QString &password : passwords.mid(0, 2)) {
        const std::string json = nlohmann::json(password.toStdString()).dump();
        planted << password << QString::fromStdString(json.substr(1, json.size() - 2))
                << QString::fromStdString(
                       nlohmann::json(password.toStdString()).dump(-1, ' ', true).substr(1))
                       .chopped(1)
                << QString::fromLatin1(QUrl::toPercentEncoding(password));
    }
    DiagnosticReportInputs in;
    in.lines = {account(QStringLiteral("a"), planted.at(0))};
    in.registrations = {
        {QStringLiteral("a"), RegistrationState(RegistrationStatus::failed, planted.at(5))}};
    in.checks =
        QList<HealthCheck>{{QStringLiteral("Líneas"), HealthLevel::error, planted.at(1), {}, {}}};
    for (const QString &form : planted)
        in.entries << DiagnosticEntry(at(2026, 1, 1, 0, 0), QStringLiteral("SIP"),
                                      QStringLiteral("{\"password\":\"") + form +
                                          QStringLiteral("\"} abc"));
    in.engineLog = QStringLiteral("REGISTER sip:201@pbx.local SIP/2.0\r\n"
                                  "Authorization: Digest username=\"201\", response=\"9f8e\"\r\n"
                                  "proxy-authorization: Digest response=\"77aa\"\r\n"
                                  "uri=sip:201:") +
                   planted.at(7) + QStringLiteral("@pbx.local\n");
    in.passwords = passwords;

    const QString report = buildDiagnosticReport(in);

    for (const QString &form : planted)
        EXPECT_FALSE(report.contains(form)) << form.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("9f8e")));
    EXPECT_FALSE(report.contains(QStringLiteral("77aa")));
    EXPECT_TRUE(report.contains(QStringLiteral("Authorization: [oculto]")));
    EXPECT_TRUE(report.contains(QStringLiteral("\"password\":\"********\"} abc")));
    EXPECT_TRUE(report.contains(QStringLiteral("********@pbx.local:5060")));
}

// Each row: a password and the text under which a writer of the program (or of the engine's
// log) can have put it; none may reach the report.
TEST(DiagnosticReport, PasswordForms_Table_EveryOneHidden)
{
    const QString tricky = QStringLiteral("Per%cent%41/Pass?&=Lynx-33");
    const QString spaced = QStringLiteral("dos palabras 99");
    const QString marked = QStringLiteral("a<b>&\"c'd");
    const QString accented = QStringLiteral("contraseña-ñandú");
    const struct
    {
        const char *what;
        QString password;
        QString planted;
    } rows[] = {
        {"percent-encoded, upper-case hex", tricky,
         QStringLiteral("Per%25cent%2541%2FPass%3F%26%3DLynx-33")},
        {"percent-encoded, lower-case hex only", tricky,
         QStringLiteral("Per%25cent%2541%2fPass%3f%26%3dLynx-33")},
        {"percent-encoded, hex of both cases", tricky,
         QStringLiteral("Per%25cent%2541%2FPass%3f%26%3DLynx-33")},
        {"a URL's user part, sub-delimiters kept", tricky,
         QStringLiteral("Per%25cent%2541%2fPass%3f&=Lynx-33")},
        {"a form's field, spaces as +", spaced, QStringLiteral("dos+palabras+99")},
        {"a URL, spaces as %20", spaced, QStringLiteral("dos%20palabras%2099")},
        {"UTF-8 percent-encoded, lower case", accented,
         QStringLiteral("contrase%c3%b1a-%c3%b1and%c3%ba")},
        {"XML, named escapes", marked, QStringLiteral("a&lt;b&gt;&amp;&quot;c&apos;d")},
        {"XML, numeric quotes", marked, QStringLiteral("a&lt;b&gt;&amp;&#34;c&#39;d")},
        {"JSON, non-ASCII escaped", accented, QStringLiteral("contrase\\u00f1a-\\u00f1and\\u00fa")},
        {"as typed", marked, marked},
        {"Basic authorization of user:password, in a line of its own", spaced,
         QString::fromLatin1(QByteArray("201:dos palabras 99").toBase64())},
        {"Basic authorization of the authentication user", spaced,
         QString::fromLatin1(QByteArray("auth-201:dos palabras 99").toBase64())},
    };
    for (const auto &row : rows) {
        DiagnosticReportInputs in;
        SipAccount::Fields f;
        f.id = QStringLiteral("a");
        f.username = QStringLiteral("201");
        f.authUsername = QStringLiteral("auth-201");
        f.domain = QStringLiteral("pbx.local");
        in.lines = {SipAccount(f)};
        in.entries << DiagnosticEntry(at(2026, 1, 1, 0, 0), QStringLiteral("App"),
                                      QStringLiteral("<") + row.planted + QStringLiteral(">"));
        in.engineLog = QStringLiteral("GET /x?credentials=") + row.planted +
                       QStringLiteral(" HTTP/1.1\nX-Token: Basic ") + row.planted +
                       QStringLiteral("\n");
        in.passwords = {row.password};
        const QString report = buildDiagnosticReport(in);
        EXPECT_FALSE(report.contains(row.planted)) << row.what;
        EXPECT_TRUE(report.contains(QStringLiteral("[App] <********>"))) << row.what;
        EXPECT_TRUE(report.contains(QStringLiteral("credentials=******** HTTP/1.1"))) << row.what;
    }
    // A password that holds another is hidden whole, whichever form each took.
    EXPECT_EQ(redactSecrets(QStringLiteral("<Lynx%e9> <Lynx%25e9> <Lynx>"),
                            {QStringLiteral("Lynx"), QStringLiteral("Lynx%e9")}),
              QStringLiteral("<********> <********> <********>"));
}

// Each row: a password and the form in which a writer of the program or of its libraries puts
// it. The form goes into a short log entry, hidden when the report is built (the lines' users
// known), and into an entry past the log's size bound, with the bound falling inside the form:
// the log hides it before the cut, without the users, as the program's log does.
TEST(DiagnosticReport, PasswordFormsTheLogCuts_Table_NoPartLeft)
{
    const QString atSign = QStringLiteral("P@ss!word-77/largo?x");
    const QString marked = QStringLiteral("a<b>&\"c'd-larga-9");
    const QString sip = QStringLiteral("Mi;pass!(x)@1-larguisimo");
    const QString basic = QStringLiteral("dos palabras 99 y mas");
    const auto urlPassword = [](const QString &password) {
        QUrl url(QStringLiteral("sip://201@pbx.local"));
        url.setPassword(password);
        return url.password(QUrl::FullyEncoded);
    };
    const auto base64 = [](const QString &text) {
        return QString::fromLatin1(text.toUtf8().toBase64());
    };
    const struct
    {
        const char *what;
        QString password;
        QString planted;
    } rows[] = {
        {"QUrl's user part: sub-delimiters raw, @ / : ? encoded", atSign, urlPassword(atSign)},
        {"the same written out by hand", atSign, QStringLiteral("P%40ss!word-77%2Flargo%3Fx")},
        {"fully percent-encoded", atSign, QStringLiteral("P%40ss%21word-77%2Flargo%3Fx")},
        {"a SIP URI's password: marks raw, ; and @ encoded", sip,
         QStringLiteral("Mi%3Bpass!(x)%401-larguisimo")},
        {"QString::toHtmlEscaped: &quot; and a raw '", marked, marked.toHtmlEscaped()},
        {"XML: &apos; and a raw \"", marked, QStringLiteral("a&lt;b&gt;&amp;\"c&apos;d-larga-9")},
        {"XML: hexadecimal quotes, > raw", marked,
         QStringLiteral("a&lt;b>&amp;&#x22;c&#x27;d-larga-9")},
        {"XML: &amp; and &lt; only", marked, QStringLiteral("a&lt;b>&amp;\"c'd-larga-9")},
        {"a Basic credential of user:password", basic,
         QStringLiteral("Basic ") + base64(QStringLiteral("201:") + basic)},
        {"a Basic credential of another user", basic,
         QStringLiteral("basic ") + base64(QStringLiteral("otro-usuario:") + basic)},
        {"the bare base64 of user:password", basic, base64(QStringLiteral("201:") + basic)},
        {"the bare base64 for a user of other length", basic,
         base64(QStringLiteral("auth-2015:") + basic)},
    };
    for (const auto &row : rows) {
        ASSERT_GE(row.planted.size(), 24) << row.what;
        // The program's log: its passwords hidden before the cut, its lines' users unknown.
        DiagnosticLog log([] { return at(2026, 1, 1, 0, 0); });
        const QStringList passwords{row.password};
        log.setRedaction([passwords](const QString &text) {
            return redactSecrets(redactSipAuthorization(text), passwords);
        });
        log.add(QStringLiteral("App"), QStringLiteral("<") + row.planted + QStringLiteral(">"));
        const qsizetype keptOfTheForm = row.planted.size() / 2 + 4;
        log.add(QStringLiteral("SIP"),
                QString(DiagnosticLog::maxEntryChars - keptOfTheForm, QLatin1Char('x')) +
                    row.planted + QString(200, QLatin1Char('y')));
        DiagnosticReportInputs in;
        SipAccount::Fields f;
        f.id = QStringLiteral("a");
        f.username = QStringLiteral("201");
        f.domain = QStringLiteral("pbx.local");
        in.lines = {SipAccount(f)};
        in.entries = log.entries();
        in.passwords = passwords;
        const QString report = buildDiagnosticReport(in);
        EXPECT_TRUE(report.contains(QStringLiteral("[App] <")))
            << row.what; // the entries are in the report
        // No part of the form that carries the password is left: not whole, not its part
        // before the cut (past its first 6 characters, which a user's name may make).
        EXPECT_FALSE(report.contains(row.planted.mid(6, keptOfTheForm - 6)))
            << row.what << "\n"
            << report.right(400).toStdString();
        EXPECT_FALSE(report.contains(row.password)) << row.what;
    }
}

// GIVEN an engine log longer than the report takes of it, a password written where the cut
// falls WHEN the report is built THEN no part of the password is left (the cut once left its
// last 8 to 32 characters, which no longer read as the password).
TEST(EngineLog, APasswordWhereTheCapCutsTheLog_LeavesNoTail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray password = "Lynx-33-uno-dos-tres-cuatro-cinco-seis-7"; // 40 characters
    ASSERT_EQ(password.size(), 40);
    for (const qsizetype tail : {8, 20, 32}) {
        // The last `tail` characters of the password fall inside the last 4096 bytes.
        const QByteArray after = "\n" + QByteArray(4096 - tail - 1, 'x').replace(100, 1, "\n");
        writeFile(dir.filePath(QStringLiteral("linphone1.log")),
                  QByteArray(5000, 'y') + "\nauth passwd=" + password + after);
        const std::optional<QString> log = readEngineLog(dir.path(), 4096, 8192);
        ASSERT_TRUE(log);
        DiagnosticReportInputs in;
        in.engineLog = log;
        in.passwords = {QString::fromLatin1(password)};
        const QString report = buildDiagnosticReport(in);
        EXPECT_FALSE(report.contains(QString::fromLatin1(password.right(tail)))) << tail;
        EXPECT_TRUE(report.contains(QStringLiteral("(… se omitieron los primeros "))) << tail;
    }
    // The same when the cut is the whole report's, on the second file.
    writeFile(dir.filePath(QStringLiteral("linphone2.log")), QByteArray(100, 'z') + "\n");
    writeFile(dir.filePath(QStringLiteral("linphone1.log")),
              "auth passwd=" + password + "\n" + QByteArray(50, 'w') + "\n");
    const QString both = *readEngineLog(dir.path(), 4096, 101 + 60);
    EXPECT_FALSE(both.contains(QString::fromLatin1(password.right(8))));
    EXPECT_TRUE(both.contains(QString(50, QLatin1Char('w'))));
}

TEST(EngineLog, FilesByNameNewestNameFirst_NeverThroughALink_Capped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(readEngineLog(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(readEngineLog(dir.path()), std::nullopt);

    // GIVEN two engine logs, another file, a link to a secret and a folder named like a log
    writeFile(dir.filePath(QStringLiteral("linphone1.log")), "uno\n");
    writeFile(dir.filePath(QStringLiteral("linphone2.log")), "dos\xff\n");
    writeFile(dir.filePath(QStringLiteral("other.txt")), "no\n");
    writeFile(dir.filePath(QStringLiteral("secret.txt")), "clave privada\n");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.txt")),
                            dir.filePath(QStringLiteral("linphone9.log"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("linphone-data")));

    EXPECT_EQ(readEngineLog(dir.path())->toStdString(),
              "--- linphone2.log\ndos\xef\xbf\xbd\n--- linphone1.log\nuno\n");

    // A folder reached through a link is not read.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("../linked-logs-") +
                                                     QFileInfo(dir.path()).fileName())));
    EXPECT_EQ(readEngineLog(dir.filePath(QStringLiteral("../linked-logs-") +
                                         QFileInfo(dir.path()).fileName())),
              std::nullopt);
    QFile::remove(
        dir.filePath(QStringLiteral("../linked-logs-") + QFileInfo(dir.path()).fileName()));

    // Each file gives at most its last bytes, the cut told; the whole is bounded too.
    // Only whole lines: the cut one goes with what was left out.
    writeFile(dir.filePath(QStringLiteral("linphone2.log")), QByteArray(100, 'a') + "\nFIN\n");
    const QString capped = *readEngineLog(dir.path(), 10, 14);
    EXPECT_EQ(capped.toStdString(), "--- linphone2.log\n(… se omitieron los primeros 101 bytes)\n"
                                    "FIN\n--- linphone1.log\nuno\n");
}

TEST(DiagnosticReporter, APasswordChangedDuringTheRun_StaysHiddenInTheExportedFile)
{
    // GIVEN a line whose password went through the real vault and was then changed
    auto keychain = std::make_shared<MemorySecretStore>();
    PasswordVault vault(
        keychain, std::make_shared<MemorySecretStore>(),
        []() -> QCoro::Task<bool> { co_return false; },
        [](bool) -> QCoro::Task<void> { co_return; });
    const QString first = QStringLiteral("primera-Clave\"1");
    const QString second = QStringLiteral("segunda/clave 2");
    vtest::await(vault.writePassword(QStringLiteral("a"), first));
    vtest::await(vault.writePassword(QStringLiteral("a"), second));
    // …and the old one is still in what the program logged.
    DiagnosticLog log;
    log.add(QStringLiteral("SIP"), QStringLiteral("auth ") + first);
    log.add(QStringLiteral("SIP"),
            QStringLiteral("auth ") + QString::fromLatin1(QUrl::toPercentEncoding(second)));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("informe.txt"));
    writeFile(target, "viejo");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    QString suggested;
    const DiagnosticsSources sources{
        .lines =
            [] {
                return QList<HealthLine>{
                    {account(QStringLiteral("a"), QStringLiteral("201")), true}};
            },
        .readPassword = [&vault](QString id) { return vault.readPassword(id); },
        .registrations = {},
        .plainPasswords = {},
        .engine = {},
        .audioDevices = {},
        .osNotificationStatus = {},
        .notificationsOn = {},
        .engineLogFolder = [&dir] { return dir.path(); },
        .watch = {}};
    DiagnosticReporter reporter(sources, nullptr, &log,
                                [&](QString name) -> QCoro::Task<std::optional<QString>> {
                                    suggested = name;
                                    co_return target;
                                });

    // WHEN the report is exported
    EXPECT_EQ(vtest::await(reporter.exportReport()), DiagnosticReporter::Saved::saved);

    // THEN the file holds the report without either password, readable by its owner only
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("vintor-connect-diagnostico-")));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vintor Doduror: log de diagnóstico\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[SIP] auth ********")));
    EXPECT_FALSE(text.contains(first));
    EXPECT_FALSE(text.contains(second));
    EXPECT_FALSE(text.contains(QString::fromLatin1(QUrl::toPercentEncoding(second))));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A cancelled dialog writes nothing; a path that cannot be written fails with its reason.
    DiagnosticReporter cancelled(
        sources, nullptr, &log,
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_EQ(vtest::await(cancelled.exportReport()), DiagnosticReporter::Saved::cancelled);
    DiagnosticReporter failing(sources, nullptr, &log,
                               [&dir](QString) -> QCoro::Task<std::optional<QString>> {
                                   co_return dir.filePath(QStringLiteral("no/such/folder.txt"));
                               });
    EXPECT_THROW(vtest::await(failing.exportReport()), std::runtime_error);
}
