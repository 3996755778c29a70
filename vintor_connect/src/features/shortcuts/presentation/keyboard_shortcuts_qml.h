#pragma once

#include "features/shortcuts/data/keyboard_shortcuts_notifier.h"
#include "features/shortcuts/domain/shell_key_bindings.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "vintor_namespace.h"

namespace vintor {

class SipController;

/// The keyboard switches as views see them, and the shell's key bindings: the shell root
/// hands every key that nothing inside took to `handleShellKey`.
class KeyboardShortcutsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyboardShortcuts)
    QML_SINGLETON
    Q_PROPERTY(bool dialerDirectTyping READ dialerDirectTyping WRITE setDialerDirectTyping NOTIFY
                   stateChanged)
    Q_PROPERTY(
        bool answerWithEnter READ answerWithEnter WRITE setAnswerWithEnter NOTIFY stateChanged)
    Q_PROPERTY(
        bool hangupWithEscape READ hangupWithEscape WRITE setHangupWithEscape NOTIFY stateChanged)
    Q_PROPERTY(bool toggleMuteWithShortcut READ toggleMuteWithShortcut WRITE
                   setToggleMuteWithShortcut NOTIFY stateChanged)
    Q_PROPERTY(bool navigationShortcuts READ navigationShortcuts WRITE setNavigationShortcuts NOTIFY
                   stateChanged)
public:
    KeyboardShortcutsQml(KeyboardShortcutsNotifier *shortcuts, SipController *controller,
                         QObject *parent = nullptr);

    static KeyboardShortcutsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] bool dialerDirectTyping() const { return _config().dialerDirectTyping; }
    [[nodiscard]] bool answerWithEnter() const { return _config().answerWithEnter; }
    [[nodiscard]] bool hangupWithEscape() const { return _config().hangupWithEscape; }
    [[nodiscard]] bool toggleMuteWithShortcut() const { return _config().toggleMuteWithShortcut; }
    [[nodiscard]] bool navigationShortcuts() const { return _config().navigationShortcuts; }
    void setDialerDirectTyping(bool on);
    void setAnswerWithEnter(bool on);
    void setHangupWithEscape(bool on);
    void setToggleMuteWithShortcut(bool on);
    void setNavigationShortcuts(bool on);
    Q_INVOKABLE void resetDefaults();

    /// Whether a binding takes the key now.
    Q_INVOKABLE bool bindsKey(int key, int modifiers) const;
    /// Runs the binding for the key, if any (a section request is signalled; call actions go
    /// to the controller, their failures only to the diagnostic log); true when one took it.
    /// With `focusItem` (the window's focused item) a text field there keeps its Enter, Space
    /// and Escape; a view whose field hands those on calls it without.
    Q_INVOKABLE bool handleShellKey(int key, int modifiers, QObject *focusItem = nullptr);

    [[nodiscard]] ShellKeyAction actionFor(int key, Qt::KeyboardModifiers modifiers,
                                           KeyFocus focus = KeyFocus::elsewhere) const;

    /// `textField` for an item that edits text with the keys (Qt Quick's text input and text
    /// edit, and the controls built on them), else `elsewhere`.
    [[nodiscard]] static KeyFocus focusOf(const QObject *focusItem);

Q_SIGNALS:
    void stateChanged();
    /// A navigation shortcut asked for the section at `index` (0 lines … 4 settings).
    void sectionRequested(int index);

private:
    [[nodiscard]] KeyboardShortcutsConfig _config() const;

    QPointer<KeyboardShortcutsNotifier> _shortcuts;
    QPointer<SipController> _controller;
};

} // namespace vintor
