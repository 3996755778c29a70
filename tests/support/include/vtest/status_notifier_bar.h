#pragma once

#include "vtest/test_process.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vtest {

/// Debian's waybar with its tray only, on a Wayland compositor (sway) and on the test's session
/// bus: a real StatusNotifierItem watcher and host, as a desktop's panel is. It owns
/// org.kde.StatusNotifierWatcher, shows the items that register and holds their menus through
/// libdbusmenu. What waybar receives of the menus (the layouts it reads, the menus' signals of a
/// new layout) is recorded with
/// dbus-monitor, so that a test sees the menu as waybar has it and clicks by waybar's ids.
/// Both stopped by their PIDs.
class StatusNotifierBar
{
public:
    /// One entry of a menu layout.
    struct Entry
    {
        int id = 0;
        QString label;
        bool enabled = true;
        bool separator = false;

        /// "---" for a separator, else the label with " (deshabilitado)" when disabled.
        [[nodiscard]] QString text() const;
    };
    /// A menu layout waybar read (com.canonical.dbusmenu.GetLayout's answer): the entries under
    /// its root.
    struct Layout
    {
        QList<Entry> entries;

        [[nodiscard]] QStringList texts() const;
    };

    explicit StatusNotifierBar(const QString &folder) : _folder(folder) {}
    /// Starts waybar on the compositor at `waylandSocket` (a full path), and the recording of
    /// what it receives; false when waybar does not own the watcher's name within 15 s.
    bool start(const QString &waylandSocket);
    void stop();
    [[nodiscard]] QString log() const;

    /// The items registered with waybar's watcher: bus name and object path.
    [[nodiscard]] QStringList items() const;
    /// The menu layouts waybar has read, in order.
    [[nodiscard]] QList<Layout> layoutsRead() const;
    /// The revisions the menus announced with LayoutUpdated, in order.
    [[nodiscard]] QList<uint> revisionsAnnounced() const;

private:
    [[nodiscard]] QString _path(const QString &name) const { return _folder + name; }

    QString _folder;
    TestProcess _bar;
    TestProcess _monitor;
};

} // namespace vtest
