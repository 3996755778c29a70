/*
 * Checks how the current locale is chosen, how texts are looked up in that locale, and how Qt's
 * own translations are installed. resolveInitialLocale picks a locale from an optional default,
 * the platform's preferred names and a supported list, and makes it current; translate then reads
 * that locale's table, with Spanish and then the caller's fallback behind it. Locale and tables
 * are shared by the whole process, so the fixture resets them around each of its tests. The
 * built-in tables come in at the first lookup, so the order of lookups and registrations matters.
 */
#include "i18n/morvane_i18n.h"
#include "i18n/morvane_toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace morvane;

namespace {

// Spanish stands first because the first entry is the result when no preferred language is
// supported. Japanese is absent, so a platform preferring ja-JP and then en-US must move on to
// English.
const std::vector<MorvaneLocale> defaultSupported = {
    {QStringLiteral("es"), {}}, {QStringLiteral("en"), {}}, {QStringLiteral("pt"), {}},
    {QStringLiteral("fr"), {}}, {QStringLiteral("de"), {}}, {QStringLiteral("it"), {}}};

// The whole text becomes the language code and the second part stays empty. lang("pt_BR") is
// therefore not split into pt and BR, which the cases on locales kept as written and on codes
// without a table rely on.
MorvaneLocale lang(const char *code)
{
    return {QString::fromLatin1(code), {}};
}

class I18nTest : public ::testing::Test
{
protected:
    void SetUp() override { MorvaneI18n::resetForTesting(); }
    void TearDown() override
    {
        // An empty provider takes the place of the lambda a test installed, so its fixed list
        // cannot reach the next test.
        MorvaneI18n::setPreferredLocalesProviderForTesting({});
        MorvaneI18n::resetForTesting();
    }

