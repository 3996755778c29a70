// The log and health screens' face and what the health views are made from, over the health
// checks, the password mode and the platform's log and save dialog.
#include "features/account/account.h"
#include "features/diagnostics/diagnostics.h"
#include "features/diagnostics/presentation/diagnostics_qml.h"
#include "qml_face_provider.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<DiagnosticsQml> diagnosticsQmlProvider([](StateScope &scope) {
    HealthChecksNotifier *health = healthChecksProvider.read(scope);
    // A QPointer because the face keeps the action that captures it and may outlive the notifier;
    // it then reads as null instead of dangling.
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    // Held by shared ownership, so the vault lives at least as long as the stored action that
    // captures it.
    const std::shared_ptr<PasswordVault> vault = accountRepositoryProvider.read(scope)->vault();
    const DiagnosticsPlatform *platform = diagnosticsPlatformProvider.read(scope);
    // Gets the same log as the face below, so the report is built over the entries the log screen
    // lists.
    auto reporter = std::make_shared<DiagnosticReporter>(diagnosticsSources(scope), health,
                                                         platform->log, platform->chooseSavePath);
    // The empty openOsNotificationSettings makes canOpenOsNotificationSettings false, since it
    // only tests whether the function is set.
    auto face = std::make_unique<DiagnosticsQml>(DiagnosticsQml::Sources{
        .log = platform->log,
        .health = health,
        .reporter = std::move(reporter),
        .useKeychain = [plain]() -> QCoro::Task<Result<void>> {
            // Tested when the action runs, not when the face is made; a notifier already gone
            // becomes a failed Result.
            if (!plain)
                co_return Result<void>(Error{StorageFailure(QStringLiteral("No disponible"))});
            // False turns plain storage off, which is what sends the passwords back to the
            // keychain.
            auto moving = plain->set(false);
            Result<void> result = co_await moving;
            co_return result;
        },
        .gatherPasswords = [vault]() -> QCoro::Task<Result<void>> {
            auto gathering = vault->gatherPasswords();
            Result<void> result = co_await gathering;
            co_return result;
        },
        .openOsNotificationSettings = {}});
    return face;
});

const QmlFaceProvider<DiagnosticsViews> diagnosticsViewsProvider([](StateScope &scope) {
    // The views get a plain pointer to the notifier and do not own it.
    return std::make_unique<DiagnosticsViews>(
        HealthViewSources{.health = healthChecksProvider.read(scope)});
});

} // namespace

} // namespace vintor
