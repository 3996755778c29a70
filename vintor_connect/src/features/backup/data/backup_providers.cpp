/*
 * Defines how a state scope obtains the backup service and the file dialogs. The service is built
 * over the four holders of the same scope, while the dialogs have no default.
 */
#include "features/account/account.h"
#include "features/backup/backup.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<BackupService> backupServiceProvider([](StateScope &scope) {
    // The service refers to these holders and does not own them.
    return std::make_unique<BackupService>(
        BackupService::Sources{.accounts = *accountsProvider.read(scope),
                               .centrals = *centralsProvider.read(scope),
                               .contacts = *contactsProvider.read(scope),
                               .featureCodes = *featureCodesProvider.read(scope)});
});

// The return type is spelled out because the body never returns: qFatal ends the program.
const Provider<BackupFileDialogs>
    backupFileDialogsProvider([](StateScope &) -> std::unique_ptr<BackupFileDialogs> {
        qFatal("No backup file dialogs in this state scope: the composition makes the "
               "platform's (backupFileDialogsProvider.makeWith), a test installs its own "
               "(overrideWith)");
    });

} // namespace vintor
