/*
 * Holds the current keyboard switches in a StoredSetting and turns each setter into a replacement
 * of the whole value. A setter copies the present state with one field changed and passes it to
 * _persist, which starts the change and detaches the task, so callers do not wait for the write.
 * The setting's changed hook raises stateChanged, so no setter emits it.
 */
#include "features/shortcuts/data/keyboard_shortcuts_notifier.h"

#include "core/detach.h"
#include "features/diagnostics/diagnostics.h"

#include "vintor_namespace.h"

namespace vintor {

KeyboardShortcutsNotifier::KeyboardShortcutsNotifier(QObject *parent)
    : QObject(parent),
      _setting(
          {.key = QString::fromLatin1(storageKey),
           .decode =
               [](const MorvaneJson &stored) { return KeyboardShortcutsConfig::fromJson(stored); },
           .encode = [](const KeyboardShortcutsConfig &c) { return c.toJson(); },
           .merge = StoredSetting<KeyboardShortcutsConfig>::takeStored(),
           .entries = SettingEntries::whole(),
           .store = SettingStore::jsonText(),
           .unreadableText = QStringLiteral("No se pudieron leer los atajos de teclado"),
           .unwrittenText = QStringLiteral("No se pudieron guardar los atajos de teclado"),
           .category = &lcKeyboard,
           .changed = [this] { Q_EMIT stateChanged(); },
           .loaded = {},
           .initial = {}})
{
    // Reading starts here, so a caller that needs the stored value rather than the defaults must
    // await loaded() first.
    _setting.startLoading();
}

void KeyboardShortcutsNotifier::_persist(KeyboardShortcutsConfig next)
{
    // All five switches share one storage key, so a change touches the whole value.
    detach(_setting.change(std::move(next), SettingTouch::all()),
           QStringLiteral("Guardar los atajos de teclado"));
}

void KeyboardShortcutsNotifier::setDialerDirectTyping(bool on)
{
    _persist(state().copyWith({.dialerDirectTyping = on}));
}

void KeyboardShortcutsNotifier::setAnswerWithEnter(bool on)
{
    _persist(state().copyWith({.answerWithEnter = on}));
}

void KeyboardShortcutsNotifier::setHangupWithEscape(bool on)
{
    _persist(state().copyWith({.hangupWithEscape = on}));
}

void KeyboardShortcutsNotifier::setToggleMuteWithShortcut(bool on)
{
    _persist(state().copyWith({.toggleMuteWithShortcut = on}));
}

void KeyboardShortcutsNotifier::setNavigationShortcuts(bool on)
{
    _persist(state().copyWith({.navigationShortcuts = on}));
}

void KeyboardShortcutsNotifier::resetDefaults()
{
    _persist(KeyboardShortcutsConfig());
}

} // namespace vintor
