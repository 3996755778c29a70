#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

/// A language code and an optional region, as written ("pt", "pt_BR" unsplit, "FR" kept).
struct MorvaneLocale
{
    QString languageCode;
    QString countryCode;

    /// "pt" or "pt_BR".
    [[nodiscard]] QString toString() const;
    /// The language code with a deprecated subtag replaced ("iw" reads as "he"); case kept.
    [[nodiscard]] QString canonicalLanguageCode() const;

    /// Splits a platform locale name ("pt-BR", "pt_BR", "ja") into language and region.
    static MorvaneLocale fromPlatformName(const QString &name);

    friend bool operator==(const MorvaneLocale &, const MorvaneLocale &) = default;
};

/// The placeholder values of a lookup, applied in this order.
using MorvaneI18nArgs = std::vector<std::pair<QString, QVariant>>;

/// Publishes the current locale; signals when it changes to a different one.
class MorvaneLocaleNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString locale READ localeName NOTIFY localeChanged)
public:
    [[nodiscard]] const MorvaneLocale &locale() const { return _locale; }
    [[nodiscard]] QString localeName() const { return _locale.toString(); }
    void setLocale(const MorvaneLocale &locale);

Q_SIGNALS:
    void localeChanged();

private:
    MorvaneLocale _locale{QStringLiteral("es"), {}};
};

/// The framework's translations: one table per language code, the current locale (Spanish
/// until start-up resolves it) and lookups that fall back to Spanish and then to the
/// caller's text, so a lookup never fails.
class MorvaneI18n
{
public:
    MorvaneI18n() = delete;

    /// The text of `key` in the current language, else in Spanish, else `fallback`; then each
    /// "{name}" of `args` replaced in order. The first call registers the built-in tables.
    static QString translate(const QString &key, const QString &fallback,
                             const MorvaneI18nArgs &args = {});
    /// The same lookup, as screens write it.
    static QString t(const QString &key, const QString &fallback, const MorvaneI18nArgs &args = {})
    {
        return translate(key, fallback, args);
    }

    /// Merges `entries` into the table of exactly `code` (no case folding).
    static void registerTranslations(const QString &code, const QHash<QString, QString> &entries);

    /// Sets and publishes the current locale: `defaultLocale` when given; otherwise the first
    /// supported locale whose language the platform's preferred languages share (the
    /// platform's order decides), else the first supported one, else Spanish.
    static MorvaneLocale resolveInitialLocale(const std::optional<MorvaneLocale> &defaultLocale,
                                              const std::vector<MorvaneLocale> &supported);

    [[nodiscard]] static MorvaneLocale currentLocale();
    /// The eight built-in languages, language code alone.
    [[nodiscard]] static std::vector<MorvaneLocale> supportedLocales();
    [[nodiscard]] static MorvaneLocaleNotifier *localeNotifier();

    /// The platform's preferred locale names in its order (`QLocale::system().uiLanguages()`).
    [[nodiscard]] static QStringList platformPreferredLocales();

    /// The texts of a table (empty when there is none); for inspection.
    [[nodiscard]] static QHash<QString, QString> table(const QString &code);

    /// Tests only: the platform's preferred languages come from `provider` (which may throw);
    /// an empty function restores the platform's.
    static void setPreferredLocalesProviderForTesting(std::function<QStringList()> provider);
    /// Tests only: no tables, Spanish, no built-in tables registered.
    static void resetForTesting();
};

} // namespace morvane
