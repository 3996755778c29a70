#pragma once

#include <vengine/application_identity.h>

#include "vintor_namespace.h"

namespace vintor {

/// The application's identity, given here and nowhere else: the per-user data folder's name
/// "vintor_connect", the keychain service "vintor_connect", the configuration asset
/// "assets/config/vintor_config.json" and the SIP user agent "VintorConnect".
[[nodiscard]] const vengine::ApplicationIdentity &appIdentity();

/// Makes the identity the process's, for the parts below App that are told it rather than
/// knowing it: the engine layer (read by the host's plug-ins and the framework's storage) and
/// the framework's configuration loader. The library's entry calls it before anything else;
/// calling it again changes nothing.
void installAppIdentity();

} // namespace vintor
