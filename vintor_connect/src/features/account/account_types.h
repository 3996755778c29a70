#pragma once

// The accounts feature's values: a configured line (its SIP account and the settings kept with
// it). Plain types and pure rules, no holder: what other features' domain code may include.

#include "features/account/domain/sip_account_model.h"
