#include "date_time.h"

#include <QRegularExpression>

#include <ctime>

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

sys_seconds fromLocalFields(int year, int month, int day, int hour, int minute, int second)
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
