#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <optional>

namespace morvane {

/// A point in time with microsecond precision that is either a local or a UTC time, as record
/// time stamps are: written as ISO-8601 text, local times without a zone designator
/// ("2026-03-01T09:15:02.123456"), UTC times ending in "Z".
class MorvaneDateTime
{
public:
    using Instant = std::chrono::sys_time<std::chrono::microseconds>;

    MorvaneDateTime() = default;
    explicit MorvaneDateTime(Instant instant, bool utc = false) : _instant(instant), _utc(utc) {}

    /// The current local time.
    static MorvaneDateTime now();
    /// A local time from its calendar fields in the process's time zone.
    static MorvaneDateTime local(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0, int microsecond = 0);
    /// Reads "YYYY-MM-DD", optionally followed by "T" or a space, "HH:MM", ":SS", a fraction
    /// and "Z" or an offset "+HH:MM"/"+HHMM"/"+HH". Without a zone it is a local time; with
    /// one, the UTC time it names. Nothing for any other text.
    static std::optional<MorvaneDateTime> parse(QStringView text);

    [[nodiscard]] Instant instant() const { return _instant; }
    [[nodiscard]] bool isUtc() const { return _utc; }
    [[nodiscard]] MorvaneDateTime toUtc() const { return MorvaneDateTime(_instant, true); }
    [[nodiscard]] MorvaneDateTime toLocal() const { return MorvaneDateTime(_instant, false); }

    /// Seconds with milliseconds always, microseconds only when not zero.
    [[nodiscard]] QString toIso8601String() const;

    /// Same instant and same kind (local or UTC).
    friend bool operator==(const MorvaneDateTime &, const MorvaneDateTime &) = default;
    /// Orders by instant alone.
    friend std::strong_ordering operator<=>(const MorvaneDateTime &a, const MorvaneDateTime &b)
    {
        return a._instant <=> b._instant;
    }

private:
    Instant _instant{};
    bool _utc = false;
};

} // namespace morvane
