/*
 * Turns call and registration facts into what the user sees: button colours, talk-time text, and
 * the colour and Spanish wording for the lines' registration. The aggregate is worked out in
 * steps: linesHealth tallies the status of each line, linesHealthOfCounts reduces the tallies to
 * one LinesHealth, and linesHealthText and linesHealthColor translate that value. A caller that
 * already has the counts can start at the second step. Nothing here keeps state between calls.
 */
#include "features/call/domain/call_colors.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Written as 0xAARRGGBB, so they are read with fromRgba, which keeps the alpha byte. One line's
// status and the aggregate share these values and so show the same shades; orange serves only the
// partial health.
constexpr QRgb green = 0xFF43A047;
constexpr QRgb orange = 0xFFFFB74D;
constexpr QRgb red = 0xFFE57373;
constexpr QRgb yellow = 0xFFFDD835;

// Pads to at least two digits, 5 becoming "05"; a longer number is not cut.
QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

CallButtonStyle CallColors::answerIconStyle()
{
    return {QColor::fromRgba(0xFFC8E6C9), QColor::fromRgba(0xFF1B5E20)};
}

CallButtonStyle CallColors::answerButtonStyle()
{
    return {QColor::fromRgba(0xFFC8E6C9), QColor::fromRgba(0xFF1B5E20)};
}

CallButtonStyle CallColors::hangupIconStyle()
{
    return {QColor::fromRgba(0xFFFFCDD2), QColor::fromRgba(0xFFB71C1C)};
}

QString formatDuration(std::optional<std::chrono::milliseconds> duration)
{
    if (!duration)
        return QStringLiteral("00:00");
    // A negative span (a clock set back) reads as no time rather than a minus sign.
    const qint64 total = std::max<qint64>(0, duration->count() / 1000);
    // Whole seconds are split by integer division: 3725000 ms gives 3725 s, so 1 hour, 62 % 60 = 2
    // minutes and 5 seconds, shown as "1:02:05".
    const qint64 hours = total / 3600;
    const QString minutesSeconds =
        twoDigits(total / 60 % 60) + QLatin1Char(':') + twoDigits(total % 60);
    if (hours == 0)
        return minutesSeconds;
    return QString::number(hours) + QLatin1Char(':') + minutesSeconds;
}

std::optional<QColor> registrationColor(RegistrationStatus status)
{
    // There is no default label, so a compiler can warn when a new status is left without a
    // colour.
    switch (status) {
    case RegistrationStatus::registering:
        return QColor::fromRgba(yellow);
    case RegistrationStatus::registered:
        return QColor::fromRgba(green);
    case RegistrationStatus::failed:
        return QColor::fromRgba(red);
    case RegistrationStatus::unregistered:
        break;
    }
    return std::nullopt;
}

LinesHealth linesHealth(const QStringList &lineIds, const RegistrationLookup &registrationOf)
{
    int registering = 0;
    int registered = 0;
    int failed = 0;
    // An id listed twice is tallied twice, which leaves the result as it was: the tallies are only
    // compared with zero and with their own sum.
    for (const QString &id : lineIds) {
        switch (registrationOf(id).status()) {
        case RegistrationStatus::registering:
            ++registering;
            break;
        case RegistrationStatus::registered:
            ++registered;
            break;
        case RegistrationStatus::failed:
            ++failed;
            break;
        case RegistrationStatus::unregistered:
            break;
        }
    }
    return linesHealthOfCounts(registering, registered, failed);
}

LinesHealth linesHealthOfCounts(int registering, int registered, int failed)
{
    const int counted = registering + registered + failed;
    if (counted == 0)
        return LinesHealth::none;
    // The order of the tests matters: one line still registering outweighs any failure, so counts
    // 1, 0, 2 give registering. With 0, 3, 1 the sum is 4, registered is 3, and the result is
    // partial.
    if (registering > 0)
        return LinesHealth::registering;
    if (registered == counted)
        return LinesHealth::allRegistered;
    if (registered > 0)
        return LinesHealth::partial;
    // Nothing is registering or registered here and the sum is not zero, so every counted line
    // failed.
    return LinesHealth::allFailed;
}

QString linesHealthText(LinesHealth health)
{
    switch (health) {
    case LinesHealth::allRegistered:
        return QStringLiteral("todas registradas");
    case LinesHealth::partial:
        return QStringLiteral("algunas con error");
    case LinesHealth::allFailed:
        return QStringLiteral("fallaron todas");
    case LinesHealth::registering:
        return QStringLiteral("registrando");
    case LinesHealth::none:
        break;
    }
    return {};
}

std::optional<QColor> linesHealthColor(LinesHealth health)
{
    switch (health) {
    case LinesHealth::allRegistered:
        return QColor::fromRgba(green);
    case LinesHealth::partial:
        return QColor::fromRgba(orange);
    case LinesHealth::allFailed:
        return QColor::fromRgba(red);
    case LinesHealth::registering:
        return QColor::fromRgba(yellow);
    case LinesHealth::none:
        break;
    }
    return std::nullopt;
}

} // namespace vintor
