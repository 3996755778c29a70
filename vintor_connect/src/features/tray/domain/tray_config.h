#pragma once

#include "sip_types.h"

#include <QList>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// One entry of the tray's context menu.
struct TrayMenuItem
{
    TrayMenuItem() = default;
    TrayMenuItem(QString itemId, QString itemLabel, bool isEnabled = true, bool isSeparator = false)
        : id(std::move(itemId)), label(std::move(itemLabel)), enabled(isEnabled),
          separator(isSeparator)
    {
    }

    /// What a click on the item reports; empty for a separator.
    QString id;
    /// The text; empty for a separator.
    QString label;
    bool enabled = true;
    bool separator = false;

    [[nodiscard]] static TrayMenuItem separatorLine() { return {{}, {}, true, true}; }
    /// "---" for a separator, else "id: label", with " (deshabilitado)" when disabled.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

/// The desired look of the tray: the icon's image, its tooltip and its context menu.
struct TrayConfig
{
    QString iconAsset;
    /// Kept for the platforms that tint template images; always true.
    bool isTemplate = true;
    QString tooltip;
    QList<TrayMenuItem> items;

    friend bool operator==(const TrayConfig &, const TrayConfig &) = default;
};

/// A click on the tray icon.
enum class TrayClick { left, right, doubleClick };

/// A configured line as the tray shows it.
struct TrayLine
{
    QString id;
    QString title;
    bool registered = false;
};

/// "Sin líneas", or "R de N línea registrada" / "R de N líneas registradas".
[[nodiscard]] QString trayStatusText(int registered, int total);

/// The remote display name, else the remote URI's user part, as shown (`morvane::displayText`).
[[nodiscard]] QString trayCaller(const SipCall &call);

/// The tray's look for these lines (in order) and ringing calls (in the order given).
[[nodiscard]] TrayConfig trayConfig(const QList<TrayLine> &lines, const QList<SipCall> &ringing);

} // namespace vintor
