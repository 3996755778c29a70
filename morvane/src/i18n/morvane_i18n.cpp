/*
 * Looks up texts by key for a current locale and decides which locale that is. One function-local
 * state object holds the tables, the current locale and an optional source of preferred languages.
 * The first lookup merges in the built-in tables; it then tries the current language, Spanish and
 * the caller's fallback before filling placeholders. A locale change is written to the state and
 * then passed to the notifier, which signals if it differs.
 */
#include "morvane_i18n.h"

#include "builtin_tables.h"

#include <QLocale>
#include <QRegularExpression>

namespace morvane {

namespace {

struct I18nState
{
    QHash<QString, QHash<QString, QString>> translations;
    MorvaneLocale current{QStringLiteral("es"), {}};
    bool builtInsRegistered = false;
    std::function<QStringList()> preferredProvider;
};

I18nState &state()
{
    static I18nState s;
    return s;
}

const QString spanish = QStringLiteral("es");

void ensureDefaultTranslations()
{
    I18nState &s = state();
    if (s.builtInsRegistered)
        return;
    // Flag first: a lookup made while registering must not start it again.
    s.builtInsRegistered = true;
    // Built-in texts go through the ordinary merge: they replace earlier entries with the same
    // key, and later registrations replace them.
    for (const auto &table : builtin_translations::tables()) {
        QHash<QString, QString> entries;
        for (const auto &[key, text] : table.entries)
            entries.insert(key, text);
        MorvaneI18n::registerTranslations(table.code, entries);
    }
}

void setCurrent(const MorvaneLocale &locale)
{
    // The state changes first, so a directly connected slot that calls `translate` on the signal
    // already gets the new language.
    state().current = locale;
    MorvaneI18n::localeNotifier()->setLocale(locale);
}

QString argumentText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

} // namespace

QString MorvaneLocale::toString() const
{
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QString MorvaneLocale::canonicalLanguageCode() const
{
    // Deprecated language subtags of the IANA registry with their preferred values.
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("sh"), QStringLiteral("sr")}, {QStringLiteral("no"), QStringLiteral("nb")},
    };
    // An unlisted code comes back unchanged. The match is case-sensitive: "iw" gives "he", "IW"
    // stays "IW".
    return replaced.value(languageCode, languageCode);
}

MorvaneLocale MorvaneLocale::fromPlatformName(const QString &name)
{
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")));
    MorvaneLocale locale;
    locale.languageCode = parts.value(0);
    // Script subtags ("zh-Hant-TW") have four letters; the region is what follows.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // "zh-Hant-TW" skips "Hant" and takes "TW"; "ja" does not enter the loop and keeps an
        // empty region.
        if (parts.at(i).size() != 4) {
            locale.countryCode = parts.at(i);
            break;
        }
    }
    return locale;
}

void MorvaneLocaleNotifier::setLocale(const MorvaneLocale &locale)
{
    // The region counts too: going from "pt" to "pt_BR" signals, setting "pt_BR" again does not.
    if (locale == _locale)
        return;
    _locale = locale;
    Q_EMIT localeChanged();
}

QString MorvaneI18n::translate(const QString &key, const QString &fallback,
                               const MorvaneI18nArgs &args)
{
    ensureDefaultTranslations();
    const I18nState &s = state();
    QString text = fallback;
    const auto table = s.translations.constFind(s.current.canonicalLanguageCode());
    // The fallback is decided per key, so a table that lacks one text still serves its others.
    if (table != s.translations.constEnd() && table->contains(key)) {
        text = table->value(key);
    } else if (const auto es = s.translations.constFind(spanish);
               es != s.translations.constEnd() && es->contains(key)) {
        text = es->value(key);
    }
    // Values are inserted one after another into the changing text: with a = "{b}" and then b =
    // "x", "{a}" ends as "x".
    for (const auto &[name, value] : args)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), argumentText(value));
    return text;
}

void MorvaneI18n::registerTranslations(const QString &code, const QHash<QString, QString> &entries)
{
    // An unknown code starts from an empty table; a known one keeps the texts that `entries` does
    // not name.
    QHash<QString, QString> table = state().translations.value(code);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        table.insert(it.key(), it.value());
    state().translations.insert(code, table);
}

QStringList MorvaneI18n::platformPreferredLocales()
{
    if (state().preferredProvider)
        return state().preferredProvider();
    return QLocale::system().uiLanguages();
}

MorvaneLocale MorvaneI18n::resolveInitialLocale(const std::optional<MorvaneLocale> &defaultLocale,
                                                const std::vector<MorvaneLocale> &supported)
{
    if (defaultLocale) {
        // An explicit default is taken as it is, without checking it against `supported`.
        setCurrent(*defaultLocale);
        return *defaultLocale;
    }
    MorvaneLocale chosen{spanish, {}};
    try {
        if (!supported.empty()) {
            chosen = supported.front();
            bool matched = false;
            for (const QString &name : platformPreferredLocales()) {
                const QString preferred =
                    MorvaneLocale::fromPlatformName(name).canonicalLanguageCode().toLower();
                for (const MorvaneLocale &candidate : supported) {
                    // With "ja-JP", "pt-BR" preferred and en, pt supported, "ja" finds nothing and
                    // "pt" picks the supported entry, so the result carries no region BR.
                    if (candidate.canonicalLanguageCode().toLower() == preferred) {
                        chosen = candidate;
                        matched = true;
                        break;
                    }
                }
                // The inner break ends just the candidate loop; without this one a later
                // preference could replace the match.
                if (matched)
                    break;
            }
        }
    } catch (...) {
        // The platform could not tell its languages: Spanish, as before start-up.
        chosen = MorvaneLocale{spanish, {}};
    }
    setCurrent(chosen);
    return chosen;
}

MorvaneLocale MorvaneI18n::currentLocale()
{
    return state().current;
}

std::vector<MorvaneLocale> MorvaneI18n::supportedLocales()
{
    std::vector<MorvaneLocale> locales;
    for (const char *code : {"es", "en", "pt", "fr", "de", "it", "ja", "zh"})
        locales.push_back({QString::fromLatin1(code), {}});
    return locales;
}

MorvaneLocaleNotifier *MorvaneI18n::localeNotifier()
{
    // Created once and not deleted here, so connections outlast `resetForTesting`.
    static auto *notifier = new MorvaneLocaleNotifier;
    return notifier;
}

QHash<QString, QString> MorvaneI18n::table(const QString &code)
{
    return state().translations.value(code);
}

void MorvaneI18n::setPreferredLocalesProviderForTesting(std::function<QStringList()> provider)
{
    state().preferredProvider = std::move(provider);
}

void MorvaneI18n::resetForTesting()
{
    I18nState &s = state();
    s.translations.clear();
    // Cleared with the tables so the next lookup registers the built-ins again; the
    // preferred-language provider stays set.
    s.builtInsRegistered = false;
    setCurrent(MorvaneLocale{spanish, {}});
}

} // namespace morvane
