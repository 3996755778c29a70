#pragma once

#include "state_scope.h"

#include "vintor_namespace.h"

namespace vintor {

/// Creates the QML faces of the holders (one each, in the scope, installed as the views'
/// singletons). The holders they show are read first.
void readQmlFaces(StateScope &scope);

} // namespace vintor
