/*
 * Picks the messenger for a call; `_own` is kept because a null `_messenger` alone could mean
 * never given or since destroyed.
 */
#include "vengine/channel_client.h"

#include "vengine/engine.h"

namespace vengine {

ClientMessenger::ClientMessenger(BinaryMessenger *messenger)
    : _own(messenger != nullptr), _messenger(messenger)
{
}

BinaryMessenger *ClientMessenger::get() const
{
    if (_own)
        return _messenger;
    Engine *engine = Engine::instance();
    return engine ? engine->messenger() : nullptr;
}

} // namespace vengine
