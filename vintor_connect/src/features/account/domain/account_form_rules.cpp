/*
 * Stateless rules for the text fields of the account form. The tag parser cleans its input, while
 * the two checks of the authentication user return a text to show or nothing, and are decided
 * independently of each other.
 */
#include "features/account/domain/account_form_rules.h"

#include "sip_uri_check.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

QStringList normalizeTags(const QString &text)
{
    QStringList tags;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        // " Ventas, ,Ventas,ventas" gives "Ventas" and "ventas".
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

std::optional<QString> authUsernameWarning(const QString &authUsername)
{
    const QString trimmed = authUsername.trimmed();
    // The field is optional, so blank text raises no warning.
    if (trimmed.isEmpty() ||
        std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return QStringLiteral("No parece un interno. Si es una contraseña, borrala: este campo se "
                          "envía y se guarda sin proteger.");
}

std::optional<QString> authUsernameError(const QString &authUsername, const QString &password)
{
    const QString trimmed = authUsername.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Tested before the syntax, so that a password which also breaks the user rules gets the
    // message that names the real mistake.
    if (trimmed == password)
        return QStringLiteral("Es la contraseña: va en \"Contraseña SIP\", no acá");
    const SipFieldProblem problem = checkSipUser(trimmed);
    if (problem == SipFieldProblem::tooLong)
        return longAuthUserMessage;
    if (problem != SipFieldProblem::ok)
        return invalidAuthUserMessage;
    return std::nullopt;
}

} // namespace vintor
