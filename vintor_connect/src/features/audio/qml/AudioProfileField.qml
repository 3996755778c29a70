import QtQuick
import Morvane.Ui
import Vintor.Audio

// Assigns an audio profile at one level of the cascade: `level` "global", "central" or "line",
// `ownerId` the central's or line's id, `centralId` the central a line inherits from (the
// account editor passes the one chosen in its form). Below the global level the first item
// inherits, naming the inherited profile and where it comes from. The choice is stored at once.
DropdownField {
    id: field
    objectName: "audioProfileField"
    property alias level: choice.level
    property alias ownerId: choice.ownerId
    property alias centralId: choice.centralId
    label: choice.label
    items: choice.items
    currentIndex: choice.currentIndex
    onActivated: index => choice.choose(index)

    AudioProfileChoice { id: choice; sources: AudioViews }
}
