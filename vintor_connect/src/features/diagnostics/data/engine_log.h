#pragma once

#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The SIP engine's log files of this run, as the report appends them: the plain files
/// directly in `folder` whose name contains "linphone", in descending order of name, each
/// under "--- " and its name. Files are opened by name inside the folder and never through a
/// symbolic link (nor is the folder itself one); each contributes the whole lines within its
/// last `maxBytesPerFile` bytes, and the whole at most `maxBytes`, the cut marked (a line cut
/// by either limit is left out whole). None when the folder or such files are missing.
[[nodiscard]] std::optional<QString> readEngineLog(const QString &folder,
                                                   qint64 maxBytesPerFile = 2 * 1024 * 1024,
                                                   qint64 maxBytes = 4 * 1024 * 1024);

} // namespace vintor
