#pragma once

#include <QString>

namespace vengine::sqlite {

/// The folder where the application keeps its databases, created (0700, as every missing
/// parent) when missing. An empty string with `error` set when it cannot be made.
QString databasesPath(QString *error);

} // namespace vengine::sqlite
