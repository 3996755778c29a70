/*
 * Chooses a locale from the platform's preferred languages and loads Qt's own translations for it.
 * `installForPlatform` feeds the preferred and supported lists to `resolveFrameLocale` and hands
 * the result to `install`, which keeps the active translator in a static.
 */
#include "morvane_toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace morvane::MorvaneToolkitTranslations {

MorvaneLocale resolveFrameLocale(const QStringList &preferred,
                                 const std::vector<MorvaneLocale> &supported)
{
    for (const QString &name : preferred) {
        const QString language =
            MorvaneLocale::fromPlatformName(name).canonicalLanguageCode().toLower();
        // Both sides are canonical and lower case, so "iw-IL" matches a supported "he".
        for (const MorvaneLocale &candidate : supported) {
            if (candidate.canonicalLanguageCode().toLower() == language)
                return candidate;
        }
    }
    return supported.empty() ? MorvaneLocale{QStringLiteral("es"), {}} : supported.front();
}

bool install(const MorvaneLocale &locale, const QString &folder)
{
    // The application does not own installed translators, so this keeps the current one alive.
    static std::unique_ptr<QTranslator> installed;
    const QString dir =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // QLocale fills in the usual region ("pt" → pt_BR, "zh" → zh_CN) that the files carry.
    if (!translator->load(QLocale(locale.toString()), QStringLiteral("qt"), QStringLiteral("_"),
                          dir))
        return false;
    // Removal waits for a successful load, so a failure leaves the former translator active. It
    // comes before the assignment below, which destroys the old object.
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

bool installForPlatform()
{
    return install(resolveFrameLocale(MorvaneI18n::platformPreferredLocales(),
                                      MorvaneI18n::supportedLocales()));
}

} // namespace morvane::MorvaneToolkitTranslations
