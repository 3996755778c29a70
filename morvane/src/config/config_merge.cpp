/*
 * Lays one JSON configuration over another and returns the result as a new value, leaving both
 * inputs unchanged. Objects merge key by key, to any depth; lists whose items carry a name or id
 * merge item by item; everything else is replaced whole by the overriding value, null included.
 * The recursion runs from objects through `mergeValue` back into objects or into lists, whose
 * matched items merge as objects again.
 */
#include "config_merge.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace morvane {

namespace {

// Identities compare as text, so the number 3 and the text "3" are twins.
std::optional<std::string> identityText(const MorvaneJson &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

std::optional<std::string> identityOf(const MorvaneJson &item)
{
    if (!item.is_object())
        return std::nullopt;
    // The name goes before the id; a null name counts as missing and lets the id decide.
    if (auto it = item.find("name"); it != item.end() && !it->is_null())
        return identityText(*it);
    if (auto it = item.find("id"); it != item.end() && !it->is_null())
        return identityText(*it);
    return std::nullopt;
}

bool hasIdentityKey(const MorvaneJson &list)
{
    if (list.empty())
        return false;
    // The first item speaks for the whole list, and the key alone counts, even with a null value.
    const MorvaneJson &first = list.front();
    return first.is_object() && (first.contains("name") || first.contains("id"));
}

bool keyMatches(const MorvaneJson &item, const char *key, const std::string &identity)
{
    auto it = item.find(key);
    if (it == item.end())
        return false;
    auto text = identityText(*it);
    return text && *text == identity;
}

MorvaneJson mergeValue(const MorvaneJson &b, const MorvaneJson &o);

MorvaneJson mergeObjects(const MorvaneJson &base, const MorvaneJson &over)
{
    // Starting from the base keeps its key order; keys found only in `over` are appended.
    MorvaneJson result = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        auto existing = result.find(it.key());
        if (existing == result.end())
            result[it.key()] = it.value();
        else
            *existing = mergeValue(*existing, it.value());
    }
    return result;
}

// The items of `over` come first, in their order. Base ids 1, 2 under overriding ids 2, 3 give 2
// (merged), 3, 1.
MorvaneJson mergeLists(const MorvaneJson &base, const MorvaneJson &over)
{
    MorvaneJson result = MorvaneJson::array();
    std::unordered_set<std::string> seen;
    for (const MorvaneJson &item : over) {
        if (!item.is_object())
            continue;
        auto identity = identityOf(item);
        if (!identity) {
            result.push_back(item);
            continue;
        }
        seen.insert(*identity);
        const MorvaneJson *twin = nullptr;
        for (const MorvaneJson &candidate : base) {
            if (candidate.is_object() && (keyMatches(candidate, "name", *identity) ||
                                          keyMatches(candidate, "id", *identity))) {
                twin = &candidate;
                break;
            }
        }
        result.push_back(twin ? mergeObjects(*twin, item) : item);
    }
    // Base items without an identity are left out, as nothing could match them.
    for (const MorvaneJson &item : base) {
        auto identity = identityOf(item);
        if (identity && !seen.count(*identity))
            result.push_back(item);
    }
    return result;
}

MorvaneJson mergeValue(const MorvaneJson &b, const MorvaneJson &o)
{
    if (o.is_object() && b.is_object())
        return mergeObjects(b, o);
    // One list with identities is enough, so an empty overriding list keeps the identified base
    // items instead of clearing them.
    if (o.is_array() && b.is_array() && (hasIdentityKey(b) || hasIdentityKey(o)))
        return mergeLists(b, o);
    return o;
}

} // namespace

MorvaneJson morvaneDeepMerge(const MorvaneJson &base, const MorvaneJson &over)
{
    // With a root that is not an object there is nothing to merge: `over` wins if it is an object,
    // otherwise `base` is returned as it is.
    if (!base.is_object() || !over.is_object())
        return over.is_object() ? over : base;
    return mergeObjects(base, over);
}

} // namespace morvane
