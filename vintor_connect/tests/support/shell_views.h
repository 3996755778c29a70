#pragma once

// What the program's root view hands the shell besides the lines' and the settings' screens:
// the dialer's, the address book's and the history's screens (with the contact editor, the
// message player and the call button they show), the calls views, the keyboard shortcuts and
// whether a call rings. For tests and benchmarks that show the shell (or the
// application's view around it) in a document of their own: the imports go with the document's,
// the properties inside the `MainNavigationShell` or `VintorConnectApp`.

#include <QByteArray>

namespace vintor::shell_views {

inline constexpr char imports[] = R"(
import Vintor.Audio
import Vintor.Call
import Vintor.Contacts
import Vintor.Dialer
import Vintor.History
import Vintor.Shortcuts
)";

inline constexpr char properties[] = R"(
    dialerRoot: Component {
        DialerScreen {
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        }
    }
    contactsRoot: Component {
        ContactsScreen {
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        }
    }
    historyRoot: Component {
        HistoryScreen {
            playButton: Component { AudioPlayButton {} }
            callButton: Component { CallButton {} }
            contactEditor: Component {
                ContactEditScreen { ringtoneField: Component { RingtoneField {} } }
            }
        }
    }
    callsPanel: Component { CallsPanel {} }
    callsBar: Component { CallsBar {} }
    callsOverlay: Component { CallsOverlay {} }
    shortcuts: KeyboardShortcuts
    ringing: SipController.ringingCount > 0
)";

/// A document of the shell with these views, and the toasts' host over it.
inline QByteArray shellWithToasts()
{
    return QByteArray(R"(
import QtQuick
import Morvane.Ui
import Vintor.Shell
)") + imports +
           R"(
Item {
    MainNavigationShell {
        anchors.fill: parent
)" + properties +
           R"(
    }
    MorvaneToastHost { anchors.fill: parent }
}
)";
}

} // namespace vintor::shell_views
