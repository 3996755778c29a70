// The health checks from their inputs: each check's verdict and texts, their order, the
// summary, and the engine's real state.
#include "features/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vintor;

namespace {

// Sets up the inputs of the health checks by hand, runs buildHealthChecks on them and compares the
// verdicts, Spanish texts, actions and order that come back. The tests start from healthy(), where
// each check is ok, and change just the fields under study, so a different verdict can be traced
// to those fields. A single check is looked up by title, because its position in the list depends
// on how severe it is. Texts are mostly compared whole, so a changed word, count or plural in the
// checks has to be changed here too.
HealthLine line(const QString &id, const QString &label, bool autoRegister = true)
{
    SipAccount::Fields f;
    f.id = id;
    f.label = label;
    f.username = id;
    f.domain = QStringLiteral("pbx.local");
    return HealthLine{SipAccount(f), autoRegister};
}

// Sets just the inputs whose defaults are not enough for an ok verdict. Password storage, missing
// passwords and the app's notification switch keep the defaults of HealthInputs, so a default that
// stopped meaning "fine" would break the all-well test and the ones that count problems.
HealthInputs healthy()
{
    HealthInputs in;
    in.engine = {true, true, false};
    in.lines = {line(QStringLiteral("a"), QStringLiteral("Recepción"))};
    // The key has to equal the line's id: a line with automatic registration and no entry here
    // counts as left unregistered, which would turn the lines check into a warning.
    in.registrations = {{QStringLiteral("a"), RegistrationState::registered()}};
    in.osStatus = OsNotificationStatus::enabled;
    // The type is spelled out because the field is optional: no value means the listing failed,
    // while an empty list means no devices. The two flags are input and output, so these entries
    // give "1 micrófono, 1 de salida".
    in.devices =
        QList<AudioDevice>{{QStringLiteral("mic"), QStringLiteral("Mic"), true, false},
                           {QStringLiteral("out"), QStringLiteral("Parlante"), false, true}};
    return in;
}

// A missing title is recorded as a failure without stopping the test, and the empty check returned
// then goes through the caller's comparisons. The first match wins.
HealthCheck find(const QList<HealthCheck> &checks, const QString &title)
{
    for (const HealthCheck &check : checks)
        if (check.title == title)
            return check;
    ADD_FAILURE() << "no check " << title.toStdString();
    return {};
}

// Comparing all titles at once pins the order and also catches a check that is missing, added or
// repeated.
QStringList titles(const QList<HealthCheck> &checks)
{
    QStringList out;
    for (const HealthCheck &check : checks)
        out << check.title;
    return out;
}

} // namespace

TEST(HealthChecks, AllWell_OkInBaseOrder)
{
    const QList<HealthCheck> checks = buildHealthChecks(healthy());
    // With all levels equal, nothing is moved forward, so this is the base order that the sorting
    // test below starts from.
    EXPECT_EQ(titles(checks),
              (QStringList{QStringLiteral("Motor SIP"), QStringLiteral("Líneas"),
                           QStringLiteral("Contraseñas SIP"), QStringLiteral("Notificaciones"),
                           QStringLiteral("Audio")}));
    EXPECT_EQ(healthSummary(checks), QStringLiteral("Todo en orden"));
    EXPECT_EQ(find(checks, QStringLiteral("Motor SIP")).detail,
              QStringLiteral("liblinphone listo"));
    EXPECT_EQ(find(checks, QStringLiteral("Líneas")).detail,
              QStringLiteral("1 de 1 registradas, ninguna con error"));
    EXPECT_EQ(find(checks, QStringLiteral("Contraseñas SIP")).detail,
              QStringLiteral("En el llavero del sistema"));
    EXPECT_EQ(find(checks, QStringLiteral("Notificaciones")).detail, QStringLiteral("Activas"));
    EXPECT_EQ(find(checks, QStringLiteral("Audio")).detail,
              QStringLiteral("1 micrófono, 1 de salida"));
}

