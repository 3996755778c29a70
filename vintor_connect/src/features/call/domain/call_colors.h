#pragma once

#include "sip_types.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The aggregate registration health of all lines.
enum class LinesHealth { none, registering, allFailed, partial, allRegistered };

/// A button's fixed colours.
struct CallButtonStyle
{
    QColor background;
    QColor foreground;
    friend bool operator==(const CallButtonStyle &, const CallButtonStyle &) = default;
};

/// The fixed colours of the buttons that mean answer (green) and hang up (red).
struct CallColors
{
    [[nodiscard]] static CallButtonStyle answerIconStyle();
    [[nodiscard]] static CallButtonStyle answerButtonStyle();
    [[nodiscard]] static CallButtonStyle hangupIconStyle();
};

/// Talk time as "mm:ss" under one hour, "h:mm:ss" from one hour on; "00:00" for none.
[[nodiscard]] QString formatDuration(std::optional<std::chrono::milliseconds> duration);

/// The colour of a registration status; none for unregistered.
[[nodiscard]] std::optional<QColor> registrationColor(RegistrationStatus status);

using RegistrationLookup = std::function<RegistrationState(const QString &lineId)>;

/// Over the lines whose registration is not unregistered: none when there is none, registering
/// while one registers, else all registered, partial or all failed.
[[nodiscard]] LinesHealth linesHealth(const QStringList &lineIds,
                                      const RegistrationLookup &registrationOf);

/// The same from the number of lines registering, registered and failed.
[[nodiscard]] LinesHealth linesHealthOfCounts(int registering, int registered, int failed);

/// The same over any list of configured lines (anything with `account().id()`).
template <typename Lines>
[[nodiscard]] LinesHealth linesHealthOf(const Lines &lines,
                                        const RegistrationLookup &registrationOf)
{
    QStringList ids;
    for (const auto &line : lines)
        ids << line.account().id();
    return linesHealth(ids, registrationOf);
}

/// The header's text for a health ("todas registradas", …); empty for none.
[[nodiscard]] QString linesHealthText(LinesHealth health);
/// The header's colour for a health; none (the default colour) for none.
[[nodiscard]] std::optional<QColor> linesHealthColor(LinesHealth health);

} // namespace vintor
