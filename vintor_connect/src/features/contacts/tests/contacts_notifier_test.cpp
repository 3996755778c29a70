/*
 * Runs the contacts notifier against a real database file and checks that the list in memory and
 * the stored rows agree after saves, removals and imports. A test usually restarts, loads a
 * notifier, changes something, and then reads the file again through a fresh notifier. Some tests
 * alter or lock the file from outside to make an operation fail; the list, the count of change
 * signals and, for a replacing import, the stored rows must then be as before. The order of
 * restart, load and damage matters, because it decides which step meets the failure.
 */
#include "accounts_test_support.h"
#include "data/morvane_data.h"
#include "features/contacts/contacts.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <vtest/await.h>

#include <sqlite3.h>

#include <functional>

using namespace vintor;
using namespace accounts_test;

namespace {

// The number has a default because these tests compare contacts by name.
Contact contact(const QString &id, const QString &name,
                const QString &number = QStringLiteral("100"))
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
        // Loading goes on after the constructor returns, so reading the state at once could show
        // an empty list. A timeout marks the test as failed but still returns the notifier.
        EXPECT_TRUE(vtest::waitUntil([&] { return notifier->isLoaded(); }));
        return notifier;
    }
    /// The records in vintor_app.db, as a new run reads them.
    QStringList storedNames()
    {
        restart();
        // The temporary notifier lives until the end of this statement, long enough for the names
        // to be copied out.
        return names(loadedNotifier()->state());
    }
    QString appDb() { return databaseFile(QStringLiteral("vintor_app.db")); }
};

/// Another connection to the file that holds its write lock while alive.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString &path)
    {
        // `EXPECT_` is used because the `ASSERT_` macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &_db), SQLITE_OK);
        // `IMMEDIATE` takes the write lock now; a plain `BEGIN` would wait for the first write and
        // block nobody.
        EXPECT_EQ(sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(_db);
    }
    ~WriteLockHolder()
    {
        // Ends the transaction and frees the lock, so other connections can write again.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(_db);
    }
    // A copy would close the same connection twice.
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

private:
    sqlite3 *_db = nullptr;
};

} // namespace

TEST_F(ContactsNotifierTest, SaveAndRemove_KeepSortedAndReachVintorAppDb)
{
    auto notifier = loadedNotifier();
    EXPECT_TRUE(notifier->state().isEmpty());
    // Created after the load, so the count at the end covers only the changes made here.
    QSignalSpy changes(notifier.get(), &ContactsNotifier::stateChanged);
    // Saved out of order and with one capital, so the expected list proves a sort that ignores
    // case.
    for (const auto &[id, name] : {std::pair{"1", "bruno"}, {"2", "Carla"}, {"3", "ana"}})
        ASSERT_TRUE(await(notifier->save(contact(QString::fromUtf8(id), QString::fromUtf8(name))))
                        .isSuccess());
    EXPECT_EQ(names(notifier->state()), (QStringList{QStringLiteral("ana"), QStringLiteral("bruno"),
                                                     QStringLiteral("Carla")}));
    // Saving an existing id replaces it and sorts again.
    ASSERT_TRUE(await(notifier->save(contact(QStringLiteral("1"), QStringLiteral("Zacarías"))))
                    .isSuccess());
    EXPECT_EQ(names(notifier->state()), (QStringList{QStringLiteral("ana"), QStringLiteral("Carla"),
                                                     QStringLiteral("Zacarías")}));
    ASSERT_TRUE(await(notifier->remove(QStringLiteral("2"))).isSuccess());
    EXPECT_EQ(names(notifier->state()),
              (QStringList{QStringLiteral("ana"), QStringLiteral("Zacarías")}));
    // Three new contacts, one replaced and one removed make five, one signal for each change.
    EXPECT_EQ(changes.count(), 5);
    // The records are rows of the "contacts" table of vintor_app.db.
    const auto rows = queryFile(appDb(), QStringLiteral("SELECT id FROM contacts ORDER BY id"));
    // Ends the test on a wrong size, since the next line reads the first row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], QStringLiteral("1"));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("ana"), QStringLiteral("Zacarías")}));
}

