#pragma once

// The backup feature's public face: the configuration export's document and its import.

#include "features/backup/backup_types.h"
#include "features/backup/data/backup_files.h"
#include "features/backup/data/backup_service.h"
#include "state_scope.h"

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// The export and import of the configuration over the holders of its four sections.
extern const Provider<BackupService> backupServiceProvider;

/// The file dialogs the export and the import open.
struct BackupFileDialogs
{
    std::shared_ptr<JsonFileDialogs> client;
};
/// The program's file dialogs for the backup's files, the platform's: the composition says how
/// they are made (`Provider::makeWith`), a test installs its own; without either, reading them
/// ends the program with a message saying so.
extern const Provider<BackupFileDialogs> backupFileDialogsProvider;

} // namespace vintor
