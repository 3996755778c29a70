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
// Each view made of several modules' is a component of this file, which makes its parts by
// their type's name (a component reads no id outside it).
VintorConnectApp {
    // The editors with the audio, mute-default and answering-machine parts of the modules built
    // after theirs, and the lists that open them.
    component ComposedCentralEditor: CentralEditScreen {
        audioProfileField: Component { AudioProfileField {} }
        ringtoneField: Component { CascadeRingtoneField {} }
        codesScreen: Component { FeatureCodesScreen {} }
    }
    // The answering machine's screens with the greeting player, the contact editor with its
    // ringtone, which the address book, the dialer and the history open.
    component ComposedAutoAnswerScreen: AutoAnswerScreen {
        playButton: Component { AudioPlayButton {} }
    }
    component ComposedGreetingsScreen: GreetingsScreen {
        playButton: Component { AudioPlayButton {} }
    }
    component ComposedContactEditor: ContactEditScreen {
        ringtoneField: Component { RingtoneField {} }
    }
    component ComposedAccountEditor: AccountEditScreen {
        audioProfileField: Component { AudioProfileField {} }
        ringtoneField: Component { CascadeRingtoneField {} }
        muteDefaultsField: Component { CallMuteDefaultsField {} }
        autoAnswerEntry: Component {
            AutoAnswerEntry { autoAnswerScreen: Component { ComposedAutoAnswerScreen {} } }
        }
        centralEditor: Component { ComposedCentralEditor {} }
    }
    component ComposedCentralsScreen: CentralsScreen {
        centralEditor: Component { ComposedCentralEditor {} }
    }
    component ComposedAccountsScreen: AccountsSettingsScreen {
        accountEditor: Component { ComposedAccountEditor {} }
        centralsScreen: Component { ComposedCentralsScreen {} }
    }

    linesRoot: Component {
        LinesScreen {
            accountEditor: Component { ComposedAccountEditor {} }
            centralsScreen: Component { ComposedCentralsScreen {} }
            autoAnswerScreen: Component { ComposedAutoAnswerScreen {} }
            audioProfileDialog: Component { LineAudioProfileDialog {} }
        }
    }
    dialerRoot: Component {
        DialerScreen { contactEditor: Component { ComposedContactEditor {} } }
    }
    contactsRoot: Component {
        ContactsScreen { contactEditor: Component { ComposedContactEditor {} } }
    }
    historyRoot: Component {
        HistoryScreen {
            playButton: Component { AudioPlayButton {} }
            callButton: Component { CallButton {} }
            contactEditor: Component { ComposedContactEditor {} }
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
            accountsScreen: Component { ComposedAccountsScreen {} }
            centralsScreen: Component { ComposedCentralsScreen {} }
            greetingsScreen: Component { ComposedGreetingsScreen {} }
            audioProfilesScreen: Component { AudioProfilesScreen {} }
            featureCodesScreen: Component { FeatureCodesScreen { centralId: "" } }
            healthScreen: Component {
                HealthScreen {
                    accountsScreen: Component { ComposedAccountsScreen {} }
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
