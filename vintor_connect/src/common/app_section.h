#pragma once

#include <QString>

#include <array>

#include "vintor_namespace.h"

namespace vintor {

/// The top-level sections, in the order of the drawer and the footer bar (the index the
/// framework's navigation calls back with).
enum class AppSection { lines, dialer, contacts, history, settings };

inline constexpr std::array<AppSection, 5> allAppSections{AppSection::lines, AppSection::dialer,
                                                          AppSection::contacts, AppSection::history,
                                                          AppSection::settings};

/// "lines", "dialer", "contacts", "history", "settings".
[[nodiscard]] inline QString sectionId(AppSection section)
{
    switch (section) {
    case AppSection::lines:
        return QStringLiteral("lines");
    case AppSection::dialer:
        return QStringLiteral("dialer");
    case AppSection::contacts:
        return QStringLiteral("contacts");
    case AppSection::history:
        return QStringLiteral("history");
    case AppSection::settings:
        return QStringLiteral("settings");
    }
    return {};
}

/// "Líneas", "Teclado", "Agenda", "Llamadas", "Ajustes".
[[nodiscard]] inline QString sectionLabel(AppSection section)
{
    switch (section) {
    case AppSection::lines:
        return QStringLiteral("Líneas");
    case AppSection::dialer:
        return QStringLiteral("Teclado");
    case AppSection::contacts:
        return QStringLiteral("Agenda");
    case AppSection::history:
        return QStringLiteral("Llamadas");
    case AppSection::settings:
        return QStringLiteral("Ajustes");
    }
    return {};
}

} // namespace vintor
