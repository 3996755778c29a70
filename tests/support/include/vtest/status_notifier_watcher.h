#pragma once

#include "vtest/test_process.h"

#include <QString>
#include <QStringList>

namespace vtest {

/// A StatusNotifierItem tray of a desktop such as KDE Plasma, on the test's session bus: the
/// program `vtest_status_notifier_watcher` owns org.kde.StatusNotifierWatcher, says a host is
/// there (IsStatusNotifierHostRegistered), takes the items' registrations and drops an item
/// once its owner leaves the bus, as the desktop's watcher does. Its host holds each item's
/// menu as a desktop's panel does: it reads the menu's layout once, when the item comes, then
/// follows the changes the menu announces, and sends its clicks to the ids of the entries it
/// holds. The test reads the items' other properties and calls them itself over D-Bus.
/// Stopped by its PID.
class StatusNotifierWatcher
{
public:
    explicit StatusNotifierWatcher(const QString &folder) : _folder(folder) {}
    /// Starts it and waits until it owns the watcher's name; false when it does not.
    bool start();
    void stop();
    [[nodiscard]] QString log() const { return fileText(_log()); }

    /// The items registered now, as the watcher lists them: the item's bus name followed by
    /// its object path.
    [[nodiscard]] QStringList items() const;
    /// The entries of `item`'s menu as the host holds them: "---" for a separator, else the
    /// label followed by " (deshabilitado)" for a disabled entry.
    [[nodiscard]] QStringList menu(const QString &item) const;
    /// Clicks the entry labelled `label` in `item`'s menu as the host holds it; false when
    /// the host holds no such entry or the item did not answer.
    bool clickMenuEntry(const QString &item, const QString &label) const;

private:
    [[nodiscard]] QString _log() const
    {
        return _folder + QStringLiteral("/status_notifier_watcher.log");
    }

    QString _folder;
    TestProcess _process;
};

} // namespace vtest
