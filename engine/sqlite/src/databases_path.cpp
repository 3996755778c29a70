/*
 * Works out the databases folder from the application's data folder name and creates whatever part
 * of it is missing. The identity must be set before the call, and `error` must point to a string,
 * as it is written without a check.
 */
#include "vengine/sqlite/databases_path.h"

#include <vengine/application_identity.h>
#include <vengine/user_folders.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vengine::sqlite {

namespace {

QString baseFolder(const QString &name)
{
#if defined(Q_OS_MACOS)
    Q_UNUSED(name);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    // The same per-user rule as the App library's folders, so both agree on one place.
    return vengine::xdgDataHome() + QLatin1Char('/') + name;
#endif
}

} // namespace

QString databasesPath(QString *error)
{
    const QString name = vengine::applicationIdentity().dataFolderName;
    if (name.isEmpty()) {
        *error = QStringLiteral("The application has not named its data folder");
        return {};
    }
    const QString base = baseFolder(name);
    if (base.isEmpty()) {
        *error = QStringLiteral("No home folder to keep the databases in");
        return {};
    }
    const QString path = base + QStringLiteral("/databases");
    // Each missing level is made by us and only for us; existing ones are left as they are.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    // Splitting drops the leading slash, so it is put back: "/a/b" is tried as "/a", then "/a/b".
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat existing
        {
        };
        if (::stat(native.constData(), &existing) == 0)
            continue;
        // EEXIST means that someone else made the folder between the stat and this call, which
        // serves as well.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Cannot create %1: %2")
                         .arg(current, QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
    }
    struct stat info
    {
    };
    // The loop accepts whatever already exists, so a plain file at the final path is first noticed
    // here.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return {};
    }
    return path;
}

} // namespace vengine::sqlite
