#pragma once

#include "features/shortcuts/domain/keyboard_shortcuts_config.h"
#include "storage/stored_setting.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// The keyboard switches, kept under `vintor_keyboard_shortcuts`. Starts with the defaults and
/// takes the stored value once read (a stored value that does not read leaves the defaults).
class KeyboardShortcutsNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "vintor_keyboard_shortcuts";

    explicit KeyboardShortcutsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const KeyboardShortcutsConfig &state() const { return _setting.value(); }
    [[nodiscard]] QCoro::Task<void> loaded() const { return _setting.load(); }

    // Each changes one switch and writes the whole group (not awaited).
    void setDialerDirectTyping(bool on);
    void setAnswerWithEnter(bool on);
    void setHangupWithEscape(bool on);
    void setToggleMuteWithShortcut(bool on);
    void setNavigationShortcuts(bool on);
    /// Every switch on again.
    void resetDefaults();

Q_SIGNALS:
    void stateChanged();

private:
    void _persist(KeyboardShortcutsConfig next);

    StoredSetting<KeyboardShortcutsConfig> _setting;
};

} // namespace vintor
