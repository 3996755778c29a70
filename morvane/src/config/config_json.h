#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

/// The first non-null value under one of `keys`, as `find` for a list kept in a table.
const MorvaneJson *findAny(const MorvaneJson &object, const std::vector<std::string_view> &keys,
                           std::string *foundKey = nullptr);
/// `value`, found under `key`, as the readers above take it; any other type is a type error.
QString textValue(const std::string &key, const MorvaneJson &value);
bool truthValue(const std::string &key, const MorvaneJson &value);
int integerValue(const std::string &key, const MorvaneJson &value);
double numberValue(const std::string &key, const MorvaneJson &value);

/// One field of a configuration struct `S`, in the table that both reads and writes it:
/// `read` fills the field from the JSON (or from the fallback's), `write` adds it to the JSON
/// written. A table lists its fields in the order they are written.
template <typename S> struct Field
{
    std::function<void(const MorvaneJson &json, const S &fallback, S &out)> read;
    std::function<void(const S &value, MorvaneJson &out)> write;
};

/// When a field is written.
enum class Written {
    always,  ///< always; an absent optional value as null
    whenSet, ///< only when it holds something: true, a non-empty text, a present value
};

/// A field read under `keys`, tried in order, into `member`: a truth value, an integer, a
/// number or a text, optional or not. A missing or null value keeps the fallback's. Written
/// under `writtenAs`, or under the first of `keys` when that is empty.
template <typename S, typename T>
Field<S> field(std::vector<std::string_view> keys, T S::*member, Written written = Written::always,
               std::string_view writtenAs = {})
{
    Field<S> f;
    f.read = [keys, member](const MorvaneJson &json, const S &fallback, S &out) {
        std::string key;
        const MorvaneJson *value = findAny(json, keys, &key);
        if (!value) {
            out.*member = fallback.*member;
            return;
        }
        if constexpr (std::is_same_v<T, bool>)
            out.*member = truthValue(key, *value);
        else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>)
            out.*member = integerValue(key, *value);
        else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>)
            out.*member = numberValue(key, *value);
        else
            out.*member = textValue(key, *value);
    };
    const std::string writtenKey(writtenAs.empty() ? keys.front() : writtenAs);
    f.write = [writtenKey, member, written](const S &from, MorvaneJson &out) {
        const T &value = from.*member;
        if constexpr (std::is_same_v<T, QString>) {
            if (written == Written::always || !value.isEmpty())
                out[writtenKey] = toStd(value);
        } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            if (value)
                out[writtenKey] = toStd(*value);
            else if (written == Written::always)
                out[writtenKey] = nullptr;
        } else if constexpr (std::is_same_v<T, std::optional<int>> ||
                             std::is_same_v<T, std::optional<double>>) {
            if (value)
                out[writtenKey] = *value;
            else if (written == Written::always)
                out[writtenKey] = nullptr;
        } else {
            if (written == Written::always || value)
                out[writtenKey] = value;
        }
    };
    return f;
}

/// A field of named values under `key`: a text that, in lower case, is one of `names` picks
/// its value; anything else keeps the fallback's. Written as the value's `memberName`.
template <typename S, typename E>
Field<S> choice(std::string_view key, E S::*member, std::vector<std::pair<std::string, E>> names)
{
    const std::string name(key);
    Field<S> f;
    f.read = [name, member, names](const MorvaneJson &json, const S &fallback, S &out) {
        out.*member = fallback.*member;
        if (const MorvaneJson *value = find(json, {name})) {
            if (const auto text = lowerText(*value)) {
                for (const auto &[candidate, picked] : names) {
                    if (*text == candidate)
                        out.*member = picked;
                }
            }
        }
    };
    f.write = [name, member](const S &from, MorvaneJson &out) {
        out[name] = toStd(memberName(from.*member));
    };
    return f;
}

/// A section of its own under `key`, a struct `T` with `fromJson(json, fallback)` and
/// `toJson()`; a present value that is not an object is a type error, and the section's own
/// errors name the key in front of theirs.
template <typename S, typename T> Field<S> section(std::string_view key, T S::*member)
{
    const std::string name(key);
    Field<S> f;
    f.read = [name, member](const MorvaneJson &json, const S &fallback, S &out) {
        const MorvaneJson *value = object(json, {name});
        out.*member =
            within(name, [&] { return T::fromJson(objectOrEmpty(value), fallback.*member); });
    };
    f.write = [name, member](const S &from, MorvaneJson &out) {
        out[name] = (from.*member).toJson();
    };
    return f;
}

/// `S` read through its table: each field from `json`, or the fallback's.
template <typename S>
S readFields(const MorvaneJson &json, const S &fallback, const std::vector<Field<S>> &fields)
{
    S out;
    for (const Field<S> &f : fields) {
        if (f.read)
            f.read(json, fallback, out);
    }
    return out;
}

/// `value` written through its table, in the table's order.
template <typename S> MorvaneJson writeFields(const S &value, const std::vector<Field<S>> &fields)
{
    MorvaneJson out = MorvaneJson::object();
    for (const Field<S> &f : fields) {
        if (f.write)
            f.write(value, out);
    }
    return out;
}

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
