#include "accounts_test_support.h"
#include "features/codes/codes.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>

using namespace vintor;
using namespace accounts_test;

namespace {

FeatureCode code(const QString &id, const QString &text, std::optional<QString> central = {},
                 bool hidden = false)
{
    FeatureCode::Fields f;
    f.id = id;
    f.label = QStringLiteral("Código ") + id;
    f.code = text;
    f.centralId = std::move(central);
    f.hidden = hidden;
    return FeatureCode(std::move(f));
}

/// "id" for a general code, "central/id" for a per-central entry.
QStringList places(const QList<FeatureCode> &codes)
{
    QStringList out;
    for (const FeatureCode &c : codes)
        out << (c.centralId() ? *c.centralId() + QStringLiteral("/") + c.id() : c.id());
    return out;
}

QStringList builtInIds()
{
    return ids(builtInFeatureCodes());
}

class FeatureCodesNotifierTest : public ShippedConfigTest
{
protected:
    std::unique_ptr<FeatureCodesNotifier> loadedNotifier()
    {
        auto notifier = std::make_unique<FeatureCodesNotifier>();
        await(notifier->loaded());
        return notifier;
    }
    void store(const std::string &json)
    {
        await(MorvaneStorage::setJson(QString::fromLatin1(FeatureCodesNotifier::storageKey),
                                      MorvaneJson::parse(json)));
    }
    /// The stored rows of the key in the settings table of vintor_settings.db.
    std::vector<QStringList> storedRows()
    {
        return queryFile(
            databaseFile(QStringLiteral("vintor_settings.db")),
            QStringLiteral(
                "SELECT value FROM morvane_settings WHERE key = 'vintor_feature_codes'"));
    }
    /// The stored value, which the store keeps as the text of the JSON.
    MorvaneJson storedValue()
    {
        const auto rows = storedRows();
        if (rows.size() != 1)
            return nullptr;
        MorvaneJson value = MorvaneJson::parse(rows[0][0].toStdString());
        return value.is_string() ? MorvaneJson::parse(value.get<std::string>()) : value;
    }
    /// The stored list as a fresh run reads it.
    QList<FeatureCode> reloaded()
    {
        restart();
        return loadedNotifier()->state();
    }
};

} // namespace

TEST_F(FeatureCodesNotifierTest, Untouched_BuiltInsNotStored_FirstChangeStoresTheWholeList)
{
    // GIVEN a first run: the built-in codes, loaded, and nothing stored
    auto notifier = loadedNotifier();
    EXPECT_EQ(notifier->state(), builtInFeatureCodes());
    EXPECT_TRUE(storedRows().empty());
    // WHEN one general code is personalised for a central
    QSignalSpy changes(notifier.get(), &FeatureCodesNotifier::stateChanged);
    const auto saved = await(notifier->save(
        code(QStringLiteral("voicemail"), QStringLiteral("*56"), QStringLiteral("c1"))));
    ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
    EXPECT_EQ(changes.count(), 1);
    // THEN the whole list is stored, built-in codes first, and a new run reads it back
    const MorvaneJson stored = storedValue();
    ASSERT_EQ(stored["codes"].size(), 29u);
    EXPECT_EQ(stored["codes"][0]["id"], "agent_login");
    EXPECT_EQ(stored["codes"][28]["centralId"], "c1");
    EXPECT_EQ(reloaded(), notifier->state());
}

TEST_F(FeatureCodesNotifierTest, StoredList_ReplacesTheBuiltIns)
{
    struct Case
    {
        const char *what;
        std::string stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"a short list, members that are not objects skipped",
         R"({"codes": [{"id": "x", "label": "X", "code": "*1"}, 5, "y",
                       {"id": "z", "label": "Z", "code": "#", "centralId": "c"}]})",
         {QStringLiteral("x"), QStringLiteral("c/z")}},
        {"an empty list", R"({"codes": []})", {}},
        {"no list", R"({"codes": {"id": "x"}})", builtInIds()},
        {"not an object", R"([1, 2])", builtInIds()},
        {"a code without a label", R"({"codes": [{"id": "x", "code": "*1"}]})", builtInIds()},
        {"a code with a letter", R"({"codes": [{"id": "x", "label": "X", "code": "*1a"}]})",
         builtInIds()},
    };
    for (const Case &c : cases) {
        store(c.stored);
        restart();
        EXPECT_EQ(places(loadedNotifier()->state()), c.expected) << c.what;
    }
}

