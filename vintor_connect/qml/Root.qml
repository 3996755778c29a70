import QtQuick
import Vintor.Lines
import Vintor.Shell

VintorConnectApp {
    linesRoot: Component { LinesScreen {} }
}
