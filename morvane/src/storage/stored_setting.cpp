/*
 * Supplies the ready-made shapes and store bindings that a `StoredSetting` is configured with. A
 * `SettingStore` says how a value is read and written, and a `SettingEntries` says how it is split
 * into keyed entries and joined again. When a stored value was kept, `storedForm` splits both it
 * and the current value, drops the kept entries whose keys were touched or are present now, and
 * joins the rest with the current ones behind them.
 */
#include "storage/stored_setting.h"

#include "storage/json_text.h"
#include "storage/morvane_storage.h"
#include "storage/storage_log.h"

#include <string>

namespace morvane {

namespace {

// Awaited tasks are built in named locals first: GCC 12 can destroy temporaries of a
// co_await expression twice.

QCoro::Task<std::optional<MorvaneJson>> readJsonText(QString key)
{
    auto reading = MorvaneStorage::getValue(std::move(key));
    std::optional<MorvaneJson> value = co_await reading;
    if (value && value->is_string()) {
        // A stored text "[1,2]" reads as an array of two numbers; text that does not parse falls
        // through and is returned as the string it is.
        MorvaneJson decoded = parseJsonText(value->get<std::string>());
        if (!decoded.is_discarded())
            co_return decoded;
    }
    co_return value;
}

QCoro::Task<std::optional<MorvaneJson>> readPlain(QString key)
{
    auto reading = MorvaneStorage::getValue(std::move(key));
    std::optional<MorvaneJson> value = co_await reading;
    co_return value;
}

/// The key of a record that has no text id: unique, and never one a change can name.
QString anonymousKey(std::size_t index)
{
    return QStringLiteral("\x01") + QString::number(index);
}

} // namespace

SettingEntries SettingEntries::objectMembers()
{
    SettingEntries shape;
    shape.split = [](const MorvaneJson &value) {
        std::vector<Entry> entries;
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it)
                entries.emplace_back(QString::fromStdString(it.key()), it.value());
        }
        return entries;
    };
    shape.join = [](std::vector<Entry> entries) {
        MorvaneJson object = MorvaneJson::object();
        for (auto &[key, value] : entries)
            object[key.toStdString()] = std::move(value);
        return object;
    };
    return shape;
}

SettingEntries SettingEntries::recordList(std::string member, std::string idField)
{
    SettingEntries shape;
    // The lambda outlives this call, so it captures copies of both names. With member "items" and
    // field "id", {"items":[{"id":"a"},{"n":1}]} yields the keys "a" and U+0001 followed by "1",
    // the index of the second record.
    shape.split = [member, idField](const MorvaneJson &value) {
        std::vector<Entry> entries;
        if (!value.is_object())
            return entries;
        const auto list = value.find(member);
        if (list == value.end() || !list->is_array())
            return entries;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &record = (*list)[i];
            // Stays null for a record that is no object or whose id is missing or not text; such a
            // record is still an entry, so it is not lost on the next write.
            const MorvaneJson *id = nullptr;
            if (record.is_object()) {
                const auto found = record.find(idField);
                if (found != record.end() && found->is_string())
                    id = &*found;
            }
            entries.emplace_back(
                id ? QString::fromStdString(id->get<std::string>()) : anonymousKey(i), record);
        }
        return entries;
    };
    shape.join = [member](std::vector<Entry> entries) {
        MorvaneJson list = MorvaneJson::array();
        // The keys are dropped because each record carries its own id; the order of the entries
        // becomes the order of the list.
        for (auto &entry : entries)
            list.push_back(std::move(entry.second));
        MorvaneJson object = MorvaneJson::object();
        object[member] = std::move(list);
        return object;
    };
    return shape;
}

// Both the kept and the current value get the same key, so the current one always displaces the
// kept one in `storedForm`. Joining no entries gives JSON null.
SettingEntries SettingEntries::whole()
{
    SettingEntries shape;
    shape.split = [](const MorvaneJson &value) {
        return std::vector<Entry>{Entry(QString(), value)};
    };
    shape.join = [](std::vector<Entry> entries) {
        return entries.empty() ? MorvaneJson() : std::move(entries.back().second);
    };
    return shape;
}

// The initialisers are positional and must follow the member order of `SettingStore`: read, write,
// store.
SettingStore SettingStore::jsonText()
{
    return {&readJsonText, &MorvaneStorage::setJson, &MorvaneStorage::storeJson};
}

SettingStore SettingStore::plainValue()
{
    return {&readPlain, &MorvaneStorage::setValue, &MorvaneStorage::storeValue};
}

namespace stored_setting_detail {

void warn(LogCategory category, const QString &text, const std::exception_ptr &error)
{
    QString line = text;
    // Rethrowing is the way to get at the error's text, and needs a non-null `error`. An exception
    // not derived from `std::exception` has no text to add, so the line is printed without it.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        line += QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    const LogCategory printTo = category ? category : &lcMorvaneStorage;
    qCWarning(printTo).noquote() << line;
}

} // namespace stored_setting_detail

} // namespace morvane
