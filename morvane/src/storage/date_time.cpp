#include "date_time.h"

#include <QRegularExpression>

#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace morvane {

namespace {

using namespace std::chrono;

// std::chrono's time-zone database is not available with every standard library in use, so
// local conversions go through the C library, which honours TZ.
std::tm toLocalTm(sys_seconds seconds)
{
    const std::time_t t = std::time_t(seconds.time_since_epoch().count());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

/// The zone's offset from UTC at an instant, in seconds.
long offsetAt(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

sys_seconds viaMktime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return sys_seconds(seconds(std::mktime(&tm)));
}

sys_seconds fromLocalFields(int year, int month, int day, int hour, int minute, int second)
{
    // mktime looks the zone up again on every call (a file check when TZ is unset), which
    // made reading thousands of stored times slow; localtime_r keeps the rules it read. Away
    // from any change of the zone's offset the local fields name exactly one instant, found
    // from the offsets; near a change (skipped or repeated local times) and for fields out of
    // range mktime decides, as before.
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                             std::chrono::day(unsigned(day))};
    if (ymd.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
        second < 60) {
        const std::time_t asUtc =
            std::time_t((sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second))
                            .time_since_epoch()
                            .count());
        // No zone changes its offset twice within this window, so equal offsets at its ends
        // and in its middle mean one offset all through it.
        constexpr std::time_t window = 26 * 3600;
        // The last spans found without a change, per thread (localtime_r takes a lock that
        // threads reading many times at once would contend for; stored records hold times far
        // apart, such as a call's start and the record's own dates): an instant within a
        // window of a span's centre has a whole window without a change around it. The zone
        // they were found in is kept with them, so that a change of TZ is not missed.
        struct Span
        {
            std::time_t centre = 0;
            long offset = 0;
        };
        struct Spans
        {
            std::string zone;
            Span spans[4];
            int count = 0;
            int next = 0;
        };
        thread_local Spans known;
        const char *zoneText = std::getenv("TZ");
        const std::string_view zone = zoneText ? zoneText : "";
        if (known.zone != zone) {
            known.zone = std::string(zone);
            known.count = 0;
        }
        for (int i = 0; i < known.count; ++i) {
            const std::time_t t = asUtc - known.spans[i].offset;
            if (t >= known.spans[i].centre - window && t <= known.spans[i].centre + window)
                return sys_seconds(seconds(t));
        }
        const std::time_t guess = asUtc - offsetAt(asUtc);
        const long offset = offsetAt(asUtc - offsetAt(guess));
        const std::time_t t = asUtc - offset;
        if (offsetAt(t) == offset && offsetAt(t - window) == offset &&
            offsetAt(t + window) == offset) {
            if (offsetAt(t - 2 * window) == offset && offsetAt(t + 2 * window) == offset) {
                known.spans[known.next] = Span{t, offset};
                known.next = (known.next + 1) % 4;
                known.count = std::min(known.count + 1, 4);
            }
            return sys_seconds(seconds(t));
        }
    }
    return viaMktime(year, month, day, hour, minute, second);
}

/// The value of `count` ASCII digits at `at`, or -1.
int asciiNumber(QStringView text, qsizetype at, qsizetype count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

MorvaneDateTime MorvaneDateTime::now()
{
    return MorvaneDateTime(time_point_cast<microseconds>(system_clock::now()), false);
}

MorvaneDateTime MorvaneDateTime::local(int year, int month, int day, int hour, int minute,
                                       int second, int microsecond)
{
    return MorvaneDateTime(
        fromLocalFields(year, month, day, hour, minute, second) + microseconds(microsecond), false);
}

QString MorvaneDateTime::toIso8601String() const
{
    const sys_seconds whole = floor<seconds>(_instant);
    const auto fraction = duration_cast<microseconds>(_instant - whole).count();
    int year, month, day, hour, minute, second;
    if (_utc) {
        const sys_days days = floor<std::chrono::days>(whole);
        const year_month_day ymd{days};
        const hh_mm_ss<seconds> time{whole - days};
        year = int(ymd.year());
        month = int(unsigned(ymd.month()));
        day = int(unsigned(ymd.day()));
        hour = int(time.hours().count());
        minute = int(time.minutes().count());
        second = int(time.seconds().count());
    } else {
        const std::tm tm = toLocalTm(whole);
        year = tm.tm_year + 1900;
        month = tm.tm_mon + 1;
        day = tm.tm_mday;
        hour = tm.tm_hour;
        minute = tm.tm_min;
        second = tm.tm_sec;
    }
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(year, 4, 10, QLatin1Char('0'))
                       .arg(twoDigits(month), twoDigits(day), twoDigits(hour), twoDigits(minute),
                            twoDigits(second))
                       .arg(int(fraction / 1000), 3, 10, QLatin1Char('0'));
    if (fraction % 1000 != 0)
        text += QStringLiteral("%1").arg(int(fraction % 1000), 3, 10, QLatin1Char('0'));
    if (_utc)
        text += QLatin1Char('Z');
    return text;
}

std::optional<MorvaneDateTime> MorvaneDateTime::parse(QStringView text)
{
    // The form this library writes ("2026-03-01T09:15:02.123", local or with "Z") is read
    // without the pattern; every other text goes through it.
    if (text.size() >= 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
        text[13] == u':' && text[16] == u':') {
        const int year = asciiNumber(text, 0, 4), month = asciiNumber(text, 5, 2),
                  day = asciiNumber(text, 8, 2), hour = asciiNumber(text, 11, 2),
                  minute = asciiNumber(text, 14, 2), second = asciiNumber(text, 17, 2);
        qsizetype at = 19;
        int micro = 0;
        bool plain = year >= 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0;
        if (plain && at < text.size() && (text[at] == u'.' || text[at] == u',')) {
            const qsizetype first = ++at;
            int scale = 100000;
            while (at < text.size() && asciiNumber(text, at, 1) >= 0) {
                micro += asciiNumber(text, at, 1) * scale;
                scale /= 10;
                ++at;
            }
            plain = at > first;
        }
        const bool utc = plain && at + 1 == text.size() && (text[at] == u'Z' || text[at] == u'z');
        if (plain && (at == text.size() || utc)) {
            if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 ||
                second > 59)
                return std::nullopt;
            if (!utc)
                return local(year, month, day, hour, minute, second, micro);
            const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                     std::chrono::day(unsigned(day))};
            if (!ymd.ok())
                return std::nullopt;
            return MorvaneDateTime(sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) +
                                       microseconds(micro),
                                   true);
        }
    }
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const int year = number(1), month = number(2), day = number(3);
    const int hour = number(4), minute = number(5), second = number(6);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    QString digits = match.captured(7);
    digits = digits.left(6).leftJustified(6, QLatin1Char('0'));
    const int micro = digits.toInt();
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return local(year, month, day, hour, minute, second, micro);
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                             std::chrono::day(unsigned(day))};
    if (!ymd.ok())
        return std::nullopt;
    Instant instant =
        sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micro);
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const int sign = zone.front() == QLatin1Char('-') ? -1 : 1;
        const QString rest = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int offsetMinutes =
            rest.left(2).toInt() * 60 + (rest.size() > 2 ? rest.mid(2).toInt() : 0);
        instant -= minutes(sign * offsetMinutes);
    }
    return MorvaneDateTime(instant, true);
}

} // namespace morvane
