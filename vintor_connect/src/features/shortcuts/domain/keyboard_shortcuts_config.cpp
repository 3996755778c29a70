/*
 * Converts the keyboard switches to and from JSON and derives changed copies of them. Reading is
 * lenient about absence but strict about type, and a bad type throws, so no partly read config is
 * returned. toJson and fromJson spell the same member names separately; they must change together,
 * or a stored switch would silently read back as true.
 */
#include "features/shortcuts/domain/keyboard_shortcuts_config.h"

#include <stdexcept>

namespace vintor {

KeyboardShortcutsConfig KeyboardShortcutsConfig::copyWith(const Changes &c) const
{
    // The optionals tell an explicit false from a switch left out: {.answerWithEnter = false}
    // turns that one off and keeps the other four.
    KeyboardShortcutsConfig next = *this;
    next.dialerDirectTyping = c.dialerDirectTyping.value_or(dialerDirectTyping);
    next.answerWithEnter = c.answerWithEnter.value_or(answerWithEnter);
    next.hangupWithEscape = c.hangupWithEscape.value_or(hangupWithEscape);
    next.toggleMuteWithShortcut = c.toggleMuteWithShortcut.value_or(toggleMuteWithShortcut);
    next.navigationShortcuts = c.navigationShortcuts.value_or(navigationShortcuts);
    return next;
}

MorvaneJson KeyboardShortcutsConfig::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["dialerDirectTyping"] = dialerDirectTyping;
    json["answerWithEnter"] = answerWithEnter;
    json["hangupWithEscape"] = hangupWithEscape;
    json["toggleMuteWithShortcut"] = toggleMuteWithShortcut;
    json["navigationShortcuts"] = navigationShortcuts;
    return json;
}

namespace {

bool member(const MorvaneJson &json, const char *name)
{
    const auto it = json.find(name);
    // Absence counts as on, so an object holding only answerWithEnter false yields four true
    // switches and one false.
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        throw std::invalid_argument(std::string("keyboard switch ") + name + " is not a boolean");
    return it->get<bool>();
}

} // namespace

KeyboardShortcutsConfig KeyboardShortcutsConfig::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("the keyboard switches are not an object");
    KeyboardShortcutsConfig config;
    config.dialerDirectTyping = member(json, "dialerDirectTyping");
    config.answerWithEnter = member(json, "answerWithEnter");
    config.hangupWithEscape = member(json, "hangupWithEscape");
    config.toggleMuteWithShortcut = member(json, "toggleMuteWithShortcut");
    config.navigationShortcuts = member(json, "navigationShortcuts");
    return config;
}

} // namespace vintor
