#pragma once

// The audio folder, where every audio file of the program lives, and the file operations the
// answering machine, the greetings, the ringtone import and the microphone test share.

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// `<application data folder>/audio`, computed on every call, never created here.
[[nodiscard]] QString audioDir();
/// A fresh greeting file path under "grabaciones/", a new name at each call.
[[nodiscard]] QString newGreetingPath();
/// The message file of a call: "mensajes/<callId>.wav". A call id that is not a plain file
/// name (a separator, "..", a NUL) is percent-encoded so that the path stays in "mensajes/".
[[nodiscard]] QString voiceMessagePathFor(const QString &callId);
/// The imported ringtones' folder.
[[nodiscard]] QString ringtonesDir();

/// A file mapped into memory, read-only; its bytes live as long as the value.
class MappedAudioFile
{
public:
    /// Maps the file; none when it does not exist or cannot be read or mapped (`why` says
    /// why). An empty file maps to no bytes.
    static std::optional<MappedAudioFile> open(const QString &path, QString *why = nullptr);

    [[nodiscard]] QByteArrayView bytes() const { return _bytes; }

private:
    std::shared_ptr<QFile> _file;
    QByteArrayView _bytes;
};

/// The file's bytes (mapped), or none when it does not exist.
[[nodiscard]] std::optional<MappedAudioFile> readAudioFile(const QString &path);
/// Copies `from` to `to`, creating the missing folders and replacing a file already there;
/// answers `to`. Throws `std::runtime_error` when the source cannot be read or the
/// destination cannot be written.
QString copyAudioFile(const QString &from, const QString &to);
/// True when `path`, resolved (links followed), lies inside the audio folder.
[[nodiscard]] bool isInsideAudioDir(const QString &path);
/// Deletes the file when it exists and lies inside the audio folder; a path outside it is
/// ignored and logged, so a tampered store cannot delete a user's files. Never fails.
void deleteAudioFile(const QString &path);
[[nodiscard]] bool audioFileExists(const QString &path);
/// The plain files directly in the folder, sorted by path; empty when it does not exist.
[[nodiscard]] QStringList listAudioFiles(const QString &folder);

} // namespace vintor
