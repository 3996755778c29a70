#pragma once

// The backup feature's public face: the configuration export's document and its import.

#include "features/backup/backup_types.h"
#include "features/backup/data/backup_files.h"
#include "features/backup/data/backup_service.h"

#include "vintor_namespace.h"
