#pragma once

#include "vengine/export.h"

#include <QString>
#include <QStringList>

namespace vengine {

/// Opens the App library and finds its entry, `int main(int argc, char **argv)`, which runs on
/// the event loop and returns once its start-up is under way: 0 when it is, non-zero when it
/// failed at once. A start-up that fails later says so through `Engine::reportEntryFailure`;
/// either way the engine emits `entryFailed` and the host exits with that code. The library is
/// never closed.
class VENGINE_EXPORT AppLoader
{
public:
    using Entry = int (*)(int, char **);

    /// Where the host looks for App: beside the executable, then in the installed library folder.
    static QStringList defaultLibraryPaths(const QString &executableDir);

    /// Opens the library at `path` and resolves its entry; on failure returns nullptr and sets
    /// `error` to a readable reason.
    static Entry open(const QString &path, QString *error);
};

} // namespace vengine
