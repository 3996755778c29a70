// The talk-time text, the registration colours and the lines' registration health.
#include "features/call/domain/call_colors.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace vintor;
using namespace std::chrono_literals;

TEST(FormatDuration, MinutesUnderAnHourHoursFromThenOn)
{
    // Whole seconds are cut, not rounded: 7999 ms reads 00:07. 3599 s is the last value in the
    // minutes form, and 3600 s switches to an hours field without a leading zero. A missing
    // duration and a negative one both read 00:00.
    const std::vector<std::pair<std::optional<std::chrono::milliseconds>, const char *>> cases{
        {std::nullopt, "00:00"}, {0ms, "00:00"},     {7999ms, "00:07"},
        {3599s, "59:59"},        {3600s, "1:00:00"}, {12h + 3min + 9s, "12:03:09"},
        {-5s, "00:00"},
    };
    for (const auto &[duration, text] : cases)
        EXPECT_EQ(formatDuration(duration), QString::fromUtf8(text)) << text;
}

TEST(RegistrationColor, ByStatus)
{
    // Values are ARGB with an FF alpha, so the colours are opaque. An unregistered line gives
    // nullopt rather than a neutral colour, so callers must handle having none.
    EXPECT_EQ(registrationColor(RegistrationStatus::registering), QColor::fromRgba(0xFFFDD835));
    EXPECT_EQ(registrationColor(RegistrationStatus::registered), QColor::fromRgba(0xFF43A047));
    EXPECT_EQ(registrationColor(RegistrationStatus::failed), QColor::fromRgba(0xFFE57373));
    EXPECT_EQ(registrationColor(RegistrationStatus::unregistered), std::nullopt);
}

TEST(LinesHealth, OverTheLinesThatAreNotUnregistered)
{
    using S = RegistrationStatus;
    struct Case
    {
        QList<S> states;
        LinesHealth health;
        const char *text;
    };
    // Unregistered lines are left out first. Then a single registering line outweighs the rest,
    // even a failed one, and a mix of registered and failed is partial: two registered and one
    // failed give "algunas con error".
    const std::vector<Case> cases{
        {{}, LinesHealth::none, ""},
        {{S::unregistered, S::unregistered}, LinesHealth::none, ""},
        {{S::registering, S::registered, S::registered}, LinesHealth::registering, "registrando"},
        {{S::registering, S::failed}, LinesHealth::registering, "registrando"},
        {{S::registered, S::registered, S::unregistered},
         LinesHealth::allRegistered,
         "todas registradas"},
        {{S::registered, S::registered, S::failed}, LinesHealth::partial, "algunas con error"},
        {{S::failed, S::failed, S::unregistered}, LinesHealth::allFailed, "fallaron todas"},
    };
    for (const Case &c : cases) {
        QStringList ids;
        QHash<QString, RegistrationState> states;
        for (int i = 0; i < c.states.size(); ++i) {
            ids << QString::number(i);
            states.insert(QString::number(i), RegistrationState(c.states[i]));
        }
        // A line the controller does not hold counts as unregistered.
        ids << QStringLiteral("unknown");
        const LinesHealth health = linesHealth(ids, [&](const QString &id) {
            return states.value(id, RegistrationState(S::unregistered));
        });
        EXPECT_EQ(health, c.health) << c.text;
        EXPECT_EQ(linesHealthText(health), QString::fromUtf8(c.text));
        // Only none may lack a colour. The check runs for each row, so a health value that lost
        // its colour, or none gaining one, fails here.
        EXPECT_EQ(linesHealthColor(health).has_value(), health != LinesHealth::none);
    }
}
