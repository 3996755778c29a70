#include "state_scope.h"

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vintor;

namespace {

/// A value that tells who made it.
struct Made
{
    QString by;
};

const Provider<Made> madeProvider([](StateScope &) {
    return std::make_unique<Made>(Made{QStringLiteral("provider")});
});

// What every scope of this program gets from its setup, as a composition's would.
const Provider<Made> platformProvider([](StateScope &) {
    return std::make_unique<Made>(Made{QStringLiteral("provider")});
});
const StateScope::Setup setup([](StateScope &scope) {
    platformProvider.makeWith(
        scope, [](StateScope &) { return std::make_unique<Made>(Made{QStringLiteral("setup")}); });
});

} // namespace

// What a scope's first read gives: a value installed for the scope, else what its maker makes,
// else the provider's own.
TEST(StateScope, FirstRead_InstalledValueOrMaker_WinsInThatOrder)
{
    struct Case
    {
        const char *name;
        std::optional<QString> installed;
        std::optional<QString> maker;
        QString expected;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, QStringLiteral("provider")},
        {"a maker", std::nullopt, QStringLiteral("maker"), QStringLiteral("maker")},
        {"a value", QStringLiteral("value"), std::nullopt, QStringLiteral("value")},
        {"both", QStringLiteral("value"), QStringLiteral("maker"), QStringLiteral("value")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StateScope scope;
        if (c.maker)
            madeProvider.makeWith(
                scope, [by = *c.maker](StateScope &) { return std::make_unique<Made>(Made{by}); });
        if (c.installed)
            madeProvider.overrideWith(scope, std::make_unique<Made>(Made{*c.installed}));
        EXPECT_EQ(madeProvider.read(scope)->by, c.expected);
        // AND a later read gives the same value
        EXPECT_EQ(madeProvider.read(scope), madeProvider.read(scope));
    }
}

TEST(StateScope, Dispose_ValueOfAMaker_MadeAgainTheSameWay)
{
    // GIVEN a scope whose value came from a maker
    StateScope scope;
    int made = 0;
    madeProvider.makeWith(scope, [&made](StateScope &) {
        ++made;
        return std::make_unique<Made>(Made{QStringLiteral("maker")});
    });
    ASSERT_EQ(madeProvider.read(scope)->by, QStringLiteral("maker"));
    // WHEN the scope is disposed and read again
    scope.dispose();
    // THEN the maker makes it anew
    EXPECT_EQ(madeProvider.read(scope)->by, QStringLiteral("maker"));
    EXPECT_EQ(made, 2);
}

TEST(StateScope, Setup_EveryScope_GetsItsMakersBeforeAnyRead)
{
    // GIVEN two scopes made one after the other WHEN each reads THEN the setup's maker made it
    for (int i = 0; i < 2; ++i) {
        StateScope scope;
        EXPECT_EQ(platformProvider.read(scope)->by, QStringLiteral("setup"));
    }
    // AND a value a test installs still comes first
    StateScope scope;
    platformProvider.overrideWith(scope, std::make_unique<Made>(Made{QStringLiteral("test")}));
    EXPECT_EQ(platformProvider.read(scope)->by, QStringLiteral("test"));
}
