#include "app/diagnostic_hooks.h"

#include "platform/app_paths.h"
#include "core/detach.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/secrets_of_the_run.h"
#include "features/diagnostics/domain/diagnostic_report.h"
#include "sip_log_redaction.h"

#include <QtGlobal>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QtMessageHandler previousHandler = nullptr;
bool installed = false;

void logAndForward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A line written while logging (the log itself never prints, but a listener might) is
    // passed on without being logged again.
    static thread_local bool logging = false;
    if (!logging && !message.isNull()) {
        logging = true;
        const bool debug = type == QtDebugMsg || type == QtInfoMsg;
        logDiagnostic(debug ? QStringLiteral("App") : QStringLiteral("Error"), message);
        logging = false;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

void startDiagnosticLog()
{
    clearSessionLogs();
    // A message too long for an entry is cut; the passwords of the run are hidden first, so
    // that none is cut into a part that the report would no longer recognise.
    DiagnosticLog::instance()->setRedaction([](const QString &text) {
        return redactSecrets(redactSipAuthorization(text), secretsOfTheRun());
    });
    logDiagnostic(QStringLiteral("App"), QStringLiteral("Inicio (") + platformName()
                                             + QLatin1Char(')'));
    if (!installed) {
        installed = true;
        previousHandler = qInstallMessageHandler(&logAndForward);
    }
    setDetachedErrorSink([](const DetachedError &error) {
        logDiagnostic(QStringLiteral("Error"), error.error + QLatin1Char('\n') + error.what
                                                   + QStringLiteral(" (iniciada en ")
                                                   + error.startedAt + QLatin1Char(')'));
    });
}

void stopDiagnosticLogHooks()
{
    if (installed) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
        installed = false;
    }
    DiagnosticLog::instance()->setRedaction({});
    setDetachedErrorSink({});
}

} // namespace vintor