    // The list is captured by value because the provider is called later, during resolution, when
    // the caller's temporary list is already gone.
    static void preferring(QStringList names)
    {
        MorvaneI18n::setPreferredLocalesProviderForTesting([names] { return names; });
    }
};

// A default locale wins outright, even if the supported list lacks it. Otherwise the platform's
// names are tried in order, compared by language alone, and the first supported entry of that
// language is returned: pt-PT against en, pt-BR, pt gives pt-BR. With no match the first supported
// locale is taken, and with an empty list Spanish.
TEST_F(I18nTest, ResolveInitialLocale_EachCase_PicksAsTheRulesSay)
{
    struct Case
    {
        const char *name;
        QStringList preferred;
        // Written as {} in a case, this is an empty optional, which leaves the decision to the
        // platform's names.
        std::optional<MorvaneLocale> defaultLocale;
        std::vector<MorvaneLocale> supported;
        MorvaneLocale expected;
    };
    const std::vector<Case> cases{
        {"first preferred shared language wins",
         {QStringLiteral("ja-JP"), QStringLiteral("en-US")},
         {},
         defaultSupported,
         lang("en")},
        {"regional variant gives the bare language",
         {QStringLiteral("pt-BR")},
         {},
         defaultSupported,
         lang("pt")},
        {"underscore form", {QStringLiteral("de_AT")}, {}, defaultSupported, lang("de")},
        {"unsupported falls to the first supported",
         {QStringLiteral("ru-RU")},
         {},
         defaultSupported,
         lang("es")},
        {"platform order decides over the list's",
         {QStringLiteral("it"), QStringLiteral("es")},
         {},
         defaultSupported,
         lang("it")},
        {"case folded on both sides", {QStringLiteral("FR-fr")}, {}, defaultSupported, lang("fr")},
        {"deprecated subtag replaced",
         {QStringLiteral("iw-IL")},
         {},
         {lang("en"), lang("he")},
         lang("he")},
        {"same language twice: the list's first",
         {QStringLiteral("pt-PT")},
         {},
         {lang("en"), {QStringLiteral("pt"), QStringLiteral("BR")}, lang("pt")},
         {QStringLiteral("pt"), QStringLiteral("BR")}},
        {"default locale whatever the platform",
         {QStringLiteral("en-US")},
         lang("fr"),
         {lang("es")},
         lang("fr")},
        {"default locale kept as written",
         {QStringLiteral("en")},
         lang("pt_BR"),
         defaultSupported,
         lang("pt_BR")},
        {"empty supported list", {QStringLiteral("en")}, {}, {}, lang("es")},
    };
    for (const Case &c : cases) {
        // GIVEN the platform's preferred languages
        MorvaneI18n::resetForTesting();
        preferring(c.preferred);
        // WHEN the initial locale is resolved
        const MorvaneLocale resolved =
            MorvaneI18n::resolveInitialLocale(c.defaultLocale, c.supported);
        // THEN it is the expected one, and it is current
        EXPECT_EQ(resolved, c.expected) << c.name << ": " << resolved.toString().toStdString();
        EXPECT_EQ(MorvaneI18n::currentLocale(), c.expected) << c.name;
    }
}

TEST_F(I18nTest, ResolveInitialLocale_PlatformFails_GivesSpanish)
{
    // GIVEN a platform whose languages cannot be read
    MorvaneI18n::setPreferredLocalesProviderForTesting(
        []() -> QStringList { throw std::runtime_error("toolkit not started"); });
    // Makes English current first, which works despite the throwing provider because a default is
    // given. The Spanish result below thus cannot be a locale left over from before, and the
    // exception must not leave resolveInitialLocale.
    MorvaneI18n::resolveInitialLocale(lang("en"), defaultSupported);
    // WHEN the locale is resolved without a default
    // THEN it is Spanish
    EXPECT_EQ(MorvaneI18n::resolveInitialLocale({}, defaultSupported), lang("es"));
}

TEST_F(I18nTest, LocaleNotifier_SignalsOnlyForADifferentLocale)
{
    QSignalSpy spy(MorvaneI18n::localeNotifier(), &MorvaneLocaleNotifier::localeChanged);
    // GIVEN Spanish as the current locale
    // WHEN resolution yields Spanish, then English, then English again
    preferring({QStringLiteral("es-AR")});
    // Spanish is already current after the reset in SetUp, so es-AR resolves to the same value and
    // must not signal.
    MorvaneI18n::resolveInitialLocale({}, defaultSupported);
    EXPECT_EQ(spy.count(), 0);
    preferring({QStringLiteral("en-GB")});
    MorvaneI18n::resolveInitialLocale({}, defaultSupported);
    // The repeat resolves to English again and must add no signal, which keeps the count at one.
    MorvaneI18n::resolveInitialLocale({}, defaultSupported);
    // THEN it signalled once, with the new value
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(MorvaneI18n::localeNotifier()->localeName(), QStringLiteral("en"));
}

TEST_F(I18nTest, BuiltInTables_HaveTheListedSizesKeysAndNoDuplicates)
{
    // GIVEN the first lookup
    (void)MorvaneI18n::translate(QStringLiteral("common.cancel"), QString());
    // THEN Spanish and English hold 214 entries with the same keys, the others 129 of them
    const auto es = MorvaneI18n::table(QStringLiteral("es"));
    EXPECT_EQ(es.size(), 214);
    EXPECT_EQ(MorvaneI18n::table(QStringLiteral("en")).keys().size(), 214);
    // Kept in a named list because each keys() call returns a new one, and begin() and end() must
    // belong to the same list. The lambda below does this for English. Sets are compared so that
    // key order does not count.
    const QStringList esKeys = es.keys();
    EXPECT_EQ(QSet<QString>(esKeys.begin(), esKeys.end()), [] {
        const QStringList en = MorvaneI18n::table(QStringLiteral("en")).keys();
        return QSet<QString>(en.begin(), en.end());
    }());
    int total = 0;
    for (const MorvaneLocale &locale : MorvaneI18n::supportedLocales()) {
        const auto table = MorvaneI18n::table(locale.languageCode);
        total += int(table.size());
        if (locale.languageCode == QLatin1String("es") ||
            locale.languageCode == QLatin1String("en"))
            continue;
        // These tables lack 214 - 129 = 85 of the Spanish keys. A lookup of one of those gives the
        // Spanish text, as the auth.cloud_account case for German shows.
        EXPECT_EQ(table.size(), 129) << locale.languageCode.toStdString();
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            EXPECT_TRUE(es.contains(it.key())) << it.key().toStdString();
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        }
    }
    // Two tables of 214 and six of 129 make 428 + 774 = 1202, so this also pins the supported
    // locales at eight. A key added to the built-in tables changes this sum and the sizes above.
    EXPECT_EQ(total, 1202);
    EXPECT_EQ(MorvaneI18n::table(QStringLiteral("zh"))
                      .value(QStringLiteral("theme.tarsel_automation.name")) ==
                  QStringLiteral("Tarsel Automation"),
              false);
    EXPECT_EQ(MorvaneI18n::table(QStringLiteral("ja"))
                  .value(QStringLiteral("theme.tarsel_automation.name")),
              QStringLiteral("Tarsel Automation"));
}

