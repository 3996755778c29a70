#pragma once

#include "state_scope.h"

#include <QList>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

class ShellController;

/// A background service the shell starts by reading its accessor.
struct ShellService
{
    QString name;
    void (*start)(StateScope &scope);
};

/// The background services in the order the shell starts them: the call history (it records
/// every ended call from then on), the answering machine, the line modes.
[[nodiscard]] const QList<ShellService> &shellServices();

/// The main navigation shell's behaviour over the scope's holders; it starts the services and
/// the accounts' bootstrap when its view starts it.
extern const Provider<ShellController> shellControllerProvider;

/// Creates the QML faces of the holders (one each, in the scope, installed as the views'
/// singletons). The holders they show are read first.
void readQmlFaces(StateScope &scope);

} // namespace vintor
