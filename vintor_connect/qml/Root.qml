import QtQuick
import Vintor.Audio
import Vintor.AutoAnswer
import Vintor.Diagnostics
import Vintor.FeatureCodes
import Vintor.Lines
import Vintor.Settings
import Vintor.Shell

VintorConnectApp {
    linesRoot: Component { LinesScreen {} }
    settingsRoot: Component {
        SettingsScreen {
            greetingsScreen: Component { GreetingsScreen {} }
            audioProfilesScreen: Component { AudioProfilesScreen {} }
            featureCodesScreen: Component { FeatureCodesScreen { centralId: "" } }
            healthScreen: Component { HealthScreen {} }
        }
    }
}
