import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui

// What content does in a space that does not suit it: nothing, scroll, or scale down.
// The content's first item is the child; its implicit size is its own size (its actual size
// follows the decision, so it cannot be the measure).
Item {
    id: container
    objectName: "overflowContainer"
    property int behavior: MorvaneOverflowBehavior.None
    property real designWidth: -1
    property real designHeight: -1
    property real padding: 0
    default property alias contentData: frame.data
    readonly property Item child: frame.children.length > 0 ? frame.children[0] : null
    readonly property alias decision: decision
    readonly property alias frame: frame
    readonly property alias flickable: flick

    MorvaneOverflowLayout {
        id: decision
        behavior: container.behavior
        spaceWidth: container.width
        spaceHeight: container.height
        childWidth: container.child ? container.child.implicitWidth : 0
        childHeight: container.child ? container.child.implicitHeight : 0
        designWidth: container.designWidth
        designHeight: container.designHeight
        padding: container.padding
    }

    Flickable {
        id: flick
        objectName: "overflowFlickable"
        anchors.fill: parent
        clip: decision.scrolls || decision.scaled
        interactive: decision.scrolls
        flickableDirection: decision.scrollsVertically && decision.scrollsHorizontally
                            ? Flickable.HorizontalAndVerticalFlick
                            : decision.scrollsHorizontally ? Flickable.HorizontalFlick
                                                           : Flickable.VerticalFlick
        boundsBehavior: decision.bounces ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        contentWidth: decision.scrollsHorizontally ? frame.width + 2 * container.padding : width
        contentHeight: decision.scrollsVertically ? frame.height + 2 * container.padding : height
        ScrollBar.vertical: ScrollBar {
            policy: decision.scrollbar && decision.scrollsVertically ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            policy: decision.scrollbar && decision.scrollsHorizontally && !decision.scrollsVertically
                    ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Item {
            id: frame
            objectName: "overflowFrame"
            x: container.padding + (decision.scaled ? decision.offsetX : 0)
            y: container.padding + (decision.scaled ? decision.offsetY : 0)
            transformOrigin: Item.TopLeft
            scale: decision.scaled ? decision.scale : 1
            // Scaled, the content is drawn at its own size and the picture is scaled: each
            // line of one pixel (a field's border, a chip's outline) drawn at a fraction of a
            // pixel would fall between pixels and vanish in places.
            layer.enabled: decision.scaled && decision.scale !== 1
            layer.smooth: true
            layer.mipmap: true
            width: decision.scaled ? decision.layoutWidth
                 : decision.scrollsHorizontally ? decision.childWidth
                 : Math.max(container.width - 2 * container.padding, 0)
            height: decision.scaled ? decision.layoutHeight
                  : decision.scrollsVertically ? decision.childHeight
                  : Math.max(container.height - 2 * container.padding, 0)
            onChildrenChanged: if (container.child && !container.child.anchors.fill)
                                   container.child.anchors.fill = frame
        }
    }
}
