#include "auth/morvane_auth.h"
#include "auth/morvane_user.h"
#include "core/morvane.h"
#include "modules/morvane_module.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace morvane;

namespace {

/// The user restored from `stored` (JSON text put under the key as it is), or nothing.
std::optional<MorvaneUser> restore(const std::optional<const char *> &stored, int *events)
{
    MorvaneStorage::resetForTesting();
    MorvaneAuth::resetForTesting();
    if (stored)
        vtest::await(MorvaneStorage::setValue(QString::fromLatin1(LocalGuestAuthDriver::storageKey),
                                              MorvaneJson::parse(*stored)));
    QSignalSpy spy(MorvaneAuth::driver(), &LocalGuestAuthDriver::userAnnounced);
    vtest::await(MorvaneAuth::initialize());
    // Announced on a later turn of the event loop.
    EXPECT_EQ(spy.count(), 0);
    spy.wait(stored ? 200 : 20);
    *events = int(spy.count());
    return MorvaneAuth::driver()->currentUser();
}

class GuestUserTest : public ::testing::Test
{
protected:
    void SetUp() override { Morvane::resetForTesting(); }
    void TearDown() override
    {
        MorvaneStorage::resetForTesting();
        MorvaneAuth::resetForTesting();
    }
};

TEST_F(GuestUserTest, Initialize_StoredValues_RestoreOrNotAsTheJsonRulesSay)
{
    struct Case
    {
        const char *what;
        std::optional<const char *> stored;
        bool restored;
    };
    const std::vector<Case> cases{
        {"nothing stored", std::nullopt, false},
        {"only an id", R"({"id": "u1"})", true},
        {"no id", R"({"displayName": "Ana"})", false},
        {"id of the wrong type", R"({"id": 7})", false},
        {"isAnonymous as text", R"({"id": "u1", "isAnonymous": "true"})", false},
        {"createdAt as a number", R"({"id": "u1", "createdAt": 5})", false},
        {"email of the wrong type", R"({"id": "u1", "email": false})", false},
        {"text holding an object", R"("{\"id\": \"u2\"}")", true},
        {"text holding a list", R"("[{\"id\": \"u2\"}]")", false},
        {"a list", R"([{"id": "u2"}])", false},
        {"text that is no JSON", R"("not json")", false},
    };
    for (const Case &c : cases) {
        // GIVEN the stored value
        // WHEN the guest driver restores it
        int events = 0;
        const auto user = restore(c.stored, &events);
        // THEN a user is restored and announced once, or no one and nothing announced
        EXPECT_EQ(user.has_value(), c.restored) << c.what;
        EXPECT_EQ(events, c.restored ? 1 : 0) << c.what;
    }
}

TEST_F(GuestUserTest, FromJson_OnlyId_TakesTheDefaults)
{
    // GIVEN an object with only an id
    const MorvaneDateTime before = MorvaneDateTime::now();
    const MorvaneUser user = MorvaneUser::fromJson(MorvaneJson::parse(R"({"id": "u1"})"));
    // THEN the other fields take their defaults, created at the time of parsing
    EXPECT_EQ(user.displayName, QStringLiteral("Usuario"));
    EXPECT_EQ(user.provider, MorvaneAuthProvider::guest);
    EXPECT_FALSE(user.isAnonymous);
    EXPECT_TRUE(user.metadata.empty());
    EXPECT_FALSE(user.email || user.photoUrl || user.lastSignInAt);
    EXPECT_GE(user.createdAt, before);
    EXPECT_LE(user.createdAt, MorvaneDateTime::now());
    EXPECT_FALSE(user.createdAt.isUtc());
}

TEST_F(GuestUserTest, FromJson_ProviderAndDates_AreReadTolerantly)
{
    struct Case
    {
        const char *json;
        MorvaneAuthProvider provider;
    };
    const std::vector<Case> providers{
        {R"({"id": "a", "provider": "  Google "})", MorvaneAuthProvider::google},
        {R"({"id": "a", "provider": "SUPABASE"})", MorvaneAuthProvider::supabase},
        {R"({"id": "a", "provider": "facebook"})", MorvaneAuthProvider::guest},
    };
    for (const Case &c : providers)
        EXPECT_EQ(MorvaneUser::fromJson(MorvaneJson::parse(c.json)).provider, c.provider) << c.json;
    // GIVEN a creation time that is no date and a last sign-in that is none
    const MorvaneDateTime before = MorvaneDateTime::now();
    const MorvaneUser user = MorvaneUser::fromJson(MorvaneJson::parse(
        R"({"id": "a", "createdAt": "yesterday", "lastSignInAt": "soon", "metadata": [1]})"));
    // THEN the creation time is the time of parsing, no last sign-in, empty metadata
    EXPECT_GE(user.createdAt, before);
    EXPECT_FALSE(user.lastSignInAt);
    EXPECT_TRUE(user.metadata.empty());
    // AND a zoned time reads as UTC, one without zone as local
    const MorvaneUser zoned = MorvaneUser::fromJson(MorvaneJson::parse(
        R"({"id": "a", "createdAt": "2026-03-01T09:15:02.5+02:00", "lastSignInAt": "2026-03-01 10:00"})"));
    EXPECT_TRUE(zoned.createdAt.isUtc());
    EXPECT_EQ(zoned.createdAt.toIso8601String(), QStringLiteral("2026-03-01T07:15:02.500Z"));
    ASSERT_TRUE(zoned.lastSignInAt);
    EXPECT_FALSE(zoned.lastSignInAt->isUtc());
}

TEST_F(GuestUserTest, ToJson_WritesAllNineKeys_AndRoundTripsToAnEqualUser)
{
    // GIVEN a full user
    const MorvaneUser user = MorvaneUser::fromJson(MorvaneJson::parse(R"({
        "id": "u9", "email": "ana@example.org", "displayName": "Ana", "photoUrl": null,
        "provider": "email", "isAnonymous": true, "metadata": {"b": 1, "a": [true]},
        "createdAt": "2026-01-02T03:04:05.123Z", "lastSignInAt": null})"));
    // WHEN it is written
    const MorvaneJson json = user.toJson();
    // THEN all nine keys in order, absent ones as null, and it reads back equal
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "email", "displayName", "photoUrl", "provider",
                                        "isAnonymous", "metadata", "createdAt", "lastSignInAt"}));
    EXPECT_TRUE(json["photoUrl"].is_null());
    EXPECT_EQ(json["provider"], "email");
    EXPECT_EQ(json["createdAt"], "2026-01-02T03:04:05.123Z");
    const MorvaneUser back = MorvaneUser::fromJson(json);
    EXPECT_EQ(back, user);
    EXPECT_EQ(qHash(back), qHash(user));
    // AND metadata in another order is still equal; the same instant as local time is not
    MorvaneUser reordered = user;
    reordered.metadata = MorvaneJson::parse(R"({"a": [true], "b": 1})");
    EXPECT_EQ(reordered, user);
    EXPECT_EQ(qHash(reordered), qHash(user));
    MorvaneUser local = user;
    local.createdAt = user.createdAt.toLocal();
    EXPECT_FALSE(local == user);
    EXPECT_EQ(toString(MorvaneAuthProvider::apple), QStringLiteral("MorvaneAuthProvider.apple"));
}

TEST(ModuleRegistry, Initialize_NoModule_CompletesEmptyTwice)
{
    // GIVEN the empty registry
    // WHEN it initialises twice
    vtest::await(MorvaneModuleRegistry::initialize());
    vtest::await(MorvaneModuleRegistry::initialize());
    // THEN it completed and stays empty
    EXPECT_EQ(MorvaneModuleRegistry::activeModuleCount(), 0u);
}

} // namespace
