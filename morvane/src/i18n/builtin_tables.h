#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace morvane::builtin_translations {

/// One built-in table: its language code and its entries in their fixed order.
struct Table
{
    QString code;
    std::vector<std::pair<QString, QString>> entries;
};

/// The eight built-in tables, in the order "es", "en", "pt", "fr", "de", "it", "ja", "zh".
std::vector<Table> tables();

} // namespace morvane::builtin_translations
