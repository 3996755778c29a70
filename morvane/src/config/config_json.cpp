/*
 * Reads typed values out of JSON objects and turns a wrong type into an error that names the key.
 * The configuration readers share one lookup, which skips null and reports the key that matched; a
 * checker for the wanted type then converts the value or throws, so the fallback serves only when
 * the lookup finds nothing. The stored-record readers bypass that lookup: they search a single
 * key, see null as a value, and throw with the record's own message.
 */
#include "config_json.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace morvane {

// The base class is built first, so the message copies the three strings before the members move
// them.
MorvaneConfigTypeError::MorvaneConfigTypeError(std::string keyPath, std::string expected,
                                               std::string found)
    : std::runtime_error("Configuration key \"" + keyPath + "\" must be " + expected + ", found " +
                         found),
      _keyPath(std::move(keyPath)), _expected(std::move(expected)), _found(std::move(found))
{
}

// Goes through the constructor again so that the message shows the longer path. "foreignKeys"
// under "sqlite" gives "sqlite.foreignKeys"; "[2].id" under "list" gives "list[2].id", without a
// dot; an empty path gives the section alone.
MorvaneConfigTypeError MorvaneConfigTypeError::prefixed(std::string_view section) const
{
    std::string path(section);
    if (!_keyPath.empty())
        path += (_keyPath.front() == '[' ? "" : ".") + _keyPath;
    return MorvaneConfigTypeError(path, _expected, _found);
}

namespace morvane_json {

namespace {

// A template so that brace lists and key tables share one search. The pointer leads into `object`
// and holds only while that value lives unchanged. On a miss, or when `object` is not a JSON
// object, `foundKey` keeps its old content.
template <typename List>
const MorvaneJson *findIn(const MorvaneJson &object, const List &keys, std::string *foundKey)
{
    if (!object.is_object())
        return nullptr;
    for (std::string_view key : keys) {
        auto it = object.find(std::string(key));
        // With the keys "a" and "b", {"a": null, "b": 2} gives the 2 and names "b" as found.
        if (it != object.end() && !it->is_null()) {
            if (foundKey)
                *foundKey = std::string(key);
            return &*it;
        }
    }
    return nullptr;
}

} // namespace

const MorvaneJson *find(const MorvaneJson &object, Keys keys, std::string *foundKey)
{
    return findIn(object, keys, foundKey);
}

const MorvaneJson *findAny(const MorvaneJson &object, const std::vector<std::string_view> &keys,
                           std::string *foundKey)
{
    return findIn(object, keys, foundKey);
}

std::string typeName(const MorvaneJson &value)
{
    switch (value.type()) {
    case MorvaneJson::value_t::null:
        return "null";
    case MorvaneJson::value_t::object:
        return "an object";
    case MorvaneJson::value_t::array:
        return "a list";
    case MorvaneJson::value_t::string:
        return "a text";
    case MorvaneJson::value_t::boolean:
        return "a truth value";
    case MorvaneJson::value_t::number_integer:
    case MorvaneJson::value_t::number_unsigned:
        return "an integer";
    case MorvaneJson::value_t::number_float:
        return "a real number";
    default:
        return "an unsupported value";
    }
}

// The checkers depend on this throwing: the conversion that follows each check assumes the right
// type.
void typeError(std::string_view key, std::string_view expected, const MorvaneJson &found)
{
    throw MorvaneConfigTypeError(std::string(key), std::string(expected), typeName(found));
}

QString text(const MorvaneJson &object, Keys keys, const QString &fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    // A match of the wrong type throws here; neither the later keys nor the fallback are tried.
    return value ? textValue(key, *value) : fallback;
}

std::optional<QString> optionalText(const MorvaneJson &object, Keys keys,
                                    const std::optional<QString> &fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? textValue(key, *value) : fallback;
}

bool truth(const MorvaneJson &object, Keys keys, bool fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? truthValue(key, *value) : fallback;
}

static int toInt(const std::string &key, const MorvaneJson &value)
{
    if (!value.is_number_integer())
        typeError(key, "an integer", value);
    // Out-of-range integers are as wrong as a wrong type; they would wrap silently otherwise.
    if (value.is_number_unsigned()) {
        // Compared as unsigned, since a value above the signed 64-bit maximum would turn negative
        // if read as signed. For example, 3000000000 exceeds the 32-bit maximum 2147483647 and is
        // refused.
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            typeError(key, "an integer in range", value);
        return static_cast<int>(v);
    }
    auto v = value.get<std::int64_t>();
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        typeError(key, "an integer in range", value);
    return static_cast<int>(v);
}

QString textValue(const std::string &key, const MorvaneJson &value)
{
    if (!value.is_string())
        typeError(key, "a text", value);
    return toQString(value.get_ref<const std::string &>());
}

bool truthValue(const std::string &key, const MorvaneJson &value)
{
    if (!value.is_boolean())
        typeError(key, "a truth value", value);
    return value.get<bool>();
}

int integerValue(const std::string &key, const MorvaneJson &value)
{
    return toInt(key, value);
}

double numberValue(const std::string &key, const MorvaneJson &value)
{
    // Integers pass as well, so 3 reads as 3.0, while the text "3" is refused.
    if (!value.is_number())
        typeError(key, "a number", value);
    return value.get<double>();
}

int integer(const MorvaneJson &object, Keys keys, int fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? toInt(key, *value) : fallback;
}

std::optional<int> optionalInteger(const MorvaneJson &object, Keys keys,
                                   std::optional<int> fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? std::optional<int>(toInt(key, *value)) : fallback;
}

double number(const MorvaneJson &object, Keys keys, double fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? numberValue(key, *value) : fallback;
}

std::optional<double> optionalNumber(const MorvaneJson &object, Keys keys,
                                     std::optional<double> fallback)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    return value ? std::optional<double>(numberValue(key, *value)) : fallback;
}

