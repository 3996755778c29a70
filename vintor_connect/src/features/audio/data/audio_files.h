#pragma once

// The audio folder, where every audio file of the program lives, and the file operations the
// answering machine, the greetings, the ringtone import and the microphone test share.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// `<application data folder>/audio`, computed on every call, never created here.
[[nodiscard]] QString audioDir();
/// A fresh greeting file path under "grabaciones/", a new name at each call.
[[nodiscard]] QString newGreetingPath();
/// The message file of a call: "mensajes/<name>.wav", one name per call id, never a name
/// that leaves "mensajes/" and never longer than a file system allows. An ordinary call id
/// (letters, digits, "-", "_", ".", "@", "+", not starting with "."; at most 200 characters)
/// is its own name; any other id is "~" followed by its UTF-8 bytes percent-encoded (all but
/// letters, digits, "-" and "_"), and an id whose encoding runs longer is "~", the start of
/// that encoding, "~" and the SHA-256 of the id in hexadecimal.
[[nodiscard]] QString voiceMessagePathFor(const QString &callId);
/// The imported ringtones' folder.
[[nodiscard]] QString ringtonesDir();

/// A file's bytes, read whole when it was opened: whatever another process does to the file
/// afterwards (shortening it, rewriting it) does not reach them.
class AudioFileBytes
{
public:
    /// Reads the file at `path` (links followed). None when it does not exist, is not a
    /// regular file (a folder, a FIFO, a device) or cannot be read; `why` then says why.
    /// Never waits for a writer. An empty file gives no bytes.
    static std::optional<AudioFileBytes> open(const QString &path, QString *why = nullptr);

    [[nodiscard]] QByteArrayView bytes() const { return _bytes; }

private:
    QByteArray _bytes;
};

/// The file's bytes, or none when it does not exist or is not a regular file.
[[nodiscard]] std::optional<AudioFileBytes> readAudioFile(const QString &path);
/// Copies `from` (a regular file) to `to`, creating the missing folders and replacing a file
/// already there; answers `to`. Throws `std::runtime_error` when the source cannot be read
/// or the destination cannot be written.
QString copyAudioFile(const QString &from, const QString &to);
/// True when `path`'s folder, resolved (links followed), lies inside the audio folder; a link
/// at `path` itself is not followed (it is what gets deleted).
[[nodiscard]] bool isInsideAudioDir(const QString &path);
/// True when the absolute `path`, with every link followed (its own too), lies inside the
/// audio folder; a path that names nothing yet counts by its folder. The check a stored path
/// passes before the engine is given it to play or ring.
[[nodiscard]] bool resolvesInsideAudioDir(const QString &path);
/// Deletes the file when it exists and lies inside the audio folder; a path outside it is
/// ignored and logged, so a tampered store cannot delete a user's files. Never fails.
void deleteAudioFile(const QString &path);
[[nodiscard]] bool audioFileExists(const QString &path);
/// The plain files directly in the folder, sorted by path; empty when it does not exist.
[[nodiscard]] QStringList listAudioFiles(const QString &folder);

} // namespace vintor
