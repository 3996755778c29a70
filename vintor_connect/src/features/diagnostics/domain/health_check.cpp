/*
 * Turns one snapshot of the program's state into five verdicts written in Spanish for the user,
 * each with a level, a detail and, where one applies, a fix and a button. buildHealthChecks hands
 * the snapshot to one function per area and then sorts the results, so the problems come before
 * what works. Each area function is a chain of tests in which the first match decides, which makes
 * the order of the tests part of the result. Nothing here keeps state or asks the system for
 * anything: the same inputs give the same checks. isPendingLine is shared between the lines check
 * and outside callers, so both agree on which lines are waiting.
 */
#include "features/diagnostics/domain/health_check.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString quoted(const QString &text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

// Tests the most final state first. An engine that was shut down may also have no core and no
// running thread, and testing those first would report a creation failure or a dead thread instead
// of the shutdown. The ok answer is reached with the core created, its thread running and the
// engine not closed.
HealthCheck engineCheck(const SipEngineHealth &engine)
{
    const QString title = QStringLiteral("Motor SIP");
    const QString fix = QStringLiteral("Cerrá y volvé a abrir la app; si sigue, exportá el log.");
    if (engine.closed)
        return {title, HealthLevel::error, QStringLiteral("El motor SIP ya se cerró."), fix, {}};
    if (!engine.created)
        return {title,
                HealthLevel::error,
                QStringLiteral("No se pudo crear el motor SIP (liblinphone)."),
                fix,
                {}};
    if (!engine.threadRunning)
        return {title,
                HealthLevel::error,
                QStringLiteral("El hilo del motor SIP se detuvo: no se registran líneas ni "
                               "llegan llamadas."),
                fix,
                {}};
    return {title, HealthLevel::ok, QStringLiteral("liblinphone listo"), {}, {}};
}

// An account missing from the map counts as unregistered, the same as one whose state says so. A
// line that has not tried to register yet therefore shows up as pending when its automatic
// registration is on.
RegistrationState registrationOf(const QMap<QString, RegistrationState> &registrations,
                                 const QString &id)
{
    return registrations.value(id, RegistrationState::unregistered());
}

