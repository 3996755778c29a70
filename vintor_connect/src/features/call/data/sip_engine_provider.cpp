#include "features/call/data/sip_engine_provider.h"

#include "app_paths.h"
#include "linphone_sip_engine.h"

#include "vintor_namespace.h"

namespace vintor {

std::unique_ptr<SipEngine> createPlatformSipEngine()
{
    return std::make_unique<LinphoneSipEngine>(appDataDir() + QStringLiteral("/linphone"),
                                               sessionLogDir());
}

const Provider<SipEngine> sipEngineProvider([](StateScope &scope) {
    std::unique_ptr<SipEngine> engine = createPlatformSipEngine();
    SipEngine *raw = engine.get();
    // The scope destroys the engine right after this signal; starting dispose first lets the
    // lines unregister instead of vanishing from the PBX.
    QObject::connect(&scope, &StateScope::disposing, raw,
                     [raw] { auto disposing = raw->dispose(); });
    return engine;
});

} // namespace vintor
