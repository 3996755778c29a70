#pragma once

#include <vengine/application_identity.h>

namespace vtest {

/// The names the softphone gives itself, for tests that run the host's plug-ins, the engine
/// layer or the framework without App (App's own tests take `vintor::appIdentity()`).
inline vengine::ApplicationIdentity testApplicationIdentity()
{
    return {QStringLiteral("vintor_connect"), QStringLiteral("vintor_connect"),
            QStringLiteral("assets/config/vintor_config.json"), QStringLiteral("VintorConnect")};
}

/// Makes `testApplicationIdentity()` the process's identity. Needs vintor_engine.
inline void useTestApplicationIdentity()
{
    vengine::setApplicationIdentity(testApplicationIdentity());
}

} // namespace vtest
