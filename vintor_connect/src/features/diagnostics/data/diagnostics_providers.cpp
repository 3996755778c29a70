// What the health checks and the report read of the scope: the lines, their registrations, the
// password vault and the mode of its passwords, the engine and its sound devices, the system's
// notifications.
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "notifications/morvane_system_notifications.h"
#include "platform/app_paths.h"

#include <QPointer>

#include <utility>

#include "vintor_namespace.h"

namespace vintor {

// Reads the providers once, here, and returns callbacks that capture what they found instead of
// the scope. The notifiers, the controller and the engine are held by `QPointer`, so a callback
// called after one of them is destroyed can see that and answer with an empty or negative value.
// Nothing is queried until a callback is called, so each call gives the state of that moment.
DiagnosticsSources diagnosticsSources(StateScope &scope)
{
    QPointer<AccountsNotifier> accounts = accountsProvider.read(scope);
    QPointer<SipController> controller = sipControllerProvider.read(scope);
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    QPointer<SipEngine> engine = sipEngineProvider.read(scope);
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    // Shared ownership: the password callbacks keep the vault alive by themselves and do not need
    // the repository afterwards.
    const std::shared_ptr<PasswordVault> vault = repository->vault();
    const DiagnosticsPlatform *platform = diagnosticsPlatformProvider.read(scope);
    // Used twice below, as the `registrations` source and by the registration watch, so both see
    // the same map. Without a controller the map is empty. The dereferenced `find` relies on the
    // id coming from the same map's keys.
    auto registrations = [controller] {
        QMap<QString, RegistrationState> out;
        if (!controller)
            return out;
        const SipState::Registrations &all = controller->state().registrations();
        for (const QString &id : all.keys())
            out.insert(id, *all.find(id));
        return out;
    };
    // Whether the next device listing rescans the sound devices: every one does but those of
    // the checks a registration change brings, which says nothing about the devices.
    auto rescanDevices = std::make_shared<bool>(true);
    return DiagnosticsSources{
        .lines =
            [accounts] {
                // The list follows the order of the accounts' state and is empty once the notifier
                // is gone.
                QList<HealthLine> out;
                if (accounts)
                    for (const SipAccountModel &model : accounts->state())
                        out << HealthLine{model.account(), model.autoRegister()};
                return out;
            },
        .readPassword = [vault](QString lineId) { return vault->readPassword(std::move(lineId)); },
        .registrations = registrations,
        .plainPasswords = [plain] { return plain && plain->state(); },
        .passwordProblem = [vault] { return vault->readProblem(); },
        .otherPasswordStore = [vault]() -> QCoro::Task<OtherPasswordStore> {
            // Asking about the other store also tidies it, so this source is not a pure read. The
            // path of the store's file is filled in whatever the result says.
            auto tidying = vault->tidyOtherStore();
            const PasswordVault::OtherStore other = co_await tidying;
            co_return OtherPasswordStore{other.onlyThere, other.leftover,
                                         appDataDir() + QLatin1Char('/') +
                                             QLatin1String(FileSecretStore::fileName)};
        },
        .engine =
            [engine, health = platform->engineHealth] {
                // An engine that tells nothing more of itself is taken to run while it is there.
                if (!engine || !health)
                    return SipEngineHealth{engine != nullptr, engine != nullptr, engine == nullptr};
                // Reached only with a live engine and a function to ask. Otherwise the three
                // values are true, true, false with an engine and false, false, true without one.
                return health(*engine);
            },
        .audioDevices = [engine,
                         rescanDevices]() -> QCoro::Task<std::optional<QList<AudioDevice>>> {
            // Reads the flag and sets it back to true in one step, so a false holds for a single
            // listing: that one passes false to the engine and the next passes true. This happens
            // before the engine is tested, so a call without an engine uses up the false too.
            const bool rescan = std::exchange(*rescanDevices, true);
            if (!engine)
                co_return std::nullopt;
            // A listing that throws gives none, the same answer as a missing engine, so the caller
            // handles a single case.
            try {
                auto listing = engine->audioDevices(rescan);
                QList<AudioDevice> devices = co_await listing;
                co_return devices;
            } catch (...) {
                co_return std::nullopt;
            }
        },
        .osNotificationStatus = []() -> QCoro::Task<std::optional<OsNotificationStatus>> {
            auto asking = MorvaneSystemNotifications::osStatus();
            const MorvaneOsNotificationStatus status = co_await asking;
            co_return osNotificationStatusOf(status);
        },
        .notificationsOn = [] { return MorvaneSystemNotifications::globalEnabled(); },
        .engineLogFolder = [] { return sessionLogDir(); },
        .watch =
            [accounts, controller, plain, registrations,
             rescanDevices](QObject *context, std::function<void()> changed) {
                // `context` is the receiver, so Qt drops these connections when it is destroyed. A
                // notifier already gone at this point is simply not watched.
                if (accounts)
                    QObject::connect(accounts, &AccountsNotifier::stateChanged, context, changed);
                if (plain)
                    QObject::connect(plain, &PlainPasswordStorageNotifier::stateChanged, context,
                                     changed);
                if (controller) {
                    // The controller's changes go through this object instead of calling `changed`
                    // directly, unlike the two connections above. It is a child of `context` and
                    // is deleted with it, which also ends its connection. It shares the
                    // `rescanDevices` flag with `audioDevices`, and that is how a check it brings
                    // about can skip the rescan.
                    auto *registrationsWatch = new RegistrationChangeWatch(
                        RegistrationChangeWatch::Sources{
                            .registrations = registrations,
                            .touched =
                                [controller] { return !controller->touchedLines().isEmpty(); },
                            .watched = RegistrationChangeWatch::watchedBy(context),
                            .changed = changed,
                            .rescanDevices = rescanDevices},
                        context);
                    QObject::connect(controller, &SipController::stateChanged, registrationsWatch,
                                     &RegistrationChangeWatch::notified);
                }
            },
    };
}

const Provider<HealthChecksNotifier> healthChecksProvider([](StateScope &scope) {
    // Building the sources reads `diagnosticsPlatformProvider`, so the scope needs a platform
    // before this notifier is first created.
    return std::make_unique<HealthChecksNotifier>(diagnosticsSources(scope));
});

const Provider<DiagnosticsPlatform>
    diagnosticsPlatformProvider([](StateScope &) -> std::unique_ptr<DiagnosticsPlatform> {
        // `qFatal` ends the process, so the lambda returns no value. A scope without a platform
        // therefore stops at the first read instead of handing `diagnosticsSources` a null
        // pointer, which it would dereference for `engineHealth`.
        qFatal("No diagnostics platform in this state scope: the composition makes the "
               "platform's (diagnosticsPlatformProvider.makeWith), a test installs its own "
               "(overrideWith)");
    });

} // namespace vintor
