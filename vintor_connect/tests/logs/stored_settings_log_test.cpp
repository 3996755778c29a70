// A holder whose stored value does not read says so in the diagnostic log under "Error", with
// its feature's bracketed name, through the real settings store.
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/diagnostics/diagnostics.h"
#include "features/lines/lines.h"
#include "features/shortcuts/shortcuts.h"
#include "storage/morvane_storage.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vintor;
using namespace morvane;

using vtest::await;

namespace {

class StoredSettingsLog : public ::testing::Test
{
protected:
    void SetUp() override { MorvaneStorage::resetForTesting(); }
    void TearDown() override { MorvaneStorage::resetForTesting(); }
};

TEST_F(StoredSettingsLog, UnreadableValue_LoggedUnderErrorWithTheFeaturesName)
{
    struct Case
    {
        QString key;
        std::function<std::unique_ptr<QObject>()> make;
        QString line; // what the entry's message starts with
    };
    const Case cases[] = {
        {QString::fromLatin1(CentralsNotifier::storageKey),
         [] { return std::make_unique<CentralsNotifier>(); },
         QStringLiteral("[Vintor Centrales] No se pudieron leer las centrales guardadas: ")},
        {QString::fromLatin1(FeatureCodesNotifier::storageKey),
         [] { return std::make_unique<FeatureCodesNotifier>(); },
         QStringLiteral(
             "[Vintor Códigos] No se pudieron leer los códigos de servicio guardados: ")},
        {QString::fromLatin1(KeyboardShortcutsNotifier::storageKey),
         [] { return std::make_unique<KeyboardShortcutsNotifier>(); },
         QStringLiteral("[Vintor Teclado] No se pudieron leer los atajos de teclado: ")},
        {LineModesNotifier::storageKey, [] { return std::make_unique<LineModesNotifier>(); },
         QStringLiteral("[Vintor Líneas] No se pudieron leer los modos de las líneas: ")},
        {CallMuteDefaultsNotifier::storageKey,
         [] { return std::make_unique<CallMuteDefaultsNotifier>(); },
         QStringLiteral(
             "[Vintor Líneas] No se pudieron leer los silencios guardados de las líneas: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // GIVEN the holder's stored value is a number where it keeps a list or an object
        MorvaneStorage::resetForTesting();
        await(MorvaneStorage::setJson(c.key, MorvaneJson(42)));
        const qsizetype start = DiagnosticLog::instance()->size();
        // WHEN the holder loads it
        const std::unique_ptr<QObject> holder = c.make();
        // THEN one line says so under "Error"
        const auto logged = [&] {
            QList<DiagnosticEntry> found;
            const QList<DiagnosticEntry> entries = DiagnosticLog::instance()->entries();
            for (qsizetype i = start; i < entries.size(); ++i) {
                if (entries[i].message().startsWith(c.line))
                    found << entries[i];
            }
            return found;
        };
        ASSERT_TRUE(vtest::waitUntil([&] { return !logged().isEmpty(); }));
        EXPECT_EQ(logged().size(), 1);
        EXPECT_EQ(logged().front().tag(), QStringLiteral("Error"));
    }
}

} // namespace
