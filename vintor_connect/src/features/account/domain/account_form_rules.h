#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The tags as typed ("Ventas, Turno noche"): split at commas, each trimmed, empty ones
/// dropped, repeats dropped keeping the first, in their order. Case matters.
[[nodiscard]] QStringList normalizeTags(const QString &text);

/// The warning for an authentication user that does not look like an extension (not digits
/// only once trimmed), or nothing.
[[nodiscard]] std::optional<QString> authUsernameWarning(const QString &authUsername);
/// The error for an authentication user that is the password, or that the engine would
/// refuse; nothing when it can be saved.
[[nodiscard]] std::optional<QString> authUsernameError(const QString &authUsername,
                                                       const QString &password);

} // namespace vintor
