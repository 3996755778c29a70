#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace morvane {

// Each enumeration also carries capitalised aliases of its members for views, since QML
// reads enumerators only by a capitalised name.
namespace MorvaneWorkspace {
Q_NAMESPACE
QML_NAMED_ELEMENT(MorvaneWorkspace)
enum MorvaneWorkspacePaneType {
    dynamicPane,
    fixedPane,
    DynamicPane = dynamicPane,
    FixedPane = fixedPane
};
Q_ENUM_NS(MorvaneWorkspacePaneType)
/// `left` and `top` put the fixed pane first; `right` puts it second.
enum MorvaneFixedPosition { left, right, top, Left = left, Right = right, Top = top };
Q_ENUM_NS(MorvaneFixedPosition)
/// Horizontal: side by side; vertical: one above the other.
enum MorvaneSplitAxis { horizontal, vertical, Horizontal = horizontal, Vertical = vertical };
Q_ENUM_NS(MorvaneSplitAxis)
} // namespace MorvaneWorkspace
using MorvaneWorkspacePaneType = MorvaneWorkspace::MorvaneWorkspacePaneType;
using MorvaneFixedPosition = MorvaneWorkspace::MorvaneFixedPosition;
using MorvaneSplitAxis = MorvaneWorkspace::MorvaneSplitAxis;

/// An action a pane's content contributes to the side action bar. No view of this system
/// contributes one.
struct MorvaneSideAction
{
    QString id;
    friend bool operator==(const MorvaneSideAction &, const MorvaneSideAction &) = default;
};

} // namespace morvane
