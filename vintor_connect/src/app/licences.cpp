/*
 * Keeps a process-wide list of licence callbacks and runs them on demand. Registering only stores
 * a callback; its texts are read when the listing is asked for, and a standard exception from one
 * collector turns the whole listing into a failure. Neither the list nor the text cache takes a
 * lock, so callers use them from one thread at a time.
 */
#include "app/licences.h"

#include <QFile>
#include <QHash>

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QList<LicenceCollector> &collectors()
{
    // Built on first use, so a collector registered during another file's static initialisation
    // still finds a live list.
    static QList<LicenceCollector> list;
    return list;
}

/// The asset bundle's text of `path`, cached after the first successful read.
QString assetText(const QString &path)
{
    static QHash<QString, QString> cache;
    if (auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("No se encontró el recurso " + path.toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    cache.insert(path, text);
    return text;
}

} // namespace

void addLicenceCollector(LicenceCollector collector)
{
    collectors().append(std::move(collector));
}

Result<QList<LicenceEntry>> licenceEntries()
{
    QList<LicenceEntry> entries;
    try {
        for (const LicenceCollector &collect : collectors())
            entries += collect();
    } catch (const std::exception &error) {
        // Entries gathered so far are dropped: if the second collector throws, the first one's
        // entries are not returned either.
        return Result<QList<LicenceEntry>>::err(UnknownFailure(QString::fromUtf8(error.what())));
    }
    return Result<QList<LicenceEntry>>::ok(std::move(entries));
}

LicenceCollector fontLicenceCollector()
{
    return [] {
        const QString fonts = QStringLiteral("assets/fonts/");
        return QList<LicenceEntry>{
            {QStringLiteral("Montserrat"), assetText(fonts + QStringLiteral("OFL-Montserrat.txt"))},
            {QStringLiteral("DejaVu Sans Mono"),
             assetText(fonts + QStringLiteral("LICENSE-DejaVu.txt"))}};
    };
}

void resetLicencesForTesting()
{
    collectors().clear();
}

} // namespace vintor
