#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

/// The native open and save dialogs for one JSON file ("JSON", "application/json",
/// "public.json", extension "json"). Each answers the chosen path, or nothing when the user
/// cancels; a dialog that fails throws.
class JsonFileDialogs
{
public:
    virtual ~JsonFileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> saveJsonPath(QString suggestedName) = 0;
    virtual QCoro::Task<std::optional<QString>> openJsonPath() = 0;
};

/// The two dialogs as the program's own file dialogs (the host's) show them.
class HostJsonFileDialogs final : public JsonFileDialogs
{
public:
    QCoro::Task<std::optional<QString>> saveJsonPath(QString suggestedName) override;
    QCoro::Task<std::optional<QString>> openJsonPath() override;
};

/// A backup file that cannot be written or read; `what()` is for the user.
class BackupFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Asks where to save and writes the text's UTF-8 bytes there, whole or not at all. A text
/// that carries passwords is written readable by its owner alone. False when cancelled.
QCoro::Task<bool> saveJsonFile(JsonFileDialogs &dialogs, QString text, QString fileName,
                               bool ownerOnly);

/// Asks for a file and reads it as UTF-8 on a pool thread, so that a slow disk never holds the
/// event loop. Nothing when cancelled; throws `BackupFileError` for a file that cannot be read,
/// is not a plain file (a named pipe, a device, a folder) or is not UTF-8, and
/// `BackupFormatException` for one above the export's size cap, before reading it.
QCoro::Task<std::optional<QString>> pickJsonFile(JsonFileDialogs &dialogs);

/// Writes and reads the files themselves (what the two above do past their dialog). The read
/// opens the file without waiting and reads only a plain file.
void writeJsonFile(const QString &path, const QString &text, bool ownerOnly);
[[nodiscard]] QString readJsonFile(const QString &path);
/// `readJsonFile` on a pool thread; throws what it throws.
QCoro::Task<QString> readJsonFileOffTheLoop(QString path);

} // namespace vintor
