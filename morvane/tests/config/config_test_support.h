#pragma once

#include "config/config_json.h"
#include "config/morvane_config.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>

using namespace morvane;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline MorvaneJson json(const char *text)
{
    return MorvaneJson::parse(text);
}

/// The built-in document with `asset` merged over it, parsed as start-up does.
inline MorvaneConfig loadWith(const MorvaneJson &asset)
{
    return MorvaneConfig::fromJson(
        MorvaneConfig::deepMerge(MorvaneConfig::builtInDocument(), asset));
}

/// The key path of the type error that parsing `asset` throws, or "" when it parses.
inline std::string typeErrorKey(const MorvaneJson &asset)
{
    try {
        (void)loadWith(asset);
    } catch (const MorvaneConfigTypeError &error) {
        return error.keyPath();
    }
    return {};
}

inline std::vector<std::string> keysOf(const MorvaneJson &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}
