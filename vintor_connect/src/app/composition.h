#pragma once

// The composition root's accessors: the values built from the platform, or from features
// against their order. A feature's public header declares the accessors the feature defines
// itself; whatever joins features against their order is defined (and declared) here, and
// nowhere else. The features' headers whose accessors the composition makes in the platform's
// way (the SIP engine, the call controller, the file dialogs) come with it.

#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/call/call.h"
#include "features/dialer/dialer.h"
#include "features/history/history.h"
#include "features/lines/lines.h"
#include "features/tray/tray.h"
#include "qml_face_provider.h"
#include "state_scope.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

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
/// every ended call from then on), the answering machine, the audio routing, the line modes, the
/// tray.
[[nodiscard]] const QList<ShellService> &shellServices();

/// The main navigation shell's behaviour over the scope's holders; it starts the services and
/// the accounts' bootstrap when its view starts it.
extern const QmlFaceProvider<ShellController> shellControllerProvider;

} // namespace vintor
