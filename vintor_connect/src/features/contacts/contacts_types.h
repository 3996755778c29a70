#pragma once

// The contacts' values: an address book entry. Plain types and pure rules, no holder: what other
// features' domain code may include.

#include "features/contacts/domain/contact.h"
