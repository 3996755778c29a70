pragma Singleton
import QtQuick
import Morvane.Ui

// How a screen opens a sub-screen: onto the stack it lives in, else where the framework shows
// it best (a pinned stack, or a side sheet); and how it closes itself.
QtObject {
    function open(context, component, properties) {
        const screen = component.createObject(null, properties || {})
        if (!screen) {
            console.warn("[Vintor Líneas] " + component.errorString())
            return null
        }
        const scope = MorvaneUi.nearestScope(context, "stack")
        if (scope)
            scope.inUse.pushScreen(screen, {})
        else
            MorvaneNav.open(context, screen)
        return screen
    }
    function close(context) {
        MorvaneNav.pop(context)
    }
}
