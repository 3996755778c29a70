#include "storage_test_support.h"
#include "test_records.h"

#include "storage/in_memory_storage_driver.h"
#include "storage/key_value_storage_driver.h"
#include "storage/morvane_storage.h"
#include "storage/storage_errors.h"

using namespace morvane;

using namespace storage_test;

namespace {

template <typename Driver> QStringList idsOf(Driver &driver, const StoragePolicy &policy)
{
    const auto notes = await(driver.template getAll<NoteRecord>(
        [policy](const MorvaneJson &json) { return NoteRecord::fromJson(json, policy); }, policy));
    QStringList ids;
    for (const auto &note : notes)
        ids.append(note.id());
    return ids;
}

class KeyValueDriverTest : public StorageBackendTest
{
protected:
    void SetUp() override
    {
        StorageBackendTest::SetUp();
        installStorageConfig();
    }

    void save(const QString &id, const QString &text = {})
    {
        await(_driver.save(NoteRecord(id, text, at(1), _policy)));
    }
    QStringList ids() { return idsOf(_driver, _policy); }
    QString stored(const QString &key)
    {
        const auto rows = queryFile(
            databaseFile(QStringLiteral("morvane_settings.db")),
            QStringLiteral("SELECT value FROM morvane_settings WHERE key = '%1'").arg(key));
        return rows.empty() ? QStringLiteral("<none>") : rows.front().at(0);
    }

    KeyValueStorageDriver _driver;
    StoragePolicy _policy = notesPolicy(StorageDriverType::keyValue);
};

TEST_P(KeyValueDriverTest, SaveListDeleteClear_ThroughSettingsTable_KeepFirstSaveOrder)
{
    // GIVEN records saved as b, a, c, with b saved again
    save(QStringLiteral("b"));
    save(QStringLiteral("a"));
    save(QStringLiteral("c"));
    save(QStringLiteral("b"), QStringLiteral("again"));
    // THEN they list in first-save order and live as settings rows
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(stored(QStringLiteral("notes_index")), QStringLiteral(R"(["b","a","c"])"));
    EXPECT_TRUE(stored(QStringLiteral("notes_b")).contains(QStringLiteral("again")));
    // WHEN one is deleted and saved again THEN it goes last
    await(_driver.remove(QStringLiteral("b"), _policy));
    await(_driver.remove(QStringLiteral("missing"), _policy));
    EXPECT_EQ(stored(QStringLiteral("notes_b")), QStringLiteral("<none>"));
    save(QStringLiteral("b"));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    // AND the records survive a restart
    restart();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    // WHEN cleared THEN items and index are gone
    await(_driver.clear(_policy));
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("notes_index")), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("notes_a")), QStringLiteral("<none>"));
}

TEST_P(KeyValueDriverTest, Save_IdNamedLikeTheIndex_DoesNotOverwriteTheIdList)
{
    // GIVEN records whose ids would meet the index key or the escape
    save(QStringLiteral("first"));
    save(QStringLiteral("index"), QStringLiteral("the index record"));
    save(QStringLiteral("~index"), QStringLiteral("escaped twice"));
    // WHEN listed, also after a restart
    // THEN the id list is intact and every record comes back
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("first"), QStringLiteral("index"),
                                  QStringLiteral("~index")}));
    restart();
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("first"), QStringLiteral("index"),
                                  QStringLiteral("~index")}));
    await(_driver.remove(QStringLiteral("index"), _policy));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("first"), QStringLiteral("~index")}));
}

TEST_P(KeyValueDriverTest, Save_ManyAtOnce_LosesNoId)
{
    // GIVEN ten saves to one collection started together
    std::vector<QCoro::Task<void>> saves;
    for (int i = 0; i < 10; ++i)
        saves.push_back(_driver.save(NoteRecord(QStringLiteral("n%1").arg(i), {}, at(i), _policy)));
    for (auto &s : saves)
        await(std::move(s));
    // THEN every id is in the list once, in memory and after a restart
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("n%1").arg(i));
    QStringList listed = ids();
    listed.sort();
    EXPECT_EQ(listed, expected);
    restart();
    listed = ids();
    listed.sort();
    EXPECT_EQ(listed, expected);
}

TEST_P(KeyValueDriverTest, Index_HoldingNonText_FailsOperationsThatReadIt)
{
    await(MorvaneStorage::setValue(QStringLiteral("notes_index"), MorvaneJson::parse("[1,2]")));
    EXPECT_THROW(ids(), InvalidArgumentError);
    EXPECT_THROW(save(QStringLiteral("x")), InvalidArgumentError);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeyValueDriverTest,
                         ::testing::Values(SqliteBackend::HostPlugin, SqliteBackend::DirectBinding),
                         backendName);

TEST(InMemoryDriver, SaveListDeleteClear_ResavedRecord_KeepsItsPlace)
{
    // GIVEN records saved as b, a, c and b saved again
    InMemoryStorageDriver driver;
    const StoragePolicy policy = notesPolicy(StorageDriverType::inMemory);
    for (const char *id : {"b", "a", "c", "b"})
        await(driver.save(NoteRecord(QString::fromLatin1(id), {}, at(1), policy)));
    // THEN b keeps its first place
    EXPECT_EQ(idsOf(driver, policy),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // WHEN one is deleted and the collection cleared
    await(driver.remove(QStringLiteral("a"), policy));
    EXPECT_EQ(idsOf(driver, policy), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    await(driver.clear(policy));
    EXPECT_TRUE(idsOf(driver, policy).isEmpty());
    // AND a collection never saved lists empty
    EXPECT_TRUE(
        idsOf(driver, notesPolicy(StorageDriverType::inMemory, QStringLiteral("other"))).isEmpty());
}

TEST(InMemoryDriver, GetAll_RecordRejectedByFromJson_IsSkippedAndLogged)
{
    InMemoryStorageDriver driver;
    const StoragePolicy policy = notesPolicy(StorageDriverType::inMemory);
    await(driver.save(NoteRecord(QStringLiteral("a"), {}, at(1), policy)));
    await(driver.save(NoteRecord(QStringLiteral("b"), {}, at(1), policy)));
    StorageLogCapture log;
    const auto notes = await(driver.getAll<NoteRecord>(
        [policy](const MorvaneJson &json) {
            if (json.at("id") == "a")
                throw std::invalid_argument("rejected a");
            return NoteRecord::fromJson(json, policy);
        },
        policy));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id(), QStringLiteral("b"));
    EXPECT_TRUE(log.contains(QStringLiteral("rejected a")));
}

} // namespace