// Sorts the lines into registered, failed and pending, then reports the worst group found: any
// failure makes an error, otherwise any pending line makes a warning. With no lines at all it
// warns and returns early, so the counts below are made over at least one line.
HealthCheck linesCheck(const HealthInputs &in)
{
    const QString title = QStringLiteral("Líneas");
    if (in.lines.isEmpty())
        return {title, HealthLevel::warning, QStringLiteral("Todavía no hay ninguna cuenta."),
                QStringLiteral("Agregá una cuenta SIP con su central."), HealthAction::accounts};
    // The three groups need not add up to the total. A line still registering, or an unregistered
    // one without automatic registration, is counted in the total alone.
    const int total = int(in.lines.size());
    int registered = 0;
    QStringList failed;
    QStringList pending;
    bool anyWithoutPassword = false;
    for (const HealthLine &line : in.lines) {
        const RegistrationState state = registrationOf(in.registrations, line.account.id());
        if (state.status() == RegistrationStatus::registered)
            ++registered;
        // A failure without a message from the engine still gets a text, so the user reads
        // "Oficina: error" and not a title followed by nothing.
        if (state.status() == RegistrationStatus::failed)
            failed << line.account.title() + QStringLiteral(": ") +
                          state.message().value_or(QStringLiteral("error"));
        // A line has one status, so it cannot be both failed and pending, and no title is listed
        // twice. The set of lines without a password is looked at for pending lines only; a failed
        // line shows its registration message instead.
        if (isPendingLine(line, in.registrations)) {
            QString entry = line.account.title();
            if (in.withoutPassword.contains(line.account.id())) {
                // A password that could not be read and one that is not stored look the same in
                // the set. The general reading problem tells them apart, because the first is not
                // mended by typing the password again.
                entry += in.passwordProblem ? QStringLiteral(": no se pudo leer la contraseña")
                                            : QStringLiteral(": no hay contraseña guardada");
                anyWithoutPassword = true;
            }
            pending << entry;
        }
    }
    // Made before the verdict is chosen because both the error and the warning use it. Two pending
    // lines A and B give "2 con registro automático quedaron sin registrar:", then A and B on
    // lines of their own; with none it stays empty.
    QString pendingPart;
    if (!pending.isEmpty())
        pendingPart = QString::number(pending.size()) +
                      QStringLiteral(" con registro automático ") +
                      (pending.size() == 1 ? QStringLiteral("quedó") : QStringLiteral("quedaron")) +
                      QStringLiteral(" sin registrar:\n") + pending.join(QLatin1Char('\n'));
    // Lines that cannot register because their passwords cannot be read are not mended in
    // Cuentas: the passwords check says what is wrong.
    const std::optional<QString> unreadableFix =
        in.passwordProblem && (!failed.isEmpty() || anyWithoutPassword)
            ? std::optional<QString>(QStringLiteral(
                  "Las contraseñas guardadas no se pueden leer ahora (mirá Contraseñas SIP): "
                  "cuando se puedan leer, registrá las líneas desde Cuentas."))
            : std::nullopt;
    // Failures outrank pending lines, but the pending ones are still added to the detail. With
    // three lines, one failed and one pending, it reads "1 de 3 no se pudo registrar:" and the
    // failed line, then "1 con registro automático quedó sin registrar:" and the pending one.
    if (!failed.isEmpty()) {
        QString detail =
            QString::number(failed.size()) + QStringLiteral(" de ") + QString::number(total) +
            QStringLiteral(" no se ") +
            (failed.size() == 1 ? QStringLiteral("pudo") : QStringLiteral("pudieron")) +
            QStringLiteral(" registrar:\n") + failed.join(QLatin1Char('\n'));
        if (!pendingPart.isEmpty())
            detail += QLatin1Char('\n') + pendingPart;
        // The usual advice covers the network, the PBX's data and the password. It gives way to
        // the unreadable passwords text when the store cannot be read, since checking the host or
        // the password in the account would not help then.
        return {
            title, HealthLevel::error, detail,
            unreadableFix
                ? *unreadableFix
                : QStringLiteral("Revisá que llegues a la central (VPN conectada), el host y el "
                                 "puerto de la central, el interno y la contraseña. ") +
                      quoted(QStringLiteral("Sin respuesta de la central")) +
                      QStringLiteral(" suele ser red o VPN; ") + quoted(QStringLiteral("403")) +
                      QStringLiteral(" o ") + quoted(QStringLiteral("401")) +
                      QStringLiteral(", la contraseña."),
            HealthAction::accounts};
    }
    // No line failed if this is reached, so the unreadable fix is set here just when a pending
    // line lacks its password and the store has a problem. The fix is then chosen from the most
    // specific cause down: store unreadable, password not stored, and last a line that simply has
    // not registered.
    if (!pending.isEmpty())
        return {
            title, HealthLevel::warning,
            QString::number(registered) + QStringLiteral(" de ") + QString::number(total) +
                QStringLiteral(" registradas. ") + pendingPart,
            unreadableFix ? *unreadableFix
            : anyWithoutPassword
                ? QStringLiteral("Editá la línea en Cuentas y volvé a cargar la contraseña: sin "
                                 "ella no se registra al abrir la app. Pasa si se borró o se "
                                 "cambió el llavero del sistema.")
                : QStringLiteral("Registralas desde Cuentas. Si al registrar fallan, acá vas a "
                                 "ver el motivo."),
            HealthAction::accounts};
    // Ok means that nothing failed and nothing is pending, not that every line is registered. Two
    // unregistered lines with automatic registration off give "0 de 2 registradas, ninguna con
    // error" at level ok.
    return {title,
            HealthLevel::ok,
            QString::number(registered) + QStringLiteral(" de ") + QString::number(total) +
                QStringLiteral(" registradas, ninguna con error"),
            {},
            {}};
}