TEST_F(I18nTest, Translate_EachCase_FallsBackAndReplacesInOrder)
{
    struct Case
    {
        const char *name;
        MorvaneLocale locale;
        const char *key;
        // Mostly "x", a text no table is expected to give, so a key that is wrongly not found
        // shows up as "x" in the failure message.
        const char *fallback;
        // The order counts, since each argument is replaced over the whole text before the next
        // one. With wins = {matches} and then matches = 3, the first step puts {matches} in both
        // places and the second turns both into 3. With wins = 2 and then matches = {wins}, the
        // inserted {wins} stays, because its turn has passed.
        MorvaneI18nArgs args;
        QString expected;
    };
    const auto profile = [](QVariant v) { return MorvaneI18nArgs{{QStringLiteral("profile"), v}}; };
    const std::vector<Case> cases{
        {"current language",
         lang("ja"),
         "workspace.empty_placeholder",
         "x",
         {},
         QStringLiteral("利用可能なワークスペース")},
        {"German table",
         lang("de"),
         "workspace.empty_placeholder",
         "x",
         {},
         QStringLiteral("Verfügbarer Arbeitsbereich")},
        {"language without a table: Spanish",
         lang("ru"),
         "workspace.empty_placeholder",
         "x",
         {},
         QStringLiteral("Espacio de trabajo disponible")},
        {"code in capitals names no table",
         lang("EN"),
         "common.close",
         "x",
         {},
         QStringLiteral("Cerrar")},
        {"code with a region names no table",
         lang("en_US"),
         "common.close",
         "x",
         {},
         QStringLiteral("Cerrar")},
        {"key only in es and en, looked up in de",
         lang("de"),
         "auth.cloud_account",
         "x",
         {},
         QStringLiteral("Cuenta en la nube")},
        {"English key of the es/en part",
         lang("en"),
         "display.mode_portrait",
         "x",
         {},
         QStringLiteral("Portrait")},
        {"missing everywhere: the fallback",
         lang("en"),
         "notifications.title",
         "Notificaciones",
         {},
         QStringLiteral("Notificaciones")},
        {"placeholder replaced", lang("es"), "device_profile.options_for", "x",
         profile(QStringLiteral("compact")), QStringLiteral("OPCIONES DE: compact")},
        {"no arguments keep the placeholder",
         lang("es"),
         "device_profile.options_for",
         "x",
         {},
         QStringLiteral("OPCIONES DE: {profile}")},
        {"absent value prints null", lang("en"), "device_profile.forced_manual", "x",
         profile(QVariant()), QStringLiteral("Manually forcing: null")},
        {"arguments apply to the fallback, twice",
         lang("es"),
         "nope.key",
         "{a}-{a}",
         {{QStringLiteral("a"), 7}},
         QStringLiteral("7-7")},
        {"a value holding a later placeholder is replaced too",
         lang("en"),
         "profile.stats",
         "x",
         {{QStringLiteral("wins"), QStringLiteral("{matches}")}, {QStringLiteral("matches"), 3}},
         QStringLiteral("3 Wins / 3 Matches")},
        {"an earlier argument's placeholder in a later value stays",
         lang("en"),
         "profile.stats",
         "x",
         {{QStringLiteral("wins"), 2}, {QStringLiteral("matches"), QStringLiteral("{wins}")}},
         QStringLiteral("2 Wins / {wins} Matches")},
        {"argument without a placeholder changes nothing",
         lang("es"),
         "common.cancel",
         "x",
         {{QStringLiteral("count"), 1}},
         QStringLiteral("Cancelar")},
    };
    // Each locale is passed as the default, which is taken as written, so ru, EN and en_US become
    // current although no table has those names.
    for (const Case &c : cases) {
        // GIVEN the current locale
        MorvaneI18n::resolveInitialLocale(c.locale, {});
        // WHEN the key is looked up
        const QString text = MorvaneI18n::translate(QString::fromLatin1(c.key),
                                                    QString::fromUtf8(c.fallback), c.args);
        // THEN the text is the expected one
        EXPECT_EQ(text, c.expected) << c.name << ": " << text.toStdString();
    }
}

