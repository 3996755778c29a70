#pragma once

// The application's state scope as the composition root builds it, for the app-level tests
// that show its screens: the scope world of the test support in a program that links the
// composition root, so that the composition's own accessors and its platform's way of making
// the scope's values (the call controller with the lines' mute defaults, the file dialogs) join
// every feature's faces.
#include "app/composition.h"
#include "scope_world.h"

namespace composition_world {

class CompositionWorld : public scope_world::ScopeWorld
{
};

} // namespace composition_world
