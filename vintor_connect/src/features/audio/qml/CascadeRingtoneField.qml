import QtQuick
import Vintor.Audio

// The ringtone of one level of the cascade, as a `RingtoneField`: `level`, `ownerId` and
// `centralId` as for `AudioProfileField`. The first item inherits, naming the inherited
// ringtone; the preview plays the inherited one while the level has none. Stored at once.
RingtoneField {
    id: field
    objectName: "cascadeRingtoneField"
    property alias level: choice.level
    property alias ownerId: choice.ownerId
    property alias centralId: choice.centralId
    label: choice.label
    inheritLabel: choice.inheritLabel
    value: choice.value
    fallback: choice.fallback
    onChosen: value => choice.assign(value)

    RingtoneCascadeChoice { id: choice; sources: AudioViews }
}
