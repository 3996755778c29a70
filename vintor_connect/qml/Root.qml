import QtQuick
import Vintor.Shell

VintorConnectApp {}