TEST_F(ContactsNotifierTest, Load_RecordThatDoesNotRead_LeavesTheListEmpty)
{
    {
        // The block ends this notifier before the file is changed behind its back.
        auto notifier = loadedNotifier();
        ASSERT_TRUE(
            await(notifier->save(contact(QStringLiteral("1"), QStringLiteral("Ana")))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact(QStringLiteral("2"), QStringLiteral("Bruno"))))
                        .isSuccess());
    }
    // The new data has no name, which a contact needs in order to be read.
    storage_test::execFile(
        appDb(), QStringLiteral("UPDATE contacts SET data = '{\"id\": \"2\", \"number\": \"1\"}' "
                                "WHERE id = '2'"));
    restart();
    auto notifier = loadedNotifier();
    // Contact "1" is still readable, yet it is not shown either: one bad record empties the whole
    // list, not just its own place.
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
        {false, {QStringLiteral("Ana"), QStringLiteral("Beatriz"), QStringLiteral("Dora")}},
        {true, {QStringLiteral("Beatriz"), QStringLiteral("Dora")}},
    };
    for (const Case &c : cases) {
        restart();
        auto notifier = loadedNotifier();
        // The cases share one database file, so a replacing import of nothing clears what the case
        // before left.
        ASSERT_TRUE(await(notifier->import({}, true)).isSuccess());
        ASSERT_TRUE(
            await(notifier->save(contact(QStringLiteral("1"), QStringLiteral("Ana")))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact(QStringLiteral("2"), QStringLiteral("Bruno"))))
                        .isSuccess());
        const auto imported =
            await(notifier->import({contact(QStringLiteral("4"), QStringLiteral("Dora")),
                                    contact(QStringLiteral("2"), QStringLiteral("Beatriz"))},
                                   c.replace));
        ASSERT_TRUE(imported.isSuccess()) << imported.toString().toStdString();
        // Counts the contacts handed in, not the size of the list: the merge also returns 2,
        // though the list then holds three.
        EXPECT_EQ(imported.value(), 2);
        EXPECT_EQ(names(notifier->state()), c.expected) << c.replace;
        EXPECT_EQ(storedNames(), c.expected) << c.replace;
    }
}

TEST_F(ContactsNotifierTest, StoreFails_SaveDeleteImportReportTheirFailure_ListUnchanged)
{
    // GIVEN a "contacts" table that no record fits, so every write and read of it fails
    ASSERT_TRUE(QDir().mkpath(QFileInfo(appDb()).path()));
    // Created before the notifier exists, so its load already meets the table that does not fit.
    storage_test::execFile(appDb(), QStringLiteral("CREATE TABLE contacts (other TEXT)"));
    restart();
    auto notifier = loadedNotifier();
    // A load that fails still ends as loaded, with an empty list.
    EXPECT_TRUE(notifier->state().isEmpty());
    QSignalSpy changes(notifier.get(), &ContactsNotifier::stateChanged);
    const auto saved = await(notifier->save(contact(QStringLiteral("1"), QStringLiteral("Ana"))));
    ASSERT_TRUE(saved.isError());
    EXPECT_TRUE(saved.failure().isStorageFailure());
    EXPECT_EQ(saved.failure().message(), QStringLiteral("No se pudo guardar el contacto"));
    const auto removed = await(notifier->remove(QStringLiteral("1")));
    ASSERT_TRUE(removed.isError());
    EXPECT_EQ(removed.failure().message(), QStringLiteral("No se pudo borrar el contacto"));
    const auto imported =
        await(notifier->import({contact(QStringLiteral("2"), QStringLiteral("Bruno"))}, false));
    ASSERT_TRUE(imported.isError());
    EXPECT_TRUE(imported.failure().isStorageFailure());
    EXPECT_EQ(imported.failure().message(), QStringLiteral("No se pudo importar la agenda"));
    EXPECT_TRUE(notifier->state().isEmpty());
    // Neither the failed load seen above nor any of the three failed changes may announce a new
    // state; the spy covers the three changes.
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ContactsNotifierTest, ChangesWhileLoading_StayOverWhatTheLoadReads)
{
    {
        auto notifier = loadedNotifier();
        ASSERT_TRUE(
            await(notifier->save(contact(QStringLiteral("1"), QStringLiteral("Ana")))).isSuccess());
        ASSERT_TRUE(await(notifier->save(contact(QStringLiteral("2"), QStringLiteral("Bruno"))))
                        .isSuccess());
    }
    restart();
    // WHEN a contact is renamed and another deleted as soon as the holder exists
    auto notifier = std::make_unique<ContactsNotifier>();
    // Both changes are started without waiting for the load, so they overlap with its reading of
    // "Ana" and "Bruno".
    auto renaming = notifier->save(contact(QStringLiteral("1"), QStringLiteral("Amalia")));
    auto removing = notifier->remove(QStringLiteral("2"));
    ASSERT_TRUE(await(std::move(renaming)).isSuccess());
    ASSERT_TRUE(await(std::move(removing)).isSuccess());
    ASSERT_TRUE(vtest::waitUntil([&] { return notifier->isLoaded(); }));
    // THEN the list shows the changes, whichever finished first
    EXPECT_EQ(names(notifier->state()), (QStringList{QStringLiteral("Amalia")}));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Amalia")}));
}

