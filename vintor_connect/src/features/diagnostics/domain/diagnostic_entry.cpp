#include "features/diagnostics/domain/diagnostic_entry.h"

#include <QTime>

#include "vintor_namespace.h"

namespace vintor {

QString DiagnosticEntry::toString() const
{
    const QTime t = _time.time();
    // Built by hand so that no locale setting can change the digits or separators.
    return QStringLiteral("%1:%2:%3.%4 [%5] %6")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'))
        .arg(_tag, _message);
}

} // namespace vintor