// The first lookup writes the built-in entries over what was registered earlier, key by key:
// common.cancel goes back to Cancelar, while extra.key, which has no built-in text, survives.
// Later registrations are written over the built-in entries instead.
TEST_F(I18nTest, RegisterTranslations_BeforeFirstLookupIsReplaced_AfterItReplaces)
{
    // GIVEN an entry registered before the first lookup
    MorvaneI18n::registerTranslations(QStringLiteral("es"),
                                      {{QStringLiteral("common.cancel"), QStringLiteral("Anular")},
                                       {QStringLiteral("extra.key"), QStringLiteral("Extra")}});
    // THEN the built-in text wins, and the other entry stays
    EXPECT_EQ(MorvaneI18n::translate(QStringLiteral("common.cancel"), {}),
              QStringLiteral("Cancelar"));
    EXPECT_EQ(MorvaneI18n::translate(QStringLiteral("extra.key"), {}), QStringLiteral("Extra"));
    // WHEN it is registered after the first lookup
    MorvaneI18n::registerTranslations(
        QStringLiteral("es"), {{QStringLiteral("common.cancel"), QStringLiteral("Anular")}});
    // THEN it replaces the built-in text
    EXPECT_EQ(MorvaneI18n::translate(QStringLiteral("common.cancel"), {}),
              QStringLiteral("Anular"));
}

// Needs no fixture for the locale, because the preferred names are handed straight to
// resolveFrameLocale instead of coming from the provider.
TEST(ToolkitTranslations, FrameLocaleAndQtTexts_FollowThePreferredLanguage)
{
    // GIVEN Japanese first, which the frame supports (unlike the service's default list)
    const auto frame = MorvaneToolkitTranslations::resolveFrameLocale(
        {QStringLiteral("ja-JP"), QStringLiteral("en")}, MorvaneI18n::supportedLocales());
    EXPECT_EQ(frame.languageCode, QStringLiteral("ja"));
    EXPECT_EQ(MorvaneToolkitTranslations::resolveFrameLocale({QStringLiteral("ru")},
                                                             MorvaneI18n::supportedLocales())
                  .languageCode,
              QStringLiteral("es"));
    // WHEN Qt's translations are installed for German, then for Portuguese (no bare "pt" file)
    ASSERT_TRUE(MorvaneToolkitTranslations::install(lang("de")))
        << "Debian's Qt 6 translations are missing from "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    // Read before the next install, which replaces the German texts with the Portuguese ones.
    const QString german = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_TRUE(MorvaneToolkitTranslations::install(lang("pt")));
    const QString portuguese = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // THEN Qt's own texts follow, one language at a time
    EXPECT_EQ(german, QStringLiteral("Abbrechen"));
    EXPECT_EQ(portuguese, QStringLiteral("Cancelar"));
    // A language without Qt translations is reported by the return value, so callers can tell it
    // from a successful install.
    EXPECT_FALSE(MorvaneToolkitTranslations::install(lang("xx")));
    EXPECT_TRUE(MorvaneToolkitTranslations::install(lang("es")));
}

} // namespace