TEST_F(ContactsNotifierTest, ReplacingImportThatFails_LeavesTheStoredAddressBook)
{
    struct Case
    {
        const char *what;
        /// Makes the import fail; what it gives back undoes that.
        std::function<std::function<void()>()> hostile;
    };
    const Case cases[] = {
        {"another connection holds the write lock",
         [this] {
             // Shared ownership is needed because `std::function` must be able to copy its lambda,
             // and the lock holder cannot be copied.
             auto holder = std::make_shared<WriteLockHolder>(appDb());
             // `mutable` lets the lambda reset its own pointer, the last owner, which releases the
             // lock.
             return std::function<void()>([holder]() mutable { holder.reset(); });
         }},
        {"the file refuses the third save",
         [this] {
             // The trigger refuses the third of the twenty contacts, so the failure comes after
             // others could already be written. `ABORT` undoes only the failing statement, so the
             // import itself has to roll back the rest.
             storage_test::execFile(
                 appDb(),
                 QStringLiteral(
                     "CREATE TRIGGER refuse_third BEFORE INSERT ON contacts "
                     "WHEN NEW.id = 'imp-03' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
             return std::function<void()>([this] {
                 storage_test::execFile(appDb(), QStringLiteral("DROP TRIGGER refuse_third"));
             });
         }},
    };
    // Already in alphabetical order, so the sorted list can be compared with it directly.
    const QStringList five{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"),
                           QStringLiteral("Dora"), QStringLiteral("Elena")};
    QList<Contact> twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << contact(QStringLiteral("imp-%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("Importado %1").arg(i));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // GIVEN five stored contacts
        restart();
        {
            auto notifier = loadedNotifier();
            // Clears what the earlier case stored, so each case starts with the same five
            // contacts.
            ASSERT_TRUE(await(notifier->import({}, true)).isSuccess());
            for (int i = 0; i < five.size(); ++i)
                ASSERT_TRUE(
                    await(notifier->save(contact(QString::number(i + 1), five[i]))).isSuccess());
        }
        restart();
        auto notifier = loadedNotifier();
        ASSERT_EQ(names(notifier->state()), five);
        QSignalSpy changes(notifier.get(), &ContactsNotifier::stateChanged);
        // Done after the load and the setup, so only the import meets the obstacle.
        const std::function<void()> undo = c.hostile();
        // WHEN a replacing import of twenty fails
        const auto imported = await(notifier->import(twenty, true));
        // Undone before the checks, so a failed one cannot leave the lock or the trigger to the
        // next case, and the file can be read back freely.
        undo();
        // THEN the holder says so and still shows the five
        ASSERT_TRUE(imported.isError());
        EXPECT_TRUE(imported.failure().isStorageFailure());
        EXPECT_EQ(imported.failure().message(), QStringLiteral("No se pudo importar la agenda"));
        EXPECT_EQ(names(notifier->state()), five);
        // No signal may tell views of a half-done replacement.
        EXPECT_EQ(changes.count(), 0);
        // AND the file holds the five, as the next start reads them
        EXPECT_EQ(queryFile(appDb(), QStringLiteral("SELECT id FROM contacts")).size(), 5u);
        // Comes last, as it restarts and reads the file through a new notifier.
        EXPECT_EQ(storedNames(), five);
    }
}
