#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vengine {
class BinaryMessenger;
template <typename Error> class ChannelClient;
} // namespace vengine

namespace vintor {

/// One file type a dialog offers: its label and its extensions without the dot. The system's
/// type identifier is kept for the platforms whose dialogs filter by it.
struct FileDialogType
{
    QString label;
    QStringList extensions;
    QString uniformTypeIdentifier;
};

/// The WAV files a user imports as a ringtone or a greeting; either letter case matches.
[[nodiscard]] FileDialogType wavFileType();

/// A dialog that could not be shown, with the plug-in's code ("dialog_failed", "bad_args",
/// "dialogs_unavailable" when no plug-in answers).
class FileDialogError : public std::runtime_error
{
public:
    FileDialogError(QString code, const QString &message)
        : std::runtime_error(message.toStdString()), _code(std::move(code))
    {
    }
    [[nodiscard]] const QString &code() const { return _code; }

private:
    QString _code;
};

/// The library's side of the host's file-dialog channel "vintor/file_dialogs". Each call
/// completes when the user is done with the dialog, without a nested event loop; a dialog the
/// user cancels answers none, which is no error.
class FileDialogClient
{
public:
    static constexpr auto channelName = "vintor/file_dialogs";

    /// Talks through `messenger`; without one, through the process engine's messenger,
    /// looked up at each call.
    explicit FileDialogClient(vengine::BinaryMessenger *messenger = nullptr);

    /// The absolute path of the existing file chosen, or none when cancelled.
    QCoro::Task<std::optional<QString>> openFile(QString title, QList<FileDialogType> types,
                                                 QString initialDirectory = {}) const;
    /// The path to write to (not written here), or none when cancelled.
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QList<FileDialogType> types,
                                                 QString initialDirectory = {}) const;

private:
    QCoro::Task<std::optional<QString>> call(QString method, QVariantMap arguments) const;

    // Shared by the copies of this client, and by its calls in flight.
    std::shared_ptr<const vengine::ChannelClient<FileDialogError>> _channel;
};

} // namespace vintor
