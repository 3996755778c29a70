#include "morvane_side_action_scope.h"

#include <QMetaObject>

namespace morvane {

void MorvaneSideActionScope::resolveAndRegister(
    std::optional<MorvaneWorkspacePaneType> enclosingPane, MorvaneWorkspaceController *controller)
{
    _paneType = enclosingPane.value_or(MorvaneWorkspacePaneType::dynamicPane);
    _controller = controller;
    _inTree = true;
    if (!controller)
        return;
    QPointer<MorvaneWorkspaceController> target = controller;
    const MorvaneWorkspacePaneType pane = _paneType;
    // Registering while the views are being laid out would notify in the middle of it.
    QMetaObject::invokeMethod(
        this,
        [this, target, pane] {
            if (_inTree && target)
                target->setPaneActions(pane, {});
        },
        Qt::QueuedConnection);
}

} // namespace morvane
