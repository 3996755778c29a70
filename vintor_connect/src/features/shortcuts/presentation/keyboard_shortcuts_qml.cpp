/*
 * Exposes the keyboard switches to QML and carries out the shell's key bindings. Reads and writes
 * pass through to the notifier, whose stateChanged is relayed so that QML bindings update. A key
 * goes through focusOf and actionFor to shellKeyAction, and handleShellKey then emits
 * sectionRequested or starts a call task without waiting for it. Both collaborators are held as
 * QPointers: with the notifier gone, switches read as defaults and setters do nothing; with the
 * controller gone, no key is bound.
 */
#include "features/shortcuts/presentation/keyboard_shortcuts_qml.h"

#include "core/detach.h"
#include "features/call/call.h"
#include "qml_face.h"

#include "vintor_namespace.h"

namespace vintor {

KeyboardShortcutsQml::KeyboardShortcutsQml(KeyboardShortcutsNotifier *shortcuts,
                                           SipController *controller, QObject *parent)
    : QObject(parent), _shortcuts(shortcuts), _controller(controller)
{
    QObject::connect(shortcuts, &KeyboardShortcutsNotifier::stateChanged, this,
                     &KeyboardShortcutsQml::stateChanged);
}

KeyboardShortcutsQml *KeyboardShortcutsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<KeyboardShortcutsQml>::forEngine(js);
}

KeyboardShortcutsConfig KeyboardShortcutsQml::_config() const
{
    return _shortcuts ? _shortcuts->state() : KeyboardShortcutsConfig();
}

void KeyboardShortcutsQml::setDialerDirectTyping(bool on)
{
    if (_shortcuts)
        _shortcuts->setDialerDirectTyping(on);
}

void KeyboardShortcutsQml::setAnswerWithEnter(bool on)
{
    if (_shortcuts)
        _shortcuts->setAnswerWithEnter(on);
}

void KeyboardShortcutsQml::setHangupWithEscape(bool on)
{
    if (_shortcuts)
        _shortcuts->setHangupWithEscape(on);
}

void KeyboardShortcutsQml::setToggleMuteWithShortcut(bool on)
{
    if (_shortcuts)
        _shortcuts->setToggleMuteWithShortcut(on);
}

void KeyboardShortcutsQml::setNavigationShortcuts(bool on)
{
    if (_shortcuts)
        _shortcuts->setNavigationShortcuts(on);
}

void KeyboardShortcutsQml::resetDefaults()
{
    if (_shortcuts)
        _shortcuts->resetDefaults();
}

ShellKeyAction KeyboardShortcutsQml::actionFor(int key, Qt::KeyboardModifiers modifiers,
                                               KeyFocus focus) const
{
    // Without a controller even the navigation keys stay unbound, though they need no call.
    if (!_controller)
        return {};
    return shellKeyAction(_config(), _controller->state(), key, modifiers, focus);
}

KeyFocus KeyboardShortcutsQml::focusOf(const QObject *focusItem)
{
    // TextField and TextArea derive from these two; a read-only one edits nothing and keeps
    // nothing.
    if (focusItem &&
        (focusItem->inherits("QQuickTextInput") || focusItem->inherits("QQuickTextEdit")) &&
        !focusItem->property("readOnly").toBool())
        return KeyFocus::textField;
    return KeyFocus::elsewhere;
}

bool KeyboardShortcutsQml::bindsKey(int key, int modifiers) const
{
    // Asks with the default focus, elsewhere, so Enter can count as bound here although
    // handleShellKey would leave it to a focused text field.
    return actionFor(key, Qt::KeyboardModifiers(modifiers)).kind != ShellKeyAction::none;
}

bool KeyboardShortcutsQml::handleShellKey(int key, int modifiers, QObject *focusItem)
{
    const ShellKeyAction action =
        actionFor(key, Qt::KeyboardModifiers(modifiers), focusOf(focusItem));
    // The controller logs its own failures; the keyboard shows none.
    auto quietly = [](QCoro::Task<Result<void>> task) -> QCoro::Task<void> {
        // The lambda captures nothing and takes the task by value, so the coroutine keeps all it
        // needs after handleShellKey has returned.
        auto result = co_await task;
        Q_UNUSED(result);
    };
    switch (action.kind) {
    case ShellKeyAction::none:
        return false;
    case ShellKeyAction::goToSection:
        Q_EMIT sectionRequested(action.section);
        return true;
    case ShellKeyAction::answer:
        detach(quietly(_controller->answer(action.callId)), QStringLiteral("Atender con Enter"));
        return true;
    case ShellKeyAction::hangup:
        detach(quietly(_controller->hangup(action.callId)), QStringLiteral("Colgar con Escape"));
        return true;
    case ShellKeyAction::toggleMute:
        // toggleMute takes the call itself, not its id, so the id is looked up again; the key
        // counts as taken even if nothing is found.
        if (const SipCall *call = _controller->state().calls().find(action.callId))
            detach(quietly(_controller->toggleMute(*call)), QStringLiteral("Silenciar con atajo"));
        return true;
    }
    // Reached only if kind holds a value outside the enum, since each case above returns.
    return false;
}

} // namespace vintor
