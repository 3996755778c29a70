#pragma once

#include "workspace/morvane_workspace_controller.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace morvane {

/// The registration scope around a workspace pane's content: it tells the workspace which
/// side actions the content contributes to its pane, which in this system are none.
class MorvaneSideActionScope : public QObject
{
    Q_OBJECT
public:
    explicit MorvaneSideActionScope(QObject *parent = nullptr) : QObject(parent) {}

    /// Run when the scope is placed and whenever what it depends on changes. `enclosingPane`
    /// is the pane of the nearest pane scope (the dynamic pane when there is none);
    /// `controller` the nearest workspace's, read without following it. The registration
    /// itself is deferred to the end of the current frame and skipped if the scope has left
    /// the view tree by then.
    void resolveAndRegister(std::optional<MorvaneWorkspacePaneType> enclosingPane,
                            MorvaneWorkspaceController *controller);
    /// The scope left the view tree; what it remembered stays.
    void leaveTree() { _inTree = false; }

    [[nodiscard]] MorvaneWorkspaceController *controller() const { return _controller.data(); }
    [[nodiscard]] MorvaneWorkspacePaneType paneType() const { return _paneType; }

private:
    QPointer<MorvaneWorkspaceController> _controller;
    MorvaneWorkspacePaneType _paneType = MorvaneWorkspacePaneType::dynamicPane;
    bool _inTree = true;
};

/// The side action bar beside a pane's content.
namespace MorvaneSideActionBar {
/// Whether the bar shows (and takes space) for these actions: only when there are some.
inline bool shows(const std::optional<QList<MorvaneSideAction>> &actions)
{
    return actions && !actions->isEmpty();
}
} // namespace MorvaneSideActionBar

} // namespace morvane
