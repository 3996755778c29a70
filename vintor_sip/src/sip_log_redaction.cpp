/*
 * Rewrites a copy of the log text with one multiline regular expression, keeping header names.
 */
#include "sip_log_redaction.h"

#include <QRegularExpression>

namespace vintor {

QString redactSipAuthorization(const QString &logText)
{
    static const QRegularExpression header(
        QStringLiteral("^((?:Proxy-)?Authorization[ \\t]*:)[^\\r\\n]*"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QString text = logText;
    // `Authorization: Digest x` becomes `Authorization: [oculto]`; line breaks stay.
    text.replace(header, QStringLiteral("\\1 [oculto]"));
    return text;
}

} // namespace vintor
