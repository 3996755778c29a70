#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace morvane {

/// JSON of configuration and stored values: key order and integer-versus-real are kept.
using MorvaneJson = nlohmann::ordered_json;

/// A configuration value of the wrong JSON type: fails the whole configuration load.
/// `keyPath()` names the key, e.g. "storage.engines.sqlite.foreignKeys".
class MorvaneConfigTypeError : public std::runtime_error
{
public:
    MorvaneConfigTypeError(std::string keyPath, std::string expected, std::string found);

    [[nodiscard]] const std::string &keyPath() const { return _keyPath; }
    [[nodiscard]] const std::string &expected() const { return _expected; }
    [[nodiscard]] const std::string &found() const { return _found; }

    /// The same error with `section` put in front of the key path.
    [[nodiscard]] MorvaneConfigTypeError prefixed(std::string_view section) const;

private:
    std::string _keyPath;
    std::string _expected;
    std::string _found;
};

/// Tolerant readers of configuration objects. Each takes the keys to try in order (the first
/// one holding a non-null value wins; null counts as missing) and the fallback for when none
/// does. A value of the wrong JSON type throws `MorvaneConfigTypeError` naming that key.
namespace morvane_json {

using Keys = std::initializer_list<std::string_view>;

/// The first non-null value under one of `keys`, or null; `foundKey` receives its key.
const MorvaneJson *find(const MorvaneJson &object, Keys keys, std::string *foundKey = nullptr);

/// JSON type name used in error messages ("text", "number", "list", ...).
std::string typeName(const MorvaneJson &value);

[[noreturn]] void typeError(std::string_view key, std::string_view expected,
                            const MorvaneJson &found);

QString text(const MorvaneJson &object, Keys keys, const QString &fallback);
std::optional<QString> optionalText(const MorvaneJson &object, Keys keys,
                                    const std::optional<QString> &fallback);
bool truth(const MorvaneJson &object, Keys keys, bool fallback);
/// A JSON integer; a real number (even 1.0) is a type error.
int integer(const MorvaneJson &object, Keys keys, int fallback);
std::optional<int> optionalInteger(const MorvaneJson &object, Keys keys,
                                   std::optional<int> fallback);
/// Any JSON number.
double number(const MorvaneJson &object, Keys keys, double fallback);
std::optional<double> optionalNumber(const MorvaneJson &object, Keys keys,
                                     std::optional<double> fallback);
/// The object under one of `keys`, or nullptr when missing; any other type is a type error.
const MorvaneJson *object(const MorvaneJson &object, Keys keys, std::string *foundKey = nullptr);

/// The text in lower case when `value` is text, else nothing (for enumeration names).
std::optional<std::string> lowerText(const MorvaneJson &value);
/// Lower case with underscores removed, for names matched "with or without underscores".
std::string squash(std::string_view text);

QString toQString(const std::string &text);
std::string toStd(const QString &text);

/// Runs `parse`, naming `section` in front of the key of any type error it throws.
template <typename F> decltype(auto) within(std::string_view section, F &&parse)
{
    try {
        return std::forward<F>(parse)();
    } catch (const MorvaneConfigTypeError &error) {
        throw error.prefixed(section);
    }
}

/// A copy of `value` when it is an object, else an empty object.
MorvaneJson objectOrEmpty(const MorvaneJson *value);

/// Readers of the text fields of stored records (a contact, a history entry, ...), stricter
/// than the configuration's: a fault throws `std::invalid_argument` with the message that
/// `fault` makes of the field's key, each record wording its own.
using RecordFault = std::string (*)(const char *key);

/// What an optional text field of a record makes of a value that is not text.
enum class NonText {
    nullAbsent, ///< null counts as missing; any other value is a fault
    refused,    ///< a fault, null too
    absent,     ///< counts as missing, whatever it is
};

/// The text under `key`; missing or any other value is a fault.
QString requiredText(const MorvaneJson &record, const char *key, RecordFault fault);
/// The text under `key`, or nothing when it is missing.
std::optional<QString> optionalText(const MorvaneJson &record, const char *key, RecordFault fault,
                                    NonText nonText = NonText::nullAbsent);

} // namespace morvane_json

} // namespace morvane
