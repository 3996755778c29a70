import QtQuick
import Vintor.Accounts
import Vintor.Audio
import Vintor.AutoAnswer
import Vintor.Call
import Vintor.Centrals
import Vintor.Contacts
import Vintor.Diagnostics
import Vintor.Dialer
import Vintor.FeatureCodes
import Vintor.History
import Vintor.Lines
import Vintor.Settings
import Vintor.Shell
import Vintor.Shortcuts
import Vintor.Tray

// The composition of the views: the only place where one module's view is handed to another's.
VintorConnectApp {
    id: app

    // The editors with the audio, mute-default and answering-machine parts of the modules built
    // after theirs, and the lists that open them.
    property Component centralEditor: Component {
        CentralEditScreen {
            audioProfileField: Component { AudioProfileField {} }
            ringtoneField: Component { CascadeRingtoneField {} }
            codesScreen: Component { FeatureCodesScreen {} }
        }
    }
    // The answering machine's screens with the greeting player, the contact editor with its
    // ringtone, which the address book, the dialer and the history open.
    property Component playButton: Component { AudioPlayButton {} }
    property Component autoAnswerScreen: Component {
        AutoAnswerScreen { playButton: app.playButton }
    }
    property Component greetingsScreen: Component {
        GreetingsScreen { playButton: app.playButton }
    }
    property Component contactEditor: Component {
        ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
    }
    property Component accountEditor: Component {
        AccountEditScreen {
            audioProfileField: Component { AudioProfileField {} }
            ringtoneField: Component { CascadeRingtoneField {} }
            muteDefaultsField: Component { CallMuteDefaultsField {} }
            autoAnswerEntry: Component { AutoAnswerEntry { autoAnswerScreen: app.autoAnswerScreen } }
            centralEditor: app.centralEditor
        }
    }
    property Component centralsScreen: Component {
        CentralsScreen { centralEditor: app.centralEditor }
    }
    property Component accountsScreen: Component {
        AccountsSettingsScreen {
            accountEditor: app.accountEditor
            centralsScreen: app.centralsScreen
        }
    }

    linesRoot: Component {
        LinesScreen {
            accountEditor: app.accountEditor
            centralsScreen: app.centralsScreen
            autoAnswerScreen: app.autoAnswerScreen
            audioProfileDialog: Component { LineAudioProfileDialog {} }
        }
    }
    dialerRoot: Component { DialerScreen { contactEditor: app.contactEditor } }
    contactsRoot: Component { ContactsScreen { contactEditor: app.contactEditor } }
    historyRoot: Component {
        HistoryScreen {
            playButton: app.playButton
            callButton: Component { CallButton {} }
            contactEditor: app.contactEditor
        }
    }
    callsPanel: Component { CallsPanel {} }
    callsBar: Component { CallsBar {} }
    callsOverlay: Component { CallsOverlay {} }
    shortcuts: KeyboardShortcuts
    ringing: SipController.ringingCount > 0
    settingsRoot: Component {
        SettingsScreen {
            id: settings
            accountsScreen: app.accountsScreen
            centralsScreen: app.centralsScreen
            greetingsScreen: app.greetingsScreen
            audioProfilesScreen: Component { AudioProfilesScreen {} }
            featureCodesScreen: Component { FeatureCodesScreen { centralId: "" } }
            healthScreen: Component {
                HealthScreen {
                    accountsScreen: app.accountsScreen
                    audioProfilesScreen: Component { AudioProfilesScreen {} }
                }
            }
            tray: TraySettings.available ? TraySettings : null
            healthSubtitle: health.subtitle
            clearHistory: context => clearHistoryDialog.ask(context)

            HealthSummaryModel { id: health; view: settings; sources: DiagnosticsViews }
            ClearHistoryDialog { id: clearHistoryDialog }
        }
    }
}
