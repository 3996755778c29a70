import QtQuick
import Vintor.Lines
import Vintor.Settings
import Vintor.Shell

VintorConnectApp {
    linesRoot: Component { LinesScreen {} }
    settingsRoot: Component { SettingsScreen {} }
}
