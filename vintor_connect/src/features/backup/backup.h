#pragma once

// The backup feature's public face: the configuration export's document and its import.

#include "features/backup/data/backup_files.h"
#include "features/backup/data/backup_service.h"
#include "features/backup/domain/backup_codec.h"

#include "vintor_namespace.h"
