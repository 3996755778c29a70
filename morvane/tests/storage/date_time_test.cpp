/*
 * Checks how date-times are written as ISO 8601 text, read back, and mapped to instants. Most
 * tests compare text, passing it through parse() and toIso8601String(); the time zone test
 * compares instants with those of the C library's mktime instead. The zone is process-wide state,
 * so that test changes it only through a scoped helper that puts the previous value back.
 */
#include "storage/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace morvane;

namespace {

// The fraction has three digits when the microseconds are a whole number of milliseconds and six
// otherwise: 123000 gives .123, 0 gives .000 and 7 gives .000007. Only the UTC value ends in Z.
TEST(MorvaneDateTime, ToIso8601String_LocalAndUtc_KeepsMicrosecondsWhenPresent)
{
    struct Case
    {
        MorvaneDateTime value;
        const char *text;
    };
    using namespace std::chrono;
    const MorvaneDateTime::Instant instant =
        sys_days(2026y / March / 1) + 9h + 15min + 2s + 123456us;
    const Case cases[] = {
        {MorvaneDateTime::local(2026, 3, 1, 9, 15, 2, 123456), "2026-03-01T09:15:02.123456"},
        {MorvaneDateTime::local(2026, 3, 1, 9, 15, 2, 123000), "2026-03-01T09:15:02.123"},
        {MorvaneDateTime::local(2026, 3, 1, 9, 15, 2), "2026-03-01T09:15:02.000"},
        {MorvaneDateTime::local(2026, 3, 1, 9, 15, 2, 7), "2026-03-01T09:15:02.000007"},
        {MorvaneDateTime(instant, true), "2026-03-01T09:15:02.123456Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.toIso8601String().toStdString(), c.text);
}

TEST(MorvaneDateTime, Parse_WrittenForms_RoundTripAndHonourZones)
{
    // GIVEN texts as written, with a zone offset, and invalid ones (zone UTC in tests)
    for (const char *text :
         {"2026-03-01T09:15:02.123456", "2026-03-01T09:15:02.123", "2026-03-01T09:15:02.123456Z"}) {
        const auto parsed = MorvaneDateTime::parse(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->toIso8601String().toStdString(), text);
    }
    // The offset is applied and then forgotten: 10:15:02 at +01:00 becomes 09:15:02 marked as UTC.
    const auto offset = MorvaneDateTime::parse(u"2026-03-01T10:15:02+01:00");
    ASSERT_TRUE(offset);
    EXPECT_TRUE(offset->isUtc());
    EXPECT_EQ(offset->toIso8601String(), QStringLiteral("2026-03-01T09:15:02.000Z"));
    // A space may stand for the T and the seconds may be absent. Without a zone the value stays
    // local, so no Z is written.
    EXPECT_EQ(MorvaneDateTime::parse(u"2026-03-01 09:15").value().toIso8601String(),
              QStringLiteral("2026-03-01T09:15:00.000"));
    EXPECT_FALSE(MorvaneDateTime::parse(u"yesterday"));
    // Month 13 is refused rather than carried over into January of the next year.
    EXPECT_FALSE(MorvaneDateTime::parse(u"2026-13-01T00:00:00"));
    // AND ordering follows the instant
    EXPECT_LT(*MorvaneDateTime::parse(u"2026-03-01T09:15:02.000001"),
              *MorvaneDateTime::parse(u"2026-03-01T09:15:02.000002"));
}

/// Runs the test body in another time zone and restores the one before.
class OtherZone
{
public:
    explicit OtherZone(const char *zone)
    {
        // The value is copied into a string because the setenv call below may invalidate the
        // pointer getenv returned.
        if (const char *before = std::getenv("TZ"))
            _before = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was absent must be removed again, since an empty TZ is not the same as none.
    // The tzset call makes the C library take up the restored zone.
    ~OtherZone()
    {
        if (_before)
            ::setenv("TZ", _before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> _before;
};

TEST(MorvaneDateTime, Local_AroundOffsetChanges_NamesTheInstantTheCLibraryGives)
{
    // GIVEN zones with summer time (one with a half-hour change) and one without, and every
    // quarter hour of the days their offset changes, skipped and repeated local times included
    struct Case
    {
        const char *zone;
        int year, month, day;
    };
    const Case cases[] = {
        {"Europe/Madrid", 2026, 3, 29},
        {"Europe/Madrid", 2026, 10, 25},
        {"Australia/Lord_Howe", 2026, 4, 5},
        {"Australia/Lord_Howe", 2026, 10, 4},
        {"America/Argentina/Buenos_Aires", 2026, 6, 2},
    };
    for (const Case &c : cases) {
        const OtherZone zone(c.zone);
        // Covers the day before to the day after. The dates in the table are far enough from the
        // month's ends for this range to stay inside the month.
        for (int day = c.day - 1; day <= c.day + 1; ++day) {
            for (int minute = 0; minute < 24 * 60; minute += 15) {
                std::tm tm{};
                // The tm structure counts years from 1900 and months from 0, so March 2026 is
                // stored as 126 and 2.
                tm.tm_year = c.year - 1900;
                tm.tm_mon = c.month - 1;
                tm.tm_mday = day;
                tm.tm_hour = minute / 60;
                tm.tm_min = minute % 60;
                tm.tm_sec = 7;
                // A negative value leaves it to mktime to decide whether summer time applies,
                // which matters for skipped and repeated hours.
                tm.tm_isdst = -1;
                const std::time_t expected = std::mktime(&tm);
                // WHEN the fields are read as a local time, written and parsed back
                const MorvaneDateTime local =
                    MorvaneDateTime::local(c.year, c.month, day, minute / 60, minute % 60, 7, 5);
                // Fields are padded to two digits, so 02:15 is not written as 2:15. The seconds
                // and microseconds match the values passed to local().
                const QString text = QStringLiteral("%1-%2-%3T%4:%5:07.000005")
                                         .arg(c.year)
                                         .arg(c.month, 2, 10, QLatin1Char('0'))
                                         .arg(day, 2, 10, QLatin1Char('0'))
                                         .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                         .arg(minute % 60, 2, 10, QLatin1Char('0'));
                const auto parsed = MorvaneDateTime::parse(text);
                // THEN both name the instant mktime gives for them
                using namespace std::chrono;
                // mktime yields whole seconds, so the 5 microseconds are added here.
                const auto want = sys_seconds(seconds(expected)) + microseconds(5);
                EXPECT_EQ(local.instant(), want) << c.zone << " " << day << " " << minute;
                ASSERT_TRUE(parsed) << text.toStdString();
                EXPECT_EQ(parsed->instant(), want) << c.zone << " " << day << " " << minute;
            }
        }
    }
}

TEST(MorvaneDateTime, Parse_NearTheWrittenForm_ReadsAsThePatternSays)
{
    // GIVEN texts that look like the written form but differ in one place
    struct Case
    {
        const char16_t *text;
        const char *written; // nullptr: not a date
    };
    // A comma also starts a fraction, and digits past the sixth are cut, not rounded: .1234567
    // gives .123456. Hour 24 rolls over to midnight of the next day, while second 60 and 30
    // February are refused.
    const Case cases[] = {
        {u"2026-03-01T09:15:02,5", "2026-03-01T09:15:02.500"},
        {u"2026-03-01T09:15:02.1234567", "2026-03-01T09:15:02.123456"},
        {u"2026-03-01T09:15:02z", "2026-03-01T09:15:02.000Z"},
        {u"2026-03-01T09:15:02 Z", "2026-03-01T09:15:02.000Z"},
        {u"2026-03-01T09:15:02.", nullptr},
        {u"2026-03-01T09:15:60", nullptr},
        {u"2026-02-30T09:15:02Z", nullptr},
        {u"2026-03-01T09:15:02.123ZZ", nullptr},
        {u"2026-03-01T24:00:00", "2026-03-02T00:00:00.000"},
    };
    for (const Case &c : cases) {
        const auto parsed = MorvaneDateTime::parse(QStringView(c.text));
        if (!c.written) {
            EXPECT_FALSE(parsed) << QString::fromUtf16(c.text).toStdString();
            // Skips the checks below, which dereference the parsed value.
            continue;
        }
        ASSERT_TRUE(parsed) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed->toIso8601String().toStdString(), c.written);
    }
}

} // namespace
