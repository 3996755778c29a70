#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace vintor {

/// Opens one library; returns null and fills `error` when it cannot.
using LibraryOpener = std::function<void *(const QByteArray &path, QString &error)>;

/// The libraries to open, in order, for the value of VINTOR_LINPHONE_FRAMEWORKS (unset or empty
/// gives liblinphone alone, from the system loader's search path).
[[nodiscard]] QStringList linphoneLibraryPaths(const std::optional<QString> &frameworks);

/// Opens the SIP stack and returns the handle of liblinphone itself. No handle is ever closed.
/// Throws SipException "No se pudo cargar liblinphone: " + the loader's error.
[[nodiscard]] void *loadLinphone();
/// `loadLinphone` with the folder and the opener given, for tests.
[[nodiscard]] void *loadLinphone(const std::optional<QString> &frameworks,
                                 const LibraryOpener &open);

} // namespace vintor