TEST(HealthChecks, SipEngine_FollowsTheEngineItself)
{
    struct Case
    {
        SipEngineHealth engine;
        HealthLevel level;
        const char *detail;
    };
    // The flags say, in order, whether the engine was created, whether its thread runs and whether
    // it was closed. The last row shows that closed wins: the first two flags are still true and
    // the verdict is an error.
    const QList<Case> cases{
        {{true, true, false}, HealthLevel::ok, "liblinphone listo"},
        {{false, false, false}, HealthLevel::error, "No se pudo crear el motor SIP (liblinphone)."},
        {{true, false, false},
         HealthLevel::error,
         "El hilo del motor SIP se detuvo: no se registran líneas ni llegan llamadas."},
        {{true, true, true}, HealthLevel::error, "El motor SIP ya se cerró."},
    };
    for (const Case &c : cases) {
        // Fresh inputs for each row keep one case from leaking into the next.
        HealthInputs in = healthy();
        in.engine = c.engine;
        const HealthCheck check = find(buildHealthChecks(in), QStringLiteral("Motor SIP"));
        EXPECT_EQ(check.level, c.level) << c.detail;
        // The expected texts are plain UTF-8 literals, so they need this conversion for the
        // accented letters to compare equal.
        EXPECT_EQ(check.detail, QString::fromUtf8(c.detail));
    }
}

TEST(HealthChecks, Lines_FailedPendingAndMissingPasswords)
{
    // No line: a warning listed before the ok checks.
    HealthInputs none = healthy();
    none.lines.clear();
    none.registrations.clear();
    QList<HealthCheck> checks = buildHealthChecks(none);
    // The base order puts this check second; it comes first here because the other four are ok.
    EXPECT_EQ(checks.first().title, QStringLiteral("Líneas"));
    EXPECT_EQ(checks.first().level, HealthLevel::warning);
    EXPECT_EQ(checks.first().detail, QStringLiteral("Todavía no hay ninguna cuenta."));
    EXPECT_EQ(checks.first().action, HealthAction::accounts);
    EXPECT_EQ(healthSummary(checks), QStringLiteral("1 cosa para revisar"));

    // One failed line and one automatic line never registered for lack of a password; a line
    // without automatic registration only lowers the count.
    HealthInputs mixed = healthy();
    // All three lines count in the total, but each ends differently: "a" failed, "b" is automatic
    // and has no registration, and "c" is not automatic, so its missing registration is no
    // problem. That gives "1 de 3" failed and 1 left unregistered.
    mixed.lines = {line(QStringLiteral("a"), QStringLiteral("Recepción")),
                   line(QStringLiteral("b"), QStringLiteral("Ventas")),
                   line(QStringLiteral("c"), QStringLiteral("Manual"), false)};
    // Replaces the whole map, so the registered entry for "a" from healthy() is gone.
    mixed.registrations = {
        {QStringLiteral("a"), RegistrationState(RegistrationStatus::failed,
                                                QStringLiteral("Sin respuesta de la central"))}};
    mixed.withoutPassword = {QStringLiteral("b")};
    const HealthCheck failed = find(buildHealthChecks(mixed), QStringLiteral("Líneas"));
    // One failed line is enough for an error, even though unregistered lines alone give just a
    // warning, as the next case shows.
    EXPECT_EQ(failed.level, HealthLevel::error);
    EXPECT_EQ(
        failed.detail,
        QStringLiteral("1 de 3 no se pudo registrar:\nRecepción: Sin respuesta de la central\n"
                       "1 con registro automático quedó sin registrar:\n"
                       "Ventas: no hay contraseña guardada"));
    EXPECT_TRUE(failed.fix->contains(
        QStringLiteral("\"Sin respuesta de la central\" suele ser red o VPN; \"403\" "
                       "o \"401\", la contraseña.")));

    // Only pending lines: a warning whose fix depends on the missing password.
    HealthInputs pending = healthy();
    // "a" keeps its registered entry from healthy(), while "b" and "d" have none: 1 of 3
    // registered, 2 waiting. Only "b" gets a reason after its label, since its id is in
    // withoutPassword.
    pending.lines = {line(QStringLiteral("a"), QStringLiteral("Recepción")),
                     line(QStringLiteral("b"), QStringLiteral("Ventas")),
                     line(QStringLiteral("d"), QStringLiteral("Depósito"))};
    pending.withoutPassword = {QStringLiteral("b")};
    const HealthCheck waiting = find(buildHealthChecks(pending), QStringLiteral("Líneas"));
    EXPECT_EQ(waiting.level, HealthLevel::warning);
    EXPECT_EQ(waiting.detail,
              QStringLiteral("1 de 3 registradas. 2 con registro automático quedaron sin "
                             "registrar:\nVentas: no hay contraseña guardada\nDepósito"));
    EXPECT_TRUE(waiting.fix->startsWith(QStringLiteral("Editá la línea en Cuentas")));
    // The same two lines are still waiting, but with no password missing the advice changes from
    // editing the account to registering them.
    pending.withoutPassword.clear();
    EXPECT_TRUE(find(buildHealthChecks(pending), QStringLiteral("Líneas"))
                    .fix->startsWith(QStringLiteral("Registralas desde")));
}