// Returns the number and the noun without a trailing space, so callers start the next piece of
// text with one: 1 gives "1 contraseña", 3 gives "3 contraseñas".
QString passwordCount(int count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" contraseña") : QStringLiteral(" contraseñas"));
}

// Picks one verdict from the storage mode, the reading problem and what the other store still
// holds. Passwords split between the two stores come first, but only when there is no reading
// problem; with one, the later branches report the problem instead. The general plain file warning
// has to stay after the more specific plain file cases, or it would hide them.
HealthCheck passwordsCheck(bool plain, const std::optional<QString> &problem,
                           const OtherPasswordStore &other)
{
    const QString title = QStringLiteral("Contraseñas SIP");
    // Lines whose passwords a change of mode left in the other store still register with
    // them; one action moves them to where the mode says.
    if (plain && !problem && other.onlyThere > 0)
        return {title, HealthLevel::warning,
                QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora, pero el "
                               "llavero del sistema todavía guarda ") +
                    passwordCount(other.onlyThere) +
                    QStringLiteral(" de otras líneas; se usan desde ahí."),
                QStringLiteral("Pasalas al archivo, donde Ajustes → Contraseñas SIP dice que se "
                               "guardan; o volvé a guardarlas todas en el llavero desde ese "
                               "mismo ajuste."),
                HealthAction::gatherInPlainFile};
    // The mirror of the case above, with the keychain as the chosen store. It goes before the
    // leftover case because these passwords exist nowhere else: the advice must be to move them,
    // not to delete the file by hand.
    if (!plain && !problem && other.onlyThere > 0)
        return {title, HealthLevel::warning,
                QStringLiteral("Se usa el llavero del sistema, pero un archivo de esta "
                               "computadora todavía guarda SIN CIFRAR ") +
                    passwordCount(other.onlyThere) +
                    QStringLiteral(" de otras líneas; se usan desde ahí."),
                QStringLiteral("Pasalas al llavero del sistema, donde Ajustes → Contraseñas SIP "
                               "dice que se guardan: el archivo se borra."),
                HealthAction::gatherInKeychain};
    // The file's passwords are also in the keychain here, so deleting it loses none of them. There
    // is no button, as the fix is a retry or a manual deletion; the text names the file's path
    // when it is known and describes its place otherwise.
    if (!plain && !problem && other.leftover)
        return {title,
                HealthLevel::warning,
                QStringLiteral("Se usa el llavero del sistema, pero un archivo de esta "
                               "computadora todavía guarda las contraseñas SIN CIFRAR: no se "
                               "pudo borrar."),
                QStringLiteral("La app vuelve a intentar borrarlo al abrirse y en cada revisión. "
                               "Si sigue, borrá a mano el archivo ") +
                    (other.plainFile.isEmpty() ? QStringLiteral("passwords.json de la carpeta "
                                                                "de datos de la app")
                                               : other.plainFile) +
                    QLatin1Char('.'),
                {}};
    // An error rather than the plain file's usual warning, because the passwords cannot be used
    // now. The problem's text goes into the middle of a sentence and a full stop is added after
    // it, so it should start in lower case and carry none of its own.
    if (plain && problem)
        return {title, HealthLevel::error,
                QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora, y "
                               "ahora no se pueden leer: ") +
                    *problem + QLatin1Char('.'),
                QStringLiteral("Revisá el archivo passwords.json de la carpeta de datos de la "
                               "app, o volvé a guardarlas en el llavero del sistema."),
                HealthAction::useKeychain};
    // Reached with a readable file and no password left only in the keychain. Storing without
    // encryption is still a warning on its own, so this mode never gives an ok verdict.
    if (plain)
        return {title, HealthLevel::warning,
                QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora."),
                QStringLiteral("Volvé a guardarlas en el llavero del sistema."),
                HealthAction::useKeychain};
    // The mode is the keychain from here on. No button is offered, since unlocking the keychain
    // happens outside the program.
    if (problem)
        return {title,
                HealthLevel::error,
                QStringLiteral("No se pueden leer las contraseñas guardadas: ") + *problem +
                    QLatin1Char('.'),
                QStringLiteral("Abrí la app en una sesión con el llavero del sistema "
                               "(gnome-keyring o KWallet) en marcha y desbloqueado, y volvé a "
                               "revisar: las contraseñas siguen guardadas en él."),
                {}};
    return {title, HealthLevel::ok, QStringLiteral("En el llavero del sistema"), {}, {}};
}

