#pragma once

namespace vengine {
class PluginRegistrar;
}

namespace vplugins {

/// Registers "NotificationsPlugin": the desktop's notifications on the channel
/// "vintor/notifications". On Linux they go to the freedesktop notification server
/// (org.freedesktop.Notifications on the session bus).
///
/// - "initialize" {appName?: string} -> bool: sets the application name the server shows
///   (default: the application's name) and answers whether a notification server is reachable
///   now. Nothing else needs preparing: a server shows notifications whether or not the program
///   is in front, so presentation options have no counterpart here.
/// - "requestPermission" -> bool: Linux has no permission to ask for; true when a notification
///   server is reachable (running or activatable), false otherwise.
/// - "checkPermission" -> string: the system's notification status, one of "enabled",
///   "silenced", "blocked", "noService", "unknown". Linux answers "enabled" when a server is
///   reachable, "noService" when none is, "unknown" when the bus could not be asked.
/// - "show" {id: int, title: string, body: string, channelId?: string or null,
///   playSound?: bool (default true)} -> null once the server took the notification. `id` is
///   the caller's number (it must fit a signed 32-bit integer); showing an id again replaces
///   that notification while it is still on screen. A channel only groups notifications for
///   the caller: freedesktop servers have no channels, so `channelId` changes nothing shown;
///   `playSound` false asks the server for silence. `body` is plain text: for a server that
///   renders markup in bodies (capability "body-markup") it is sent escaped.
/// - "cancel" {id: int} -> null: withdraws that notification; an id not shown (or already
///   closed) is fine.
/// - "cancelAll" -> null: withdraws every notification this program showed.
/// - "openSettings" -> bool: the desktop offers no standard link to its notification settings,
///   so this answers false and the caller tells the user to open them by hand.
///
/// Errors (code, message): "bad_args" for missing or mistyped arguments; "no_service" when no
/// notification server is reachable; "notification_error" with the server's or bus's message
/// for any other failure. Unknown methods get the not-implemented answer. Calls run one after
/// another in the order they arrive.
void registerNotificationsPlugin(vengine::PluginRegistrar *registrar);

} // namespace vplugins
