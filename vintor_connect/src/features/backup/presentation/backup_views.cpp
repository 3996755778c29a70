// What the backup card, its dialogs and its sheets make their objects from.
#include "features/account/account.h"
#include "features/backup/backup.h"
#include "features/backup/presentation/backup_section_model.h"
#include "qml_face_provider.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

VINTOR_LINKED_REGISTRATIONS;

namespace {

const QmlFaceProvider<BackupViews> backupSectionSourcesProvider([](StateScope &scope) {
    QPointer<PlainPasswordStorageNotifier> plain = plainPasswordStorageProvider.read(scope);
    return std::make_unique<BackupViews>(
        BackupSectionModel::Sources{.service = backupServiceProvider.read(scope),
                                    .dialogs = backupFileDialogsProvider.read(scope)->client,
                                    .plainPasswords = [plain] { return plain && plain->state(); }});
});

} // namespace

} // namespace vintor
