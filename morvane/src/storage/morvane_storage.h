#pragma once

#include "config/config_json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <type_traits>

namespace morvane {

class SqliteStorageDriver;

/// The process-wide key-value settings store: string keys, JSON values. Reads come from memory,
/// filled once from the settings table; writes change memory at once and are then written
/// through. It never reports a failure: without a SQLite settings table it works in memory.
class MorvaneStorage
{
public:
    MorvaneStorage() = delete;

    /// The value of `key` when it holds a `T` (QString, bool, int, qint64, double, or
    /// MorvaneJson for any value), else nothing. Waits for the load unless already loaded.
    template <typename T> static QCoro::Task<std::optional<T>> get(QString key)
    {
        // Named first: GCC 12 can destroy temporaries of a co_await expression twice.
        auto getValueTask = getValue(std::move(key));
        const std::optional<MorvaneJson> value = co_await getValueTask;
        co_return value ? valueAs<T>(*value) : std::nullopt;
    }

    /// The value of `key` whatever its type; nothing for a missing key or a stored null.
    static QCoro::Task<std::optional<MorvaneJson>> getValue(QString key);

    /// Puts the value into memory, then writes it through; completes after the write.
    template <typename T> static QCoro::Task<void> set(QString key, T value)
    {
        return setValue(std::move(key), toValue(std::move(value)));
    }
    static QCoro::Task<void> setValue(QString key, MorvaneJson value);

    /// Writes the value through first and only then puts it into memory, for a change that must
    /// not be taken unless it is stored: a failed write is thrown (`DatabaseException`) and
    /// leaves the store as it was. Without a settings table it only changes memory.
    static QCoro::Task<void> storeValue(QString key, MorvaneJson value);
    /// `storeValue` of the object's JSON text.
    static QCoro::Task<void> storeJson(QString key, MorvaneJson json);

    /// Removes the key from memory, then deletes its row.
    static QCoro::Task<void> remove(QString key);

    /// The value as a JSON object: an object as it is, a text decoded when it holds one.
    static QCoro::Task<std::optional<MorvaneJson>> getJson(QString key);
    /// Stores the object's JSON text as a string value.
    static QCoro::Task<void> setJson(QString key, MorvaneJson json);

    /// The one-time load of the settings table; single-flight.
    static QCoro::Task<void> ensureInitialized();

    /// The SQLite driver when the framework is initialised and the `forSettings` strategy's
    /// local engine is SQLite, else nothing.
    [[nodiscard]] static SqliteStorageDriver *resolveDriver();

    [[nodiscard]] static bool isLoaded();

    /// The value in memory now, without waiting for the load (nothing when missing).
    [[nodiscard]] static std::optional<MorvaneJson> peek(const QString &key);

    /// Tests only: an empty, unloaded store, as in a new process.
    static void resetForTesting();

    template <typename T> static std::optional<T> valueAs(const MorvaneJson &value)
    {
        if constexpr (std::is_same_v<T, MorvaneJson>) {
            if (value.is_null())
                return std::nullopt;
            return value;
        } else if constexpr (std::is_same_v<T, QString>) {
            if (!value.is_string())
                return std::nullopt;
            return QString::fromStdString(value.get<std::string>());
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean())
                return std::nullopt;
            return value.get<bool>();
        } else if constexpr (std::is_same_v<T, double>) {
            if (!value.is_number_float())
                return std::nullopt;
            return value.get<double>();
        } else {
            static_assert(std::is_integral_v<T>, "unsupported settings value type");
            if (!value.is_number_integer())
                return std::nullopt;
            return value.get<T>();
        }
    }

private:
    static MorvaneJson toValue(MorvaneJson value) { return value; }
    static MorvaneJson toValue(const QString &value) { return value.toStdString(); }
    static MorvaneJson toValue(const char *value) { return std::string(value); }
    static MorvaneJson toValue(const QStringList &values)
    {
        MorvaneJson list = MorvaneJson::array();
        for (const QString &value : values)
            list.push_back(value.toStdString());
        return list;
    }
    template <typename T>
    requires std::is_arithmetic_v<T>
    static MorvaneJson toValue(T value) { return MorvaneJson(value); }
};

} // namespace morvane