HealthCheck notificationsCheck(const HealthInputs &in)
{
    const QString title = QStringLiteral("Notificaciones");
    const QString osSettings =
        QStringLiteral("Ajustes del Sistema → Notificaciones → Vintor Doduror: ");
    // The program's own switch is tested before the system's status: while it is off, allowing
    // notifications in the system would change nothing, so that advice would mislead.
    if (!in.notificationsOn)
        return {title, HealthLevel::warning,
                QStringLiteral("Están apagadas en la app: las entrantes solo se ven con la app a "
                               "la vista."),
                QStringLiteral("Activalas en Ajustes → Notificaciones del sistema."),
                HealthAction::notificationSettings};
    // A status that was not supplied is treated as unknown, and unknown shares the ok answer with
    // enabled. The check warns about a known obstacle and not about a lack of information.
    switch (in.osStatus.value_or(OsNotificationStatus::unknown)) {
    case OsNotificationStatus::blocked:
        return {title, HealthLevel::warning,
                QStringLiteral("El sistema operativo las tiene bloqueadas para la app."),
                osSettings + QStringLiteral("permitir notificaciones."),
                HealthAction::osNotificationSettings};
    case OsNotificationStatus::silenced:
        return {title, HealthLevel::warning,
                QStringLiteral("El sistema las recibe pero no las muestra en pantalla."),
                osSettings + QStringLiteral("elegí ") + quoted(QStringLiteral("Avisos")) +
                    QStringLiteral(" o ") + quoted(QStringLiteral("Tiras")) +
                    QStringLiteral(". Revisá también que no esté activo ") +
                    quoted(QStringLiteral("No molestar")) + QStringLiteral("."),
                HealthAction::osNotificationSettings};
    case OsNotificationStatus::noService:
        return {title,
                HealthLevel::warning,
                QStringLiteral("No hay servicio de notificaciones (en Linux, falta la sesión de "
                               "D-Bus o un servidor de notificaciones). La app sigue andando sin "
                               "ellas."),
                QStringLiteral("Usá un escritorio con notificaciones (GNOME, KDE, XFCE...) o "
                               "instalá un servidor como dunst o notification-daemon."),
                {}};
    case OsNotificationStatus::enabled:
    case OsNotificationStatus::unknown:
        break;
    }
    return {title, HealthLevel::ok, QStringLiteral("Activas"), {}, {}};
}

// Tells a list that could not be made from one that is empty. The first is a warning, as the
// devices may well work; the second is an error that names both the missing microphone and the
// missing output.
HealthCheck audioCheck(const std::optional<QList<AudioDevice>> &devices)
{
    const QString title = QStringLiteral("Audio");
    if (!devices)
        return {title, HealthLevel::warning,
                QStringLiteral("No se pudieron listar los dispositivos."),
                QStringLiteral("Volvé a revisar con el botón de arriba; si sigue, exportá el log."),
                HealthAction::audio};
    int inputs = 0;
    int outputs = 0;
    // A device that can both record and play adds to both counts, so a single headset may give "1
    // micrófono, 1 de salida" and pass the check.
    for (const AudioDevice &device : *devices) {
        inputs += device.canRecord() ? 1 : 0;
        outputs += device.canPlay() ? 1 : 0;
    }
    if (inputs > 0 && outputs > 0)
        return {title,
                HealthLevel::ok,
                QString::number(inputs) + QLatin1Char(' ') +
                    (inputs == 1 ? QStringLiteral("micrófono") : QStringLiteral("micrófonos")) +
                    QStringLiteral(", ") + QString::number(outputs) + QStringLiteral(" de salida"),
                {},
                {}};
    QStringList missing;
    if (inputs == 0)
        missing << QStringLiteral("No hay micrófono.");
    if (outputs == 0)
        missing << QStringLiteral("No hay parlante ni auriculares.");
    return {title, HealthLevel::error, missing.join(QLatin1Char(' ')),
            QStringLiteral("Conectá un micrófono o auriculares y revisá los permisos de micrófono "
                           "del sistema."),
            HealthAction::audio};
}

} // namespace

