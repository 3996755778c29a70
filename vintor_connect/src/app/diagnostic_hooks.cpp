#include "app/diagnostic_hooks.h"

#include "core/detach.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/log_categories.h"
#include "features/diagnostics/data/secrets_of_the_run.h"
#include "features/diagnostics/domain/diagnostic_report.h"
#include "platform/app_paths.h"
#include "sip_log_redaction.h"

#include <QtGlobal>

#include "vintor_namespace.h"

namespace vintor {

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
    collectPrintedLines(PrintedLines::all);
    qCInfo(lcApp).noquote() << QStringLiteral("Inicio (") + platformName() + QLatin1Char(')');
    setDetachedErrorSink([](const DetachedError &error) {
        qCWarning(lcApp).noquote() << error.error + QLatin1Char('\n') + error.what +
                                          QStringLiteral(" (iniciada en ") + error.startedAt +
                                          QLatin1Char(')');
    });
}

void stopDiagnosticLogHooks()
{
    stopCollectingPrintedLines();
    DiagnosticLog::instance()->setRedaction({});
    setDetachedErrorSink({});
}

} // namespace vintor
