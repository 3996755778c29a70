/*
 * Turns an optional folder into the ordered list of libraries that make up the SIP stack and opens
 * them one by one through a replaceable opener. The overload without arguments takes the folder
 * from the environment and supplies dlopen as the opener. The list ends with liblinphone, and the
 * loading loop relies on that to return the right handle.
 */
#include "linphone_loader.h"

#include "sip_types.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vintor {

QStringList linphoneLibraryPaths(const std::optional<QString> &frameworks)
{
#ifdef Q_OS_MACOS
    if (!frameworks || frameworks->isEmpty())
        return {QStringLiteral("linphone.framework/linphone")};
    QStringList paths;
    for (const char *name : {"bctoolbox", "ortp", "belr", "belcard", "belle-sip", "ZXing",
                             "mediastreamer2", "lime", "linphone"}) {
        const auto n = QString::fromLatin1(name);
        paths << *frameworks + QLatin1Char('/') + n + QStringLiteral(".framework/") + n;
    }
    return paths;
#else
    // An empty folder counts as unset; joined as it is, it would give paths in the root such as
    // "/libortp.so.16".
    if (!frameworks || frameworks->isEmpty())
        return {QStringLiteral("liblinphone.so.10")};
    QStringList paths;
    // Debian's file names of the same nine libraries, in the same order.
    for (const char *name : {"libbctoolbox.so.1", "libortp.so.16", "libbelr.so.1",
                             "libbelcard.so.1", "libbellesip.so.1", "libZXing.so.2",
                             "libmediastreamer.so.12", "liblime.so.0", "liblinphone.so.10"})
        paths << *frameworks + QLatin1Char('/') + QString::fromLatin1(name);
    return paths;
#endif
}

void *loadLinphone(const std::optional<QString> &frameworks, const LibraryOpener &open)
{
    void *handle = nullptr;
    for (const auto &path : linphoneLibraryPaths(frameworks)) {
        QString error;
        // Each pass overwrites the handle, so the last path's is returned; a failure ends the loop
        // with the earlier libraries still open.
        handle = open(path.toUtf8(), error);
        if (!handle)
            throw SipException(QStringLiteral("No se pudo cargar liblinphone: ") + error);
    }
    return handle;
}

void *loadLinphone()
{
    std::optional<QString> frameworks;
    if (const char *value = std::getenv("VINTOR_LINPHONE_FRAMEWORKS"))
        frameworks = QString::fromLocal8Bit(value);
    return loadLinphone(frameworks, [](const QByteArray &path, QString &error) -> void * {
        // RTLD_GLOBAL offers the symbols to libraries opened later; RTLD_NOW makes an unresolved
        // symbol fail here, not at a later call.
        void *handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            error = QString::fromLocal8Bit(::dlerror());
        return handle;
    });
}

} // namespace vintor