// Has no default case, so a compiler that checks switches over enums can point out an action added
// without a label. The empty string at the end is for a value outside the enumerators.
QString healthActionLabel(HealthAction action)
{
    switch (action) {
    case HealthAction::notificationSettings:
        return QStringLiteral("Notificaciones de la app");
    case HealthAction::osNotificationSettings:
        return QStringLiteral("Abrir ajustes del sistema");
    case HealthAction::useKeychain:
        return QStringLiteral("Volver al llavero");
    case HealthAction::accounts:
        return QStringLiteral("Ver cuentas");
    case HealthAction::audio:
        return QStringLiteral("Ver audio");
    case HealthAction::gatherInKeychain:
        return QStringLiteral("Pasarlas al llavero");
    case HealthAction::gatherInPlainFile:
        return QStringLiteral("Pasarlas al archivo");
    }
    return {};
}

QString healthLevelName(HealthLevel level)
{
    switch (level) {
    case HealthLevel::ok:
        return QStringLiteral("OK");
    case HealthLevel::warning:
        return QStringLiteral("WARNING");
    case HealthLevel::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

// A line without automatic registration is not pending even if unregistered, because it is meant
// to wait for the user. Failed lines are left out too: they have a reason of their own to show.
bool isPendingLine(const HealthLine &line, const QMap<QString, RegistrationState> &registrations)
{
    return line.autoRegister && registrationOf(registrations, line.account.id()).status() ==
                                    RegistrationStatus::unregistered;
}

QList<HealthCheck> buildHealthChecks(const HealthInputs &inputs)
{
    // This order is the one that checks of equal level keep after the sort, so moving an entry
    // here changes what the user sees.
    const QList<HealthCheck> base{
        engineCheck(inputs.engine), linesCheck(inputs),
        passwordsCheck(inputs.plainPasswords, inputs.passwordProblem, inputs.otherPasswordStore),
        notificationsCheck(inputs), audioCheck(inputs.devices)};
    QList<HealthCheck> sorted = base;
    // The sort has to be stable to keep that order within a level. The ranks are -1 for ok, 1 for
    // warning and 2 for error. Levels ok, warning, error, warning, ok come out as the third check,
    // the second, the fourth, the first and the fifth. The comparison must stay strict, as a sort
    // needs equal elements to compare false both ways.
    std::stable_sort(sorted.begin(), sorted.end(), [](const HealthCheck &a, const HealthCheck &b) {
        // Not ok before ok; among those, the more severe first; ties keep the base order.
        const int rankA = a.level == HealthLevel::ok ? -1 : int(a.level);
        const int rankB = b.level == HealthLevel::ok ? -1 : int(b.level);
        return rankA > rankB;
    });
    return sorted;
}

// Counts warnings and errors alike, so one error and one warning give "2 cosas para revisar". An
// empty list reads as all in order; callers that have no checks yet must handle that before
// calling.
QString healthSummary(const QList<HealthCheck> &checks)
{
    const auto open = std::count_if(checks.begin(), checks.end(), [](const HealthCheck &c) {
        return c.level != HealthLevel::ok;
    });
    if (open == 0)
        return QStringLiteral("Todo en orden");
    if (open == 1)
        return QStringLiteral("1 cosa para revisar");
    return QString::number(open) + QStringLiteral(" cosas para revisar");
}

} // namespace vintor
