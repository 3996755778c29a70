import QtQuick
import Morvane.Ui

// The first screen: logo, name, tagline and a progress ring with a short intro; once the
// minimum time has passed it creates the next screen, which fades in over it, and goes.
Item {
    id: splash
    objectName: "splashScreen"
    // Builds the next screen; created only when the splash hands over. It may still be loading
    // then (a component created asynchronously): the hand-over waits for it.
    property Component next: null
    property int minimumMs: 600
    // The next screen once handed over.
    readonly property Item nextScreen: _next
    readonly property bool handedOver: _next !== null
    readonly property var texts: MorvaneUi.branding()
    // The intro animation's progress, 0 to 1.
    readonly property real introProgress: content.progress
    property Item _next: null
    property double _shownAt: 0
    property bool _waitingForNext: false
    signal handedOverTo(Item screen)

    Component.onCompleted: {
        _shownAt = Date.now()
        intro.start()
        wait.start()
    }

    // The wait runs on the event loop beside the intro; a coarse timer may fire a little early,
    // so it waits again for what is left.
    Timer {
        id: wait
        interval: splash.minimumMs
        onTriggered: {
            const left = splash.minimumMs - (Date.now() - splash._shownAt)
            if (left > 0) {
                interval = left
                restart()
            } else {
                splash._handOver()
            }
        }
    }

    function _handOver() {
        if (_next || !next)
            return
        if (next.status === Component.Loading) {
            if (!_waitingForNext) {
                _waitingForNext = true
                next.statusChanged.connect(splash._handOver)
            }
            return
        }
        const screen = next.createObject(stage, {"opacity": 0}) as Item
        if (!screen) {
            console.warn("[Morvane Splash] the next screen could not be created:", next.errorString())
            return
        }
        screen.anchors.fill = stage
        _next = screen
        fadeIn.target = screen
        fadeIn.start()
        handedOverTo(screen)
    }

    Rectangle {
        id: content
        objectName: "splashContent"
        anchors.fill: parent
        color: Theme.colors.surface
        visible: !fadeIn.finished

        property real progress: 0
        NumberAnimation {
            id: intro
            target: content
            property: "progress"
            from: 0
            to: 1
            duration: 500
        }

        Column {
            id: centre
            objectName: "splashCentre"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            opacity: fade
            // Ease-out fade and an ease-out-back scale that overshoots a little before settling.
            property real fade: 1 - Math.pow(1 - content.progress, 2)
            property real grow: {
                const c1 = 1.70158, c3 = c1 + 1, t = content.progress - 1
                return 1 + c3 * t * t * t + c1 * t * t
            }
            transform: Scale {
                origin.x: centre.width / 2
                origin.y: centre.height / 2
                xScale: 0.85 + 0.15 * centre.grow
                yScale: 0.85 + 0.15 * centre.grow
            }

            Rectangle {
                id: tile
                objectName: "splashLogoTile"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 80 + 32
                height: 80 + 32
                radius: 24
                color: MorvaneUi.withAlpha(Theme.colors.primaryContainer, 80)
                Rectangle {
                    // The tile's soft shadow in the primary colour.
                    z: -1
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: 28
                    color: MorvaneUi.withAlpha(Theme.colors.primary, 20)
                }
                MorvaneLogo {
                    objectName: "splashLogo"
                    anchors.centerIn: parent
                    size: 80
                    appLogo: true
                    showGlow: true
                    showShadow: true
                }
            }
            Item { width: 1; height: 24 }
            Text {
                textFormat: Text.PlainText
                objectName: "splashName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: splash.texts.name
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.pixelSize: Theme.text.headlineMedium.size
                font.weight: 700
                font.letterSpacing: -0.5
            }
            Item { width: 1; height: 4; visible: tagline.visible }
            Text {
                id: tagline
                textFormat: Text.PlainText
                objectName: "splashTagline"
                visible: splash.texts.tagline.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: splash.texts.tagline
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: Theme.text.bodyMedium.size
                font.weight: 500
            }
            Item { width: 1; height: 32 }
            Canvas {
                id: ring
                objectName: "splashProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                readonly property color tint: Theme.colors.primary
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2.8
                    ctx.lineCap = "round"
                    ctx.strokeStyle = tint
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, width / 2 - 1.4, 0, 1.5 * Math.PI)
                    ctx.stroke()
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1100
                    loops: Animation.Infinite
                    running: content.visible
                }
            }
        }

        Column {
            objectName: "splashBottom"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: parent.width
            opacity: centre.fade
            Text {
                textFormat: Text.PlainText
                objectName: "splashVersion"
                visible: splash.texts.versionText.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: splash.texts.versionText
                color: MorvaneUi.withAlpha(Theme.colors.onSurfaceVariant, 150)
                font.pixelSize: 11
                font.weight: 600
            }
            Item { width: 1; height: 2; visible: footerLine.visible }
            Text {
                id: footerLine
                textFormat: Text.PlainText
                objectName: "splashFooter"
                visible: splash.texts.footerText.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: splash.texts.footerText
                color: MorvaneUi.withAlpha(Theme.colors.onSurfaceVariant, 120)
                font.pixelSize: 10
                font.letterSpacing: 0.2
            }
        }
    }

    Item {
        id: stage
        objectName: "splashStage"
        anchors.fill: parent
        z: 1
    }
    NumberAnimation {
        id: fadeIn
        property bool finished: false
        property: "opacity"
        from: 0
        to: 1
        duration: 350
        onFinished: finished = true
    }
}
