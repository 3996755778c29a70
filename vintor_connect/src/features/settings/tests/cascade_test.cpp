#include "features/settings/domain/cascade.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vintor;

namespace {

using TextCascade = Cascade<QString>;
using Overrides = TextCascade::Overrides;
using L = CascadeLevel;

const QString dflt = QStringLiteral("default");

MorvaneJson encodeText(const QString &value)
{
    return value.toStdString();
}

std::optional<QString> decodeNonEmptyText(const MorvaneJson &json)
{
    if (!json.is_string() || json.get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(json.get<std::string>());
}

std::optional<QString> opt(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

/// global "g", central c1 -> "c1v", line l1 -> "l1v".
TextCascade sample()
{
    return TextCascade(QStringLiteral("g"),
                       Overrides{{QStringLiteral("c1"), QStringLiteral("c1v")}},
                       Overrides{{QStringLiteral("l1"), QStringLiteral("l1v")}});
}

TEST(CascadeTest, Resolve_Cases_FirstMatchWins)
{
    struct Case
    {
        const char *name;
        TextCascade cascade;
        const char *central;
        const char *line;
        Resolved<QString> expected;
    };
    const TextCascade noGlobal(std::nullopt,
                               Overrides{{QStringLiteral("c1"), QStringLiteral("c1v")}},
                               Overrides{{QStringLiteral("l1"), QStringLiteral("l1v")}});
    const Case cases[] = {
        {"own line value", sample(), "c1", "l1", {QStringLiteral("l1v"), L::line}},
        {"line without entry falls to its central",
         sample(),
         "c1",
         "l2",
         {QStringLiteral("c1v"), L::central}},
        {"line without central skips the central",
         sample(),
         nullptr,
         "l2",
         {QStringLiteral("g"), L::global}},
        {"central without entry falls to global",
         sample(),
         "c2",
         "l2",
         {QStringLiteral("g"), L::global}},
        {"no line id uses the central",
         sample(),
         "c1",
         nullptr,
         {QStringLiteral("c1v"), L::central}},
        {"nothing set gives the default", noGlobal, "c2", "l2", {dflt, std::nullopt}},
        {"empty cascade gives the default", TextCascade(), "c1", "l1", {dflt, std::nullopt}},
    };
    for (const Case &c : cases) {
        // GIVEN the cascade WHEN resolved for the line THEN the value and level match
        EXPECT_EQ(c.cascade.resolve(opt(c.central), dflt, opt(c.line)), c.expected) << c.name;
    }
}

TEST(CascadeTest, Inherited_Levels_IgnoreTheLevelsOwnValue)
{
    const TextCascade cascade = sample();
    const TextCascade noGlobal = cascade.set(L::global, std::nullopt, std::nullopt);

    // GIVEN a line with its own value THEN it inherits its central's, else the global value
    EXPECT_EQ(cascade.inherited(L::line, opt("c1"), dflt),
              (Resolved<QString>{QStringLiteral("c1v"), L::central}));
    EXPECT_EQ(cascade.inherited(L::line, opt("c2"), dflt),
              (Resolved<QString>{QStringLiteral("g"), L::global}));
    EXPECT_EQ(cascade.inherited(L::line, std::nullopt, dflt),
              (Resolved<QString>{QStringLiteral("g"), L::global}));
    EXPECT_EQ(noGlobal.inherited(L::line, opt("c2"), dflt),
              (Resolved<QString>{dflt, std::nullopt}));
    // AND a central inherits the global value whatever its id
    EXPECT_EQ(cascade.inherited(L::central, opt("c1"), dflt),
              (Resolved<QString>{QStringLiteral("g"), L::global}));
    EXPECT_EQ(noGlobal.inherited(L::central, opt("c1"), dflt),
              (Resolved<QString>{dflt, std::nullopt}));
    // AND the global level always gets the default, even with a global value set
    EXPECT_EQ(cascade.inherited(L::global, opt("c1"), dflt),
              (Resolved<QString>{dflt, std::nullopt}));
}

TEST(CascadeTest, Own_Levels_OnlyTheValueSetThere)
{
    const TextCascade cascade = sample();
    EXPECT_EQ(cascade.own(L::global, std::nullopt), opt("g"));
    EXPECT_EQ(cascade.own(L::global, opt("ignored")), opt("g"));
    EXPECT_EQ(cascade.own(L::central, opt("c1")), opt("c1v"));
    EXPECT_EQ(cascade.own(L::central, opt("l1")), std::nullopt);
    EXPECT_EQ(cascade.own(L::central, std::nullopt), std::nullopt);
    EXPECT_EQ(cascade.own(L::line, opt("l1")), opt("l1v"));
    EXPECT_EQ(cascade.own(L::line, std::nullopt), std::nullopt);
}

TEST(CascadeTest, Set_Levels_NewCascadeWithOnlyThatLevelChanged)
{
    const TextCascade original = sample();

    // WHEN the global value is replaced or cleared THEN the maps stay
    const TextCascade global = original.set(L::global, opt("key unused"), opt("g2"));
    EXPECT_EQ(global.global(), opt("g2"));
    EXPECT_EQ(global.byCentral(), original.byCentral());
    EXPECT_EQ(original.set(L::global, std::nullopt, std::nullopt).global(), std::nullopt);

    // WHEN a central or line level is set without key THEN the content is unchanged
    EXPECT_EQ(original.set(L::central, std::nullopt, opt("x")), original);
    EXPECT_EQ(original.set(L::line, std::nullopt, std::nullopt), original);

    // WHEN a line override is removed that does not exist THEN the copy is equal
    EXPECT_EQ(original.set(L::line, opt("l9"), std::nullopt), original);
    // AND removing an existing one removes only it
    const TextCascade twoLines = original.set(L::line, opt("l2"), opt("l2v"));
    const TextCascade removed = twoLines.set(L::line, opt("l1"), std::nullopt);
    EXPECT_EQ(removed.byLine().keys(), QStringList{QStringLiteral("l2")});
    EXPECT_EQ(removed.byCentral(), original.byCentral());

    // WHEN an existing key is replaced and a new one added THEN the old keeps its place
    const TextCascade centrals =
        original.set(L::central, opt("c2"), opt("c2v")).set(L::central, opt("c1"), opt("new"));
    EXPECT_EQ(centrals.byCentral().keys(),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(centrals.own(L::central, opt("c1")), opt("new"));

    // AND the original never changed
    EXPECT_EQ(original, sample());
}

TEST(CascadeTest, Without_ValueInSeveralPlaces_RemovedEverywhereOthersKeptInOrder)
{
    // GIVEN "p" as global value, one of two central overrides and the only line override
    const TextCascade cascade(QStringLiteral("p"),
                              Overrides{{QStringLiteral("c1"), QStringLiteral("p")},
                                        {QStringLiteral("c2"), QStringLiteral("q")}},
                              Overrides{{QStringLiteral("l1"), QStringLiteral("p")}});

    // WHEN "p" is removed
    const TextCascade result = cascade.without(QStringLiteral("p"));

    // THEN no global value, the other central override and no line override remain
    EXPECT_EQ(result.global(), std::nullopt);
    EXPECT_EQ(result.byCentral().keys(), QStringList{QStringLiteral("c2")});
    EXPECT_TRUE(result.byLine().isEmpty());
}

TEST(CascadeTest, ToJson_Cascades_ExactTextInKeyOrder)
{
    // GIVEN the empty cascade and one with entries added in a known order
    const TextCascade full = TextCascade()
                                 .set(L::line, opt("zl"), opt("a"))
                                 .set(L::central, opt("zc"), opt("b"))
                                 .set(L::central, opt("ac"), opt("c"))
                                 .set(L::global, std::nullopt, opt("g"));

    // WHEN written THEN "global" only when set, both maps always, keys in insertion order
    EXPECT_EQ(TextCascade().toJson(encodeText).dump(), R"({"byCentral":{},"byLine":{}})");
    EXPECT_EQ(full.toJson(encodeText).dump(),
              R"({"global":"g","byCentral":{"zc":"b","ac":"c"},"byLine":{"zl":"a"}})");
}

TEST(CascadeTest, FromJson_Documents_FilteredByTheDecoder)
{
    struct Case
    {
        const char *name;
        const char *json;
        TextCascade expected;
    };
    const Case cases[] = {
        {"round trip order kept", R"({"global":"g","byCentral":{"c2":"x","c1":"y"},"byLine":{}})",
         TextCascade(QStringLiteral("g"),
                     Overrides{{QStringLiteral("c2"), QStringLiteral("x")},
                               {QStringLiteral("c1"), QStringLiteral("y")}},
                     {})},
        {"members absent", R"({})", TextCascade()},
        {"byLine a list reads empty", R"({"byLine":["a"],"byCentral":{"c":"v"}})",
         TextCascade(std::nullopt, Overrides{{QStringLiteral("c"), QStringLiteral("v")}}, {})},
        {"null entry dropped, texts beside it stay",
         R"({"byLine":{"l1":"a","l2":null,"l3":"b","l4":""}})",
         TextCascade(std::nullopt, {},
                     Overrides{{QStringLiteral("l1"), QStringLiteral("a")},
                               {QStringLiteral("l3"), QStringLiteral("b")}})},
        {"global rejected by the decoder", R"({"global":5})", TextCascade()},
    };
    for (const Case &c : cases) {
        // GIVEN the stored text WHEN read THEN the cascade is the expected one
        const TextCascade read =
            TextCascade::fromJson(MorvaneJson::parse(c.json), decodeNonEmptyText);
        EXPECT_EQ(read, c.expected) << c.name;
        EXPECT_EQ(read.byCentral().keys(), c.expected.byCentral().keys()) << c.name;
    }
}

TEST(CascadeTest, FromJson_AbsentGlobal_DecoderGetsNull)
{
    // GIVEN a decoder that records what it received for "global"
    std::vector<MorvaneJson> received;
    const auto recording = [&](const MorvaneJson &json) -> std::optional<QString> {
        received.push_back(json);
        return std::nullopt;
    };

    // WHEN a document without "global" is read THEN the decoder saw null once
    (void)TextCascade::fromJson(MorvaneJson::parse(R"({"byCentral":{}})"), recording);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received.front().is_null());
}

TEST(CascadeTest, FromJson_NotAnObject_Throws)
{
    for (const char *json : {"[]", "\"text\"", "null", "3"}) {
        // GIVEN a value that is not an object WHEN read THEN the caller gets an error
        EXPECT_THROW((void)TextCascade::fromJson(MorvaneJson::parse(json), decodeNonEmptyText),
                     std::invalid_argument)
            << json;
    }
}

TEST(CascadeLevelTest, Label_Levels_SpanishTexts)
{
    EXPECT_EQ(cascadeLevelLabel(L::line), QStringLiteral("la línea"));
    EXPECT_EQ(cascadeLevelLabel(L::central), QStringLiteral("la central"));
    EXPECT_EQ(cascadeLevelLabel(L::global), QStringLiteral("el general"));
}

} // namespace
