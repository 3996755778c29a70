#pragma once
// What the end-to-end tests that run the application in their own process share beside the
// stores' restart: the test central on the local registrar and the diagnostic log as text.
#include "features/centrals/domain/central.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "fresh_stores.h"

#include <QString>
#include <QStringList>

namespace vintor_e2e {

/// The diagnostic log's entries, one "[tag] message" a line.
inline QStringList diagnosticLines()
{
    QStringList lines;
    for (const vintor::DiagnosticEntry &entry : vintor::DiagnosticLog::instance()->entries())
        lines << QStringLiteral("[%1] %2").arg(entry.tag(), entry.message());
    return lines;
}

/// The diagnostic log as one text, for a failure's message.
inline QString diagnosticText()
{
    return diagnosticLines().join(QLatin1Char('\n'));
}

/// The central "pbx-e2e" on the registrar at 127.0.0.1:`port`.
inline vintor::Central testCentral(quint16 port)
{
    vintor::Central::Fields f;
    f.id = QStringLiteral("pbx-e2e");
    f.name = QStringLiteral("Kamailio de prueba");
    f.domain = QStringLiteral("127.0.0.1");
    f.port = port;
    return vintor::Central(f);
}

} // namespace vintor_e2e
