#include "storage/date_time.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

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
    const auto offset = MorvaneDateTime::parse(u"2026-03-01T10:15:02+01:00");
    ASSERT_TRUE(offset);
    EXPECT_TRUE(offset->isUtc());
    EXPECT_EQ(offset->toIso8601String(), QStringLiteral("2026-03-01T09:15:02.000Z"));
    EXPECT_EQ(MorvaneDateTime::parse(u"2026-03-01 09:15").value().toIso8601String(),
              QStringLiteral("2026-03-01T09:15:00.000"));
    EXPECT_FALSE(MorvaneDateTime::parse(u"yesterday"));
    EXPECT_FALSE(MorvaneDateTime::parse(u"2026-13-01T00:00:00"));
    // AND ordering follows the instant
    EXPECT_LT(*MorvaneDateTime::parse(u"2026-03-01T09:15:02.000001"),
              *MorvaneDateTime::parse(u"2026-03-01T09:15:02.000002"));
}

} // namespace