const MorvaneJson *object(const MorvaneJson &object, Keys keys, std::string *foundKey)
{
    std::string key;
    const MorvaneJson *value = find(object, keys, &key);
    if (!value)
        return nullptr;
    if (!value->is_object())
        typeError(key, "an object", *value);
    if (foundKey)
        *foundKey = key;
    return value;
}

std::optional<std::string> lowerText(const MorvaneJson &value)
{
    if (!value.is_string())
        return std::nullopt;
    std::string text = value.get<std::string>();
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which the bytes of non-ASCII UTF-8 text would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "Foreign_Keys" becomes "foreignkeys"; other separators, such as a hyphen, stay.
std::string squash(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c != '_')
            out.push_back(static_cast<char>(std::tolower(c)));
    }
    return out;
}

QString requiredText(const MorvaneJson &record, const char *key, RecordFault fault)
{
    const auto it = record.find(key);
    // A null value, or a record that is not an object, ends here too; an empty text is accepted.
    if (it == record.end() || !it->is_string())
        throw std::invalid_argument(fault(key));
    return toQString(it->get_ref<const std::string &>());
}

std::optional<QString> optionalText(const MorvaneJson &record, const char *key, RecordFault fault,
                                    NonText nonText)
{
    const auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    if (!it->is_string()) {
        // A null gives nothing under `absent` and `nullAbsent` but throws under `refused`; a
        // number gives nothing under `absent` alone.
        if (nonText == NonText::absent || (nonText == NonText::nullAbsent && it->is_null()))
            return std::nullopt;
        throw std::invalid_argument(fault(key));
    }
    return toQString(it->get_ref<const std::string &>());
}

QString toQString(const std::string &text)
{
    // The explicit size keeps a text with a zero character inside from being cut there.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

MorvaneJson objectOrEmpty(const MorvaneJson *value)
{
    // A wrong type becomes an empty object without an error, so a caller that must refuse it
    // checks first, as `section` does through `object`. Fields read from the empty object then
    // take their fallbacks.
    return value && value->is_object() ? *value : MorvaneJson::object();
}

} // namespace morvane_json

} // namespace morvane
