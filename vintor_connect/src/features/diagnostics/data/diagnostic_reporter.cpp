/*
 * Gathers the program's state into one text and writes it to a path the user picks. `exportReport`
 * awaits `report`, which collects the lines, their passwords, the health checks, the log and the
 * engine's files and hands them to `buildDiagnosticReport`; only then is the path asked for and
 * `writeOwnerOnlyFile` called. Both coroutines copy the members they need before they first
 * suspend, because the reporter may be gone when they resume.
 */
#include "features/diagnostics/data/diagnostic_reporter.h"

#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/engine_log.h"
#include "features/diagnostics/data/health_checks_notifier.h"
#include "features/diagnostics/data/secrets_of_the_run.h"
#include "features/diagnostics/domain/diagnostic_report.h"

#include "config/morvane_config.h"
#include "core/morvane.h"

#include <QFile>
#include <QSysInfo>

#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vintor_namespace.h"

namespace vintor {

DiagnosticReporter::DiagnosticReporter(DiagnosticsSources sources,
                                       QPointer<HealthChecksNotifier> health,
                                       QPointer<DiagnosticLog> log, SavePathChooser chooseSavePath,
                                       std::function<QDateTime()> now)
    : _sources(std::move(sources)), _health(std::move(health)), _log(std::move(log)),
      _chooseSavePath(std::move(chooseSavePath)), _now(std::move(now))
{
}

QCoro::Task<QString> DiagnosticReporter::report() const
{
    // Copies: the reporter may go while the report is being built.
    const DiagnosticsSources sources = _sources;
    // Weak pointers, tested only where they are used: after the awaits below either object may
    // have been destroyed, and its part of the report then stays at its defaults.
    const QPointer<HealthChecksNotifier> health = _health;
    const QPointer<DiagnosticLog> log = _log;
    const auto now = _now;

    DiagnosticReportInputs in;
    in.version = configuredVersion();
    in.platform = platformDescription();
    const QList<HealthLine> lines = sources.lines ? sources.lines() : QList<HealthLine>{};
    for (const HealthLine &line : lines)
        in.lines << line.account;
    QStringList passwords;
    for (const HealthLine &line : lines) {
        if (!sources.readPassword)
            break;
        std::optional<QString> password;
        // A read that throws counts as no password, so one failing line does not end the report.
        // Empty passwords are left out of the list as well.
        try {
            auto reading = sources.readPassword(line.account.id());
            password = co_await reading;
        } catch (...) {
            password = std::nullopt;
        }
        if (password && !password->isEmpty())
            passwords << *password;
    }
    // Those held earlier in the run too: a password changed or removed since.
    passwords << secretsOfTheRun();
    if (health) {
        auto checking = health->current();
        in.checks = co_await checking;
    }
    in.registrations =
        sources.registrations ? sources.registrations() : QMap<QString, RegistrationState>{};
    in.plainPasswords = sources.plainPasswords && sources.plainPasswords();
    // Copied after the awaits, so what was logged while the passwords were read and the checks ran
    // is included.
    if (log) {
        in.sessionStart = log->sessionStart();
        in.entries = log->entries();
    }
    in.exportedAt = now ? now() : QDateTime::currentDateTime();
    if (sources.engineLogFolder)
        in.engineLog = readEngineLog(sources.engineLogFolder());
    in.passwords = passwords;
    co_return buildDiagnosticReport(in);
}

QCoro::Task<DiagnosticReporter::Saved> DiagnosticReporter::exportReport() const
{
    const SavePathChooser choose = _chooseSavePath;
    const auto now = _now;
    // Called before the first suspension, while `this` is still valid; `report` makes its own
    // copies.
    auto building = report();
    const QString text = co_await building;
    if (!choose)
        throw std::runtime_error("no hay diálogo para guardar archivos");
    // A second reading of the clock, so the time in the file name can be later than the report's
    // `exportedAt`.
    const QDateTime at = now ? now() : QDateTime::currentDateTime();
    auto choosing = choose(diagnosticReportFileName(at));
    const std::optional<QString> path = co_await choosing;
    // Cancelling ends here, before any file is opened or created.
    if (!path)
        co_return Saved::cancelled;
    writeOwnerOnlyFile(*path, text.toUtf8());
    co_return Saved::saved;
}

void writeOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Created owner-only; an existing file is narrowed before anything is written into it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    // `O_NOFOLLOW` makes the open fail when the last part of the path is a symbolic link, which
    // ends here as an exception.
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    // Takes the error as an argument because `close` may overwrite `errno` before the message is
    // made.
    auto fail = [fd](int error) {
        ::close(fd);
        throw std::runtime_error(std::strerror(error));
    };
    // The mode given to `open` applies only to a file it creates; one that already existed keeps
    // its old permissions until this call.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        fail(errno);
    qsizetype written = 0;
    // `write` may take fewer bytes than asked. Of 10000 bytes, if the first call takes 4096, the
    // next starts at offset 4096 with 5904 left. A call interrupted by a signal is repeated from
    // the same offset.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += n;
    }
    // Some file systems report a failed write only on closing, so the result counts as part of the
    // writing.
    if (::close(fd) != 0)
        throw std::runtime_error(std::strerror(errno));
}

QString platformDescription()
{
    return QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion();
}

QString configuredVersion()
{
    // The configuration is asked for only once the framework is initialised; before that the
    // version is empty.
    if (!morvane::Morvane::isInitialized())
        return {};
    return morvane::Morvane::config().branding.versionText.value_or(QString());
}

} // namespace vintor
