#pragma once

// The backup feature's values: the configuration export's document and its codec. Plain types and
// pure rules, no holder: what other features' domain code may include.

#include "features/backup/domain/backup_codec.h"
