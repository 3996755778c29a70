/*
 * Builds the program's identity once, on first request, and hands that one object's values to the
 * engine layer and the configuration loader.
 */
#include "app/app_identity.h"

#include "config/morvane_config.h"

#include "vintor_namespace.h"

namespace vintor {

const vengine::ApplicationIdentity &appIdentity()
{
    // The values fill the fields by position, so their order must follow the struct's; the static
    // keeps the returned reference valid after the call.
    static const vengine::ApplicationIdentity identity{
        QStringLiteral("vintor_connect"),
        QStringLiteral("vintor_connect"),
        QStringLiteral("assets/config/vintor_config.json"),
        QStringLiteral("VintorConnect"),
    };
    return identity;
}

void installAppIdentity()
{
    const vengine::ApplicationIdentity &identity = appIdentity();
    vengine::setApplicationIdentity(identity);
    MorvaneConfig::setAssetPath(identity.configAssetPath);
}

} // namespace vintor
