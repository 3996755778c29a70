/*
 * Pins down how one JSON tree is laid over another, first on small trees and then through a whole
 * configuration load. The parameterised cases call `deepMerge` on parsed text and compare the
 * dumps. The later tests go through `loadWith`, which merges an asset over the built-in document
 * before parsing it, so the sizes and positions they expect also depend on the order and number of
 * the built-in themes and devices. A change to those lists needs a matching change here.
 */
#include "config_test_support.h"

using namespace morvane;

// The texts are string literals, so the pointers stay valid however often the test library copies
// a case. Each side is parsed inside the test, which keeps the cases independent.
struct MergeCase
{
    const char *name;
    const char *base;
    const char *over;
    const char *expected;
};

class DeepMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(DeepMerge, Merge_Case_GivesExpectedTreeInOrder)
{
    const MergeCase &c = GetParam();
    // WHEN the over tree is merged onto the base
    const MorvaneJson result = MorvaneConfig::deepMerge(json(c.base), json(c.over));
    // THEN the result matches, key order included (dump compares order)
    EXPECT_EQ(result.dump(), json(c.expected).dump()) << c.name;
}

// Lists of identified objects merge by `id` or `name`. With base p, q, r and over q (z = 1), s,
// the over items come first (q, s) and the unmatched base items follow (p, r). A list of plain
// numbers is replaced whole. The test names use the index because the descriptions hold spaces and
// punctuation, which test names may not contain.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepMerge,
    ::testing::Values(
        MergeCase{"objects merge; base order kept; new keys appended",
                  R"({"a":1,"b":{"x":1,"y":2},"c":3})", R"({"d":4,"b":{"y":20,"z":30},"a":10})",
                  R"({"a":10,"b":{"x":1,"y":20,"z":30},"c":3,"d":4})"},
        MergeCase{"null in over sets null", R"({"a":{"x":1}})", R"({"a":null})", R"({"a":null})"},
        MergeCase{"plain list replaces list", R"({"a":[1,2]})", R"({"a":[3]})", R"({"a":[3]})"},
        MergeCase{"list replaces object", R"({"a":{"x":1}})", R"({"a":[1]})", R"({"a":[1]})"},
        MergeCase{"object replaces list", R"({"a":[{"id":1}]})", R"({"a":{"k":1}})",
                  R"({"a":{"k":1}})"},
        MergeCase{"empty over list keeps identified base items", R"({"a":[{"name":"n","v":1}]})",
                  R"({"a":[]})", R"({"a":[{"name":"n","v":1}]})"},
        MergeCase{"number id and text id are twins", R"({"a":[{"id":3,"x":1}]})",
                  R"({"a":[{"id":"3","y":2}]})", R"({"a":[{"id":"3","x":1,"y":2}]})"},
        MergeCase{"base identity is its name, so an id-only twin leaves the base item too",
                  R"({"a":[{"name":"N","id":"i","x":1}]})", R"({"a":[{"id":"i","y":2}]})",
                  R"({"a":[{"name":"N","id":"i","x":1,"y":2},{"name":"N","id":"i","x":1}]})"},
        MergeCase{"drops non-objects and base items without identity",
                  R"({"a":[{"id":"k","v":1},{"v":2},5]})", R"({"a":[{"w":3},"t"]})",
                  R"({"a":[{"w":3},{"id":"k","v":1}]})"},
        MergeCase{"over first, then unseen base items in base order",
                  R"({"a":[{"name":"p"},{"name":"q"},{"name":"r"}]})",
                  R"({"a":[{"name":"q","z":1},{"name":"s"}]})",
                  R"({"a":[{"name":"q","z":1},{"name":"s"},{"name":"p"},{"name":"r"}]})"},
        MergeCase{"twins merge nested objects and lists",
                  R"({"a":[{"id":"t","o":{"x":1},"l":[{"id":1,"v":1}]}]})",
                  R"({"a":[{"id":"t","o":{"y":2},"l":[{"id":1,"w":2}]}]})",
                  R"({"a":[{"id":"t","o":{"x":1,"y":2},"l":[{"id":1,"v":1,"w":2}]}]})"}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(DeepMergeConfig, AssetThemes_AddOrReplaceBuiltInThemes)
{
    // GIVEN an asset theme whose id is "emerald" but whose name differs from the built-in one
    MorvaneConfig added = loadWith(
        json(R"({"ui":{"theme":{"themes":[{"id":"emerald","primaryColor":"#112233"}]}}})"));
    // THEN it merges with the built-in emerald and all ten built-in themes follow
    ASSERT_EQ(added.theme.themes.size(), 11u);
    // The asset gave just the id and this colour; the name and the secondary colour below come
    // from the built-in twin found by id.
    EXPECT_EQ(added.theme.themes[0].primaryColor, QStringLiteral("#112233"));
    EXPECT_EQ(added.theme.themes[0].name, QStringLiteral("Pradera Esmeralda"));
    EXPECT_EQ(added.theme.themes[0].secondaryColor, QStringLiteral("#FD7E14"));
    // The built-in theme is identified by its name, which the asset item lacked, so it is kept as
    // well: 10 + 1 = 11 themes, with the untouched original second.
    EXPECT_EQ(added.theme.themes[1].id, QStringLiteral("emerald"));
    EXPECT_EQ(added.theme.themes[1].primaryColor, QStringLiteral("#28A745"));

    // WHEN the asset item also carries the built-in name THEN it replaces that theme
    MorvaneConfig replaced = loadWith(json(
        R"({"ui":{"theme":{"themes":[{"id":"emerald","name":"Pradera Esmeralda","primaryColor":"#112233"}]}}})"));
    // Here the name matches, so no second copy is appended and the count stays at 10.
    ASSERT_EQ(replaced.theme.themes.size(), 10u);
    EXPECT_EQ(replaced.theme.themes[0].primaryColor, QStringLiteral("#112233"));
    EXPECT_EQ(replaced.theme.themes[1].id, QStringLiteral("glacier_sky"));

    // AND an empty list cannot remove the built-in themes
    EXPECT_EQ(loadWith(json(R"({"ui":{"theme":{"themes":[]}}})")).theme.themes.size(), 10u);
}

TEST(DeepMergeConfig, AssetDevices_MergeByNameOrReplaceWithObject)
{
    // The match is by name, and over items lead the merged list, so this device moves to index 0
    // while the other eight follow in their built-in order. Its label survives because the asset
    // sets one token alone.
    MorvaneConfig merged =
        loadWith(json(R"({"devices":[{"name":"desktopLandscape","tokens":{"fontScale":1.5}}]})"));
    ASSERT_EQ(merged.devices.size(), 9u);
    EXPECT_EQ(merged.devices[0].name, QStringLiteral("desktopLandscape"));
    EXPECT_EQ(merged.devices[0].tokens.fontScale, 1.5);
    EXPECT_EQ(merged.devices[0].label, QStringLiteral("Escritorio (Horizontal)"));
    EXPECT_EQ(merged.devices[1].name, QStringLiteral("phoneLowResPortrait"));

    EXPECT_EQ(loadWith(json(R"({"devices":[]})")).devices.size(), 9u);

    // An object replaces the list in the merge; the nine definitions come from the fallback.
    MorvaneConfig object =
        loadWith(json(R"({"devices":{"tabletPortrait":{"tokens":{"fontScale":2}}}})"));
    EXPECT_EQ(object.devices.size(), 9u);
    EXPECT_EQ(object.profileConfigs.size(), 9u);
    // The object's key selects the profile, and the whole number 2 is read as a floating-point
    // scale.
    EXPECT_EQ(object.profileConfigs.at(MorvaneDeviceProfile::tabletPortrait).fontScale, 2.0);
}
