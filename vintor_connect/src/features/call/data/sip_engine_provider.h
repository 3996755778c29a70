#pragma once

#include "sip_engine.h"
#include "state_scope.h"

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// The platform's SIP engine: liblinphone, with its data in appDataDir() + "/linphone" and its
/// log files in sessionLogDir().
[[nodiscard]] std::unique_ptr<SipEngine> createPlatformSipEngine();

/// The single SIP engine of the state scope, created on first read. Its `dispose` is started
/// when the scope is disposed; the engine ignores a second one.
extern const Provider<SipEngine> sipEngineProvider;

} // namespace vintor
