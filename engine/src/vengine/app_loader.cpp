/*
 * Lists where the App library may lie, loads it into the process and turns its `main` symbol into
 * a callable entry.
 */
#include "vengine/app_loader.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace vengine {

QStringList AppLoader::defaultLibraryPaths(const QString &executableDir)
{
    // Both places are relative to the executable's folder, and whether they exist is not checked
    // here.
    const QDir dir(executableDir);
#if defined(Q_OS_MACOS)
    return {dir.filePath(QStringLiteral("../Frameworks/App.framework/App")),
            dir.filePath(QStringLiteral("libApp.dylib"))};
#else
    return {dir.filePath(QStringLiteral("libApp.so")),
            QDir::cleanPath(dir.filePath(QStringLiteral("../lib/vintor-doduror/libApp.so")))};
#endif
}

AppLoader::Entry AppLoader::open(const QString &path, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    // RTLD_LOCAL: App's own symbols (its `main` above all) never interpose on the host's.
    void *handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds all undefined functions during loading, so a missing one is reported here,
    // not in the middle of a later call.
    if (!handle) {
        if (error)
            *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    ::dlerror();
    void *symbol = ::dlsym(handle, "main");
    if (!symbol) {
        if (error)
            *error = QStringLiteral("%1: the library has no entry \"main\"").arg(path);
        return nullptr;
    }
    return reinterpret_cast<Entry>(symbol);
}

} // namespace vengine
