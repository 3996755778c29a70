import QtQuick
import Vintor.Audio
import Vintor.AutoAnswer
import Vintor.Diagnostics
import Vintor.FeatureCodes
import Vintor.History
import Vintor.Lines
import Vintor.Settings
import Vintor.Shell
import Vintor.Tray

VintorConnectApp {
    linesRoot: Component { LinesScreen {} }
    settingsRoot: Component {
        SettingsScreen {
            id: settings
            greetingsScreen: Component { GreetingsScreen {} }
            audioProfilesScreen: Component { AudioProfilesScreen {} }
            featureCodesScreen: Component { FeatureCodesScreen { centralId: "" } }
            healthScreen: Component { HealthScreen {} }
            tray: TraySettings.available ? TraySettings : null
            healthSubtitle: health.subtitle
            clearHistory: context => clearHistoryDialog.ask(context)

            HealthSummaryModel { id: health; view: settings }
            ClearHistoryDialog { id: clearHistoryDialog }
        }
    }
}
