#include "accounts_test_support.h"
#include "data/morvane_data.h"
#include "features/contacts/contacts.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <vtest/await.h>

using namespace vintor;
using namespace accounts_test;

namespace {

Contact contact(const QString &id, const QString &name, const QString &number = "100")
{
    Contact::Fields f;
    f.id = id;
    f.name = name;
    f.number = number;
    return Contact(std::move(f));
}

QStringList names(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.name();
    return out;
}

class ContactsNotifierTest : public ShippedConfigTest
{
protected:
    std::unique_ptr<ContactsNotifier> loadedNotifier()
    {
        auto notifier = std::make_unique<ContactsNotifier>();
        EXPECT_TRUE(vtest::waitUntil([&] { return notifier->isLoaded(); }));
        return notifier;
    }
    /// The records in vintor_app.db, as a new run reads them.
    QStringList storedNames()
    {
        restart();
        return names(loadedNotifier()->state());
    }
    QString appDb() { return databaseFile("vintor_app.db"); }
};

} // namespace

TEST_F(ContactsNotifierTest, SaveAndRemove_KeepSortedAndReachVintorAppDb)
{
    auto notifier = loadedNotifier();
    EXPECT_TRUE(notifier->state().isEmpty());
    QSignalSpy changes(notifier.get(), &ContactsNotifier::stateChanged);
    for (const auto &[id, name] : {std::pair{"1", "bruno"}, {"2", "Carla"}, {"3", "ana"}})
        ASSERT_TRUE(await(notifier->save(contact(id, name))).isSuccess());
    EXPECT_EQ(names(notifier->state()), (QStringList{"ana", "bruno", "Carla"}));
    // Saving an existing id replaces it and sorts again.
    ASSERT_TRUE(await(notifier->save(contact("1", "Zacarías"))).isSuccess());
    EXPECT_EQ(names(notifier->state()), (QStringList{"ana", "Carla", "Zacarías"}));
    ASSERT_TRUE(await(notifier->remove(QStringLiteral("2"))).isSuccess());
    EXPECT_EQ(names(notifier->state()), (QStringList{"ana", "Zacarías"}));
    EXPECT_EQ(changes.count(), 5);
    // The records are rows of the "contacts" table of vintor_app.db.
    const auto rows = queryFile(appDb(), "SELECT id FROM contacts ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(storedNames(), (QStringList{"ana", "Zacarías"}));
}

TEST_F(ContactsNotifierTest, Load_RecordThatDoesNotRead_LeavesTheListEmpty)
{
    {
        auto notifier = loadedNotifier();
        ASSERT_TRUE(await(notifier->save(contact("1", "Ana"))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact("2", "Bruno"))).isSuccess());
    }
    storage_test::execFile(appDb(),
                           "UPDATE contacts SET data = '{\"id\": \"2\", \"number\": \"1\"}' "
                           "WHERE id = '2'");
    restart();
    auto notifier = loadedNotifier();
    EXPECT_TRUE(notifier->state().isEmpty());
}

TEST_F(ContactsNotifierTest, Import_MergeAndReplace)
{
    struct Case
    {
        bool replace;
        QStringList expected;
    };
    const Case cases[] = {
        // The imported "2" replaces the stored one; "1" stays; "4" joins.
        {false, {"Ana", "Beatriz", "Dora"}},
        {true, {"Beatriz", "Dora"}},
    };
    for (const Case &c : cases) {
        restart();
        auto notifier = loadedNotifier();
        ASSERT_TRUE(await(notifier->import({}, true)).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact("1", "Ana"))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact("2", "Bruno"))).isSuccess());
        const auto imported =
            await(notifier->import({contact("4", "Dora"), contact("2", "Beatriz")}, c.replace));
        ASSERT_TRUE(imported.isSuccess()) << imported.toString().toStdString();
        EXPECT_EQ(imported.value(), 2);
        EXPECT_EQ(names(notifier->state()), c.expected) << c.replace;
        EXPECT_EQ(storedNames(), c.expected) << c.replace;
    }
}

TEST_F(ContactsNotifierTest, StoreFails_SaveDeleteImportReportTheirFailure_ListUnchanged)
{
    // GIVEN a "contacts" table that no record fits, so every write and read of it fails
    ASSERT_TRUE(QDir().mkpath(QFileInfo(appDb()).path()));
    storage_test::execFile(appDb(), "CREATE TABLE contacts (other TEXT)");
    restart();
    auto notifier = loadedNotifier();
    EXPECT_TRUE(notifier->state().isEmpty());
    QSignalSpy changes(notifier.get(), &ContactsNotifier::stateChanged);
    const auto saved = await(notifier->save(contact("1", "Ana")));
    ASSERT_TRUE(saved.isError());
    EXPECT_TRUE(saved.failure().isStorageFailure());
    EXPECT_EQ(saved.failure().message(), "No se pudo guardar el contacto");
    const auto removed = await(notifier->remove(QStringLiteral("1")));
    ASSERT_TRUE(removed.isError());
    EXPECT_EQ(removed.failure().message(), "No se pudo borrar el contacto");
    const auto imported = await(notifier->import({contact("2", "Bruno")}, false));
    ASSERT_TRUE(imported.isError());
    EXPECT_TRUE(imported.failure().isStorageFailure());
    EXPECT_EQ(imported.failure().message(), "No se pudo importar la agenda");
    EXPECT_TRUE(notifier->state().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ContactsNotifierTest, ChangesWhileLoading_StayOverWhatTheLoadReads)
{
    {
        auto notifier = loadedNotifier();
        ASSERT_TRUE(await(notifier->save(contact("1", "Ana"))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact("2", "Bruno"))).isSuccess());
    }
    restart();
    // WHEN a contact is renamed and another deleted as soon as the holder exists
    auto notifier = std::make_unique<ContactsNotifier>();
    auto renaming = notifier->save(contact("1", "Amalia"));
    auto removing = notifier->remove(QStringLiteral("2"));
    ASSERT_TRUE(await(std::move(renaming)).isSuccess());
    ASSERT_TRUE(await(std::move(removing)).isSuccess());
    ASSERT_TRUE(vtest::waitUntil([&] { return notifier->isLoaded(); }));
    // THEN the list shows the changes, whichever finished first
    EXPECT_EQ(names(notifier->state()), (QStringList{"Amalia"}));
    EXPECT_EQ(storedNames(), (QStringList{"Amalia"}));
}
