#pragma once

#include "vtest/test_process.h"

#include <QString>
#include <QStringList>

namespace vtest {

/// A StatusNotifierItem tray of a desktop such as KDE Plasma, on the test's session bus: the
/// program `vtest_status_notifier_watcher` owns org.kde.StatusNotifierWatcher, says a host is
/// there (IsStatusNotifierHostRegistered), takes the items' registrations and drops an item
/// once its owner leaves the bus, as the desktop's watcher does. The test reads and drives the
/// items itself over D-Bus, as the host would. Stopped by its PID.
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

private:
    [[nodiscard]] QString _log() const
    {
        return _folder + QStringLiteral("/status_notifier_watcher.log");
    }

    QString _folder;
    TestProcess _process;
};

} // namespace vtest
