import QtQuick
import Morvane.Ui

// The application's logo as a rounded square: an image of the assets chosen by the theme's
// brightness, or a painted insignia when none is configured or none loads.
Item {
    id: logo
    objectName: "logo"
    property real size: 40
    property string logoAsset
    property string logoAssetLight
    property string logoAssetDark
    // Unset: the theme's primary colour.
    property var primaryColor: undefined
    // Unset: a shadow from a side of 40.
    property var showShadow: undefined
    property bool showGlow: false
    // The configured branding's logo (once the framework is started) in place of the paths.
    property bool appLogo: false

    readonly property color primary: primaryColor !== undefined ? primaryColor : Theme.colors.primary
    readonly property real radius: MorvaneLogoMetrics.radius(size)
    readonly property bool shadowShown: MorvaneLogoMetrics.shadowOn(size, showShadow)
    readonly property var assets: appLogo ? MorvaneLogoMetrics.appLogoAssets()
                                          : ({"logoAsset": logoAsset, "logoAssetLight": logoAssetLight,
                                              "logoAssetDark": logoAssetDark})
    readonly property var source: MorvaneLogoMetrics.source(false, assets.logoAsset,
                                                            assets.logoAssetLight, assets.logoAssetDark)
    // 0: the chosen image, 1: the stand-by, 2: the insignia.
    property int stage: source.path.length > 0 ? 0 : 2
    readonly property string shownPath: stage === 0 ? source.path : stage === 1 ? source.standby : ""
    readonly property bool showsInsignia: stage === 2
    onSourceChanged: stage = source.path.length > 0 ? 0 : 2
    // A file that is not there falls back at once, without trying to load it. Checked on
    // every change of the path: the stand-by may be missing too, and then `_present` stays
    // false without a change.
    readonly property bool _present: shownPath.length > 0 && MorvaneLogoMetrics.available(shownPath)
    onShownPathChanged: _checkPresent()
    Component.onCompleted: _checkPresent()
    function _checkPresent() {
        // Qt.callLater is a function held in a property, called through call().
        if (shownPath.length > 0 && !MorvaneLogoMetrics.available(shownPath))
            Qt.callLater.call(Qt, logo._failed)
    }

    function _failed() {
        if (stage === 0 && source.standby.length > 0 && source.standby !== source.path)
            stage = 1
        else
            stage = 2
    }

    width: size
    height: size

    // Glow and drop shadows around the box (nothing clips them), blurred once into an image.
    MorvaneLogoHalo {
        id: halo
        x: -logo.size
        y: -logo.size
        width: 3 * logo.size
        height: 3 * logo.size
        visible: logo.showGlow || logo.shadowShown
        size: logo.size
        radius: logo.radius
        primary: logo.primary
        glow: logo.showGlow
        shadow: logo.shadowShown
    }

    // The image, scaled to cover the square (cropping what overflows), clipped to its corners.
    Image {
        id: image
        objectName: "logoImage"
        width: logo.size
        height: logo.size
        source: logo._present ? MorvaneLogoMetrics.assetUrl(logo.shownPath) : ""
        fillMode: Image.PreserveAspectCrop
        smooth: true
        visible: false
        onStatusChanged: {
            // Later, not while the path that failed is being read.
            if (status === Image.Error)
                Qt.callLater.call(Qt, logo._failed)
            else if (status === Image.Ready)
                picture.requestPaint()
        }
    }
    Canvas {
        id: picture
        anchors.fill: parent
        visible: !logo.showsInsignia && image.status === Image.Ready
        readonly property url url: image.source
        onUrlChanged: if (String(url).length > 0) loadImage(url)
        onImageLoaded: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!isImageLoaded(url) || image.status !== Image.Ready)
                return
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, logo.radius, logo.radius)
            ctx.clip()
            const iw = image.sourceSize.width, ih = image.sourceSize.height
            const scale = Math.max(width / iw, height / ih)
            const sw = width / scale, sh = height / scale
            ctx.drawImage(url, (iw - sw) / 2, (ih - sh) / 2, sw, sh, 0, 0, width, height)
        }
    }

    Canvas {
        id: insignia
        objectName: "logoInsignia"
        anchors.fill: parent
        visible: logo.showsInsignia
        readonly property color onPrimary: Theme.colors.onPrimary
        onOnPrimaryChanged: requestPaint()
        Connections {
            target: logo
            function onPrimaryChanged() { insignia.requestPaint() }
            function onRadiusChanged() { insignia.requestPaint() }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = width, h = height
            const p = logo.primary
            ctx.beginPath()
            ctx.roundedRect(0, 0, w, h, logo.radius, logo.radius)
            ctx.clip()
            let g = ctx.createLinearGradient(0, 0, w, h)
            g.addColorStop(0, p)
            const t = Theme.colors.tertiary
            g.addColorStop(0.5, Qt.rgba(t.r, t.g, t.b, 240 / 255))
            g.addColorStop(1, Theme.colors.secondary)
            ctx.fillStyle = g
            ctx.fillRect(0, 0, w, h)
            g = ctx.createLinearGradient(0, 0, w, h)
            g.addColorStop(0, Qt.rgba(1, 1, 1, 90 / 255))
            g.addColorStop(0.45, Qt.rgba(1, 1, 1, 10 / 255))
            g.addColorStop(1, Qt.rgba(1, 1, 1, 0))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, w, h)
            function glyph(dy) {
                ctx.beginPath()
                const pts = [[0.22, 0.24], [0.78, 0.24], [0.78, 0.38], [0.575, 0.38],
                             [0.575, 0.76], [0.425, 0.76], [0.425, 0.38], [0.22, 0.38]]
                ctx.moveTo(pts[0][0] * w, pts[0][1] * h + dy)
                for (let i = 1; i < pts.length; ++i)
                    ctx.lineTo(pts[i][0] * w, pts[i][1] * h + dy)
                ctx.closePath()
            }
            ctx.save()
            ctx.shadowColor = Qt.rgba(0, 0, 0, 60 / 255)
            ctx.shadowBlur = 2 * 0.04 * w
            ctx.shadowOffsetY = 0.025 * h + 4 * h
            glyph(-4 * h)
            ctx.fillStyle = "black"
            ctx.fill()
            ctx.restore()
            glyph(0)
            ctx.fillStyle = insignia.onPrimary
            ctx.fill()
            ctx.beginPath()
            ctx.moveTo(0.5 * w, 0.31 * h - 0.08 * w)
            ctx.lineTo(0.56 * w, 0.31 * h)
            ctx.lineTo(0.5 * w, 0.31 * h + 0.08 * w)
            ctx.lineTo(0.44 * w, 0.31 * h)
            ctx.closePath()
            ctx.fillStyle = p
            ctx.fill()
        }
    }
}