TEST_F(FeatureCodesNotifierTest, UnreadableStoredList_NextChangeWritesOverIt)
{
    // GIVEN a stored list that does not read
    store(R"({"codes": [{"id": "x", "label": "X", "code": "*1 OR 1=1"}]})");
    restart();
    auto notifier = loadedNotifier();
    EXPECT_EQ(notifier->state(), builtInFeatureCodes());
    // WHEN a code is added
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("mine"), QStringLiteral("*123")))).isSuccess());
    // THEN the stored list is the current one and reads again
    const QList<FeatureCode> again = reloaded();
    EXPECT_EQ(again.size(), 29);
    EXPECT_EQ(again.last().id(), QStringLiteral("mine"));
}

TEST_F(FeatureCodesNotifierTest, SaveAndRemove_ByIdAndCentral)
{
    auto notifier = loadedNotifier();
    const auto c1 = std::optional<QString>(QStringLiteral("c1"));
    // Saving an existing pair replaces it in place; a new pair goes last.
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("park"), QStringLiteral("701")))).isSuccess());
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("park"), QStringLiteral("702"), c1))).isSuccess());
    EXPECT_EQ(notifier->state().size(), 29);
    EXPECT_EQ(notifier->state()[20].code(), QStringLiteral("701"));
    EXPECT_EQ(places(notifier->state()).last(), QStringLiteral("c1/park"));
    // Removing with no central takes the general code only.
    await(notifier->remove(QStringLiteral("park"), std::nullopt));
    EXPECT_FALSE(places(notifier->state()).contains(QStringLiteral("park")));
    EXPECT_TRUE(places(notifier->state()).contains(QStringLiteral("c1/park")));
    // Hiding a general code in a central and showing it again leaves the list as it was.
    const QList<FeatureCode> before = notifier->state();
    ASSERT_TRUE(await(notifier->save(builtInFeatureCodes()[0].copyWith(c1))).isSuccess());
    EXPECT_EQ(resolveFeatureCodes(notifier->state(), c1)[0].origin, FeatureCodeOrigin::hidden);
    await(notifier->remove(QStringLiteral("agent_login"), c1));
    EXPECT_EQ(notifier->state(), before);
    EXPECT_EQ(reloaded(), before);
}

TEST_F(FeatureCodesNotifierTest, Save_CodeWithCharactersNoCodeMayHold_RefusedNothingStored)
{
    auto notifier = loadedNotifier();
    QSignalSpy changes(notifier.get(), &FeatureCodesNotifier::stateChanged);
    for (const char *text : {"*72;1", "sip:100@pbx", "*7 2", "*７２"}) {
        const auto saved =
            await(notifier->save(code(QStringLiteral("bad"), QString::fromUtf8(text))));
        ASSERT_TRUE(saved.isError()) << text;
        EXPECT_TRUE(saved.failure().message().contains(
            QStringLiteral("solo puede tener 0-9, *, #, + y {}")))
            << saved.failure().message().toStdString();
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(notifier->state(), builtInFeatureCodes());
    EXPECT_TRUE(storedRows().empty());
}

TEST_F(FeatureCodesNotifierTest, ResetToDefaults_BringsBuiltInsBack_KeepsPerCentralEntries)
{
    // GIVEN built-in code 9 deleted, a general code added and entries of two centrals
    auto notifier = loadedNotifier();
    await(notifier->remove(QStringLiteral("my_voicemail"), std::nullopt));
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("mine"), QStringLiteral("*5")))).isSuccess());
    ASSERT_TRUE(await(notifier->save(code(QStringLiteral("pickup"), QStringLiteral("*88"),
                                          QStringLiteral("c2"))))
                    .isSuccess());
    ASSERT_TRUE(
        await(notifier->save(builtInFeatureCodes()[1].copyWith(QStringLiteral("c1")))).isSuccess());
    ASSERT_TRUE(await(notifier->save(code(QStringLiteral("c1own"), QStringLiteral("*0"),
                                          QStringLiteral("c1"))))
                    .isSuccess());
    // WHEN the list is reset
    await(notifier->resetToDefaults());
    // THEN the built-in codes are back in their order, the added one is gone and the central
    // entries follow in their order
    QStringList expected = builtInIds();
    expected << QStringLiteral("c2/pickup") << QStringLiteral("c1/agent_logout")
             << QStringLiteral("c1/c1own");
    EXPECT_EQ(places(notifier->state()), expected);
    EXPECT_EQ(notifier->state()[8].id(), QStringLiteral("my_voicemail"));
    EXPECT_EQ(places(reloaded()), expected);
}

