import QtQuick
import Vintor.Accounts
import Vintor.Audio
import Vintor.Call
import Vintor.Centrals
import Vintor.FeatureCodes
import Vintor.Lines

// Every holder's singleton, read once.
Item {
    readonly property int lineCount: Accounts.lines.count
    readonly property int centralCount: Centrals.centrals.count
    readonly property string filter: Centrals.filter
    readonly property bool hasCallAccount: CallAccount.account !== undefined
    readonly property bool plain: CallAccount.plainPasswordStorage
    readonly property bool micOutgoing: CallMuteDefaults.of("l1").micOutgoing
    readonly property int calls: SipController.calls.count
    readonly property int audioProfiles: AudioSettings.profiles.count
    readonly property string lineProfile: AudioSettings.ofLine("l1").profile.name
    readonly property string ringtoneLabel: Ringtones.label(Ringtones.defaultRingtone)
    readonly property int jitter: CallAudio.jitterBufferMs
    readonly property bool keyTone: KeyTone.enabled
    readonly property string audioNotice: AudioNotice.text
    readonly property bool devicesLoaded: AudioDevices.loaded
    readonly property int featureCodeCount: FeatureCodes.codes.count

    function pickCentral(id) { Centrals.filter = id }
}