TEST(HealthChecks, NotificationsPasswordsAndAudio)
{
    struct Case
    {
        bool appOn;
        std::optional<OsNotificationStatus> os;
        const char *detail;
        std::optional<HealthAction> action;
    };
    // The first row has both the app switch off and the system blocking: the app's own switch is
    // reported first, and the action leads to its settings. An absent system status reads as
    // active, with no action.
    const QList<Case> notifications{
        {false, OsNotificationStatus::blocked,
         "Están apagadas en la app: las entrantes solo se ven con la app a la vista.",
         HealthAction::notificationSettings},
        {true, OsNotificationStatus::blocked,
         "El sistema operativo las tiene bloqueadas para la app.",
         HealthAction::osNotificationSettings},
        {true, OsNotificationStatus::silenced,
         "El sistema las recibe pero no las muestra en pantalla.",
         HealthAction::osNotificationSettings},
        {true, OsNotificationStatus::noService,
         "No hay servicio de notificaciones (en Linux, falta la sesión de D-Bus o un servidor de "
         "notificaciones). La app sigue andando sin ellas.",
         std::nullopt},
        {true, std::nullopt, "Activas", std::nullopt},
    };
    for (const Case &c : notifications) {
        HealthInputs in = healthy();
        in.notificationsOn = c.appOn;
        in.osStatus = c.os;
        const HealthCheck check = find(buildHealthChecks(in), QStringLiteral("Notificaciones"));
        EXPECT_EQ(check.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(check.action, c.action) << c.detail;
    }

    HealthInputs plain = healthy();
    plain.plainPasswords = true;
    const HealthCheck passwords = find(buildHealthChecks(plain), QStringLiteral("Contraseñas SIP"));
    EXPECT_EQ(passwords.level, HealthLevel::warning);
    EXPECT_EQ(passwords.detail,
              QStringLiteral("Se guardan SIN CIFRAR en un archivo de esta computadora."));
    EXPECT_EQ(passwords.action, HealthAction::useKeychain);

    // The first two rows show that each missing side adds its own sentence. In the last, each
    // device is both input and output and counts on both sides, so two devices give "2 micrófonos,
    // 2 de salida".
    const QList<std::pair<std::optional<QList<AudioDevice>>, const char *>> audio{
        {QList<AudioDevice>{{QStringLiteral("m"), QStringLiteral("M"), true, false}},
         "No hay parlante ni auriculares."},
        {QList<AudioDevice>{}, "No hay micrófono. No hay parlante ni auriculares."},
        {std::nullopt, "No se pudieron listar los dispositivos."},
        {QList<AudioDevice>{{QStringLiteral("m"), QStringLiteral("M"), true, true},
                            {QStringLiteral("n"), QStringLiteral("N"), true, true}},
         "2 micrófonos, 2 de salida"},
    };
    for (const auto &[devices, detail] : audio) {
        HealthInputs in = healthy();
        in.devices = devices;
        const HealthCheck check = find(buildHealthChecks(in), QStringLiteral("Audio"));
        EXPECT_EQ(check.detail, QString::fromUtf8(detail));
        // The table holds no level, so this ties the two together: an audio check offers an action
        // exactly when it is not ok.
        EXPECT_EQ(check.action.has_value(), check.level != HealthLevel::ok) << detail;
    }
}

TEST(HealthChecks, Passwords_WhatTheStoreNotInUseStillHolds)
{
    struct Case
    {
        const char *what;
        bool plain;
        std::optional<QString> problem;
        // Holds, in order, how many passwords of other lines the other store has, whether a move
        // left its contents behind, and the file's path.
        OtherPasswordStore other;
        HealthLevel level;
        const char *detail;
        std::optional<HealthAction> action;
    };
    const QString file = QStringLiteral("/datos/passwords.json");
    // The rows also fix which finding wins. A read problem hides the 2 passwords elsewhere and
    // offers no action. With plain storage, a leftover in the keychain goes unmentioned, and the
    // usual plain-file warning and move to the keychain are offered. When other lines' passwords
    // are elsewhere, the action gathers them into the store in use.
    const std::vector<Case> cases{
        {"keychain, file holds passwords of other lines",
         false,
         std::nullopt,
         {2, false, file},
         HealthLevel::warning,
         "Se usa el llavero del sistema, pero un archivo de esta computadora todavía guarda SIN "
         "CIFRAR 2 contraseñas de otras líneas; se usan desde ahí.",
         HealthAction::gatherInKeychain},
        {"plain, keychain holds one of another line",
         true,
         std::nullopt,
         {1, false, file},
         HealthLevel::warning,
         "Se guardan SIN CIFRAR en un archivo de esta computadora, pero el llavero del sistema "
         "todavía guarda 1 contraseña de otras líneas; se usan desde ahí.",
         HealthAction::gatherInPlainFile},
        {"keychain, file left by a move",
         false,
         std::nullopt,
         {0, true, file},
         HealthLevel::warning,
         "Se usa el llavero del sistema, pero un archivo de esta computadora todavía guarda las "
         "contraseñas SIN CIFRAR: no se pudo borrar.",
         std::nullopt},
        {"plain, keychain left by a move",
         true,
         std::nullopt,
         {0, true, file},
         HealthLevel::warning,
         "Se guardan SIN CIFRAR en un archivo de esta computadora.",
         HealthAction::useKeychain},
        {"keychain unreadable comes first",
         false,
         QStringLiteral("no hay llavero"),
         {2, false, file},
         HealthLevel::error,
         "No se pueden leer las contraseñas guardadas: no hay llavero.",
         std::nullopt},
        {"nothing elsewhere",
         false,
         std::nullopt,
         {0, false, file},
         HealthLevel::ok,
         "En el llavero del sistema",
         std::nullopt},
    };
    for (const Case &c : cases) {
        HealthInputs in = healthy();
        in.plainPasswords = c.plain;
        in.passwordProblem = c.problem;
        in.otherPasswordStore = c.other;
        const HealthCheck check = find(buildHealthChecks(in), QStringLiteral("Contraseñas SIP"));
        EXPECT_EQ(check.level, c.level) << c.what;
        EXPECT_EQ(check.detail, QString::fromUtf8(c.detail)) << c.what;
        EXPECT_EQ(check.action, c.action) << c.what;
    }
    // Same inputs as the row for a file left by a move. That row has no action, so the fix text
    // must carry the path for deleting the file by hand.
    HealthInputs left = healthy();
    left.otherPasswordStore = {0, true, file};
    EXPECT_EQ(find(buildHealthChecks(left), QStringLiteral("Contraseñas SIP")).fix,
              QStringLiteral("La app vuelve a intentar borrarlo al abrirse y en cada revisión. Si "
                             "sigue, borrá a mano el archivo /datos/passwords.json."));
    EXPECT_EQ(healthActionLabel(HealthAction::gatherInKeychain),
              QStringLiteral("Pasarlas al llavero"));
    EXPECT_EQ(healthActionLabel(HealthAction::gatherInPlainFile),
              QStringLiteral("Pasarlas al archivo"));
}

TEST(HealthChecks, ErrorsFirstThenWarningsInBaseOrderThenOk)
{
    // An error (audio) and two warnings (passwords, notifications).
    HealthInputs in = healthy();
    // An empty list, unlike an absent one, means that both microphone and output are missing.
    in.devices = QList<AudioDevice>{};
    in.plainPasswords = true;
    in.notificationsOn = false;
    const QList<HealthCheck> checks = buildHealthChecks(in);
    // Audio, last in the base order, moves to the front as the error. Passwords stay ahead of
    // notifications, and engine ahead of lines, because checks of equal level keep their base
    // order.
    EXPECT_EQ(titles(checks),
              (QStringList{QStringLiteral("Audio"), QStringLiteral("Contraseñas SIP"),
                           QStringLiteral("Notificaciones"), QStringLiteral("Motor SIP"),
                           QStringLiteral("Líneas")}));
    // The summary counts errors and warnings together, 1 + 2 = 3, and leaves out the two ok
    // checks.
    EXPECT_EQ(healthSummary(checks), QStringLiteral("3 cosas para revisar"));
}