TEST_F(FeatureCodesNotifierTest, RemoveCentral_TakesItsEntries_WritesEvenWhenThereWereNone)
{
    auto notifier = loadedNotifier();
    // A central without entries: the list, built-in codes included, is written anyway.
    await(notifier->removeCentral(QStringLiteral("empty")));
    EXPECT_EQ(storedValue()["codes"].size(), 28u);
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("a"), QStringLiteral("*1"), QStringLiteral("c1"))))
            .isSuccess());
    ASSERT_TRUE(await(notifier->save(code(QStringLiteral("b"), QStringLiteral("*2"),
                                          QStringLiteral("c1"), true)))
                    .isSuccess());
    ASSERT_TRUE(
        await(notifier->save(code(QStringLiteral("a"), QStringLiteral("*1"), QStringLiteral("c2"))))
            .isSuccess());
    await(notifier->removeCentral(QStringLiteral("c1")));
    QStringList expected = builtInIds();
    expected << QStringLiteral("c2/a");
    EXPECT_EQ(places(notifier->state()), expected);
}

TEST_F(FeatureCodesNotifierTest, Import_MergeReplaceAndRefusal)
{
    struct Case
    {
        bool replace;
        QStringList expected;
    };
    const Case cases[] = {
        // The imported pair (c1, park) drops the old one; the imported codes go last in order.
        {false,
         [] {
             QStringList ids = builtInIds();
             ids.removeAll(QStringLiteral("survey"));
             ids << QStringLiteral("c1/x") << QStringLiteral("survey") << QStringLiteral("c1/park");
             return ids;
         }()},
        {true, {QStringLiteral("survey"), QStringLiteral("c1/park")}},
    };
    for (const Case &c : cases) {
        restart();
        store(R"({"codes": []})");
        restart();
        auto notifier = loadedNotifier();
        const QList<FeatureCode> start = [] {
            QList<FeatureCode> list = builtInFeatureCodes();
            list.append(code(QStringLiteral("park"), QStringLiteral("700"), QStringLiteral("c1")));
            list.append(code(QStringLiteral("x"), QStringLiteral("*9"), QStringLiteral("c1")));
            return list;
        }();
        ASSERT_TRUE(await(notifier->import(start, true)).isSuccess());
        const auto imported = await(notifier->import(
            {code(QStringLiteral("survey"), QStringLiteral("*61")),
             code(QStringLiteral("park"), QStringLiteral("701"), QStringLiteral("c1"))},
            c.replace));
        ASSERT_TRUE(imported.isSuccess());
        EXPECT_EQ(imported.value(), 2);
        EXPECT_EQ(places(notifier->state()), c.expected) << c.replace;
        EXPECT_EQ(places(reloaded()), c.expected) << c.replace;
    }
    // An import holding one code that no code may hold changes nothing.
    auto notifier = loadedNotifier();
    const QList<FeatureCode> before = notifier->state();
    const auto refused =
        await(notifier->import({code(QStringLiteral("ok"), QStringLiteral("*1")),
                                code(QStringLiteral("bad"), QStringLiteral("*1&"))},
                               true));
    ASSERT_TRUE(refused.isError());
    EXPECT_TRUE(refused.failure().message().contains(QStringLiteral("\"*1&\"")));
    EXPECT_EQ(notifier->state(), before);
}
