/*
 * Turns the `devices` section into device definitions and per-profile layout tokens, and picks the
 * definition that fits a screen. MorvaneDevicesSection::fromJson accepts a list, which yields
 * definitions plus tokens for those named after a profile, or an object keyed by profile name,
 * which yields tokens for every profile and no definitions. Both forms start from a base config
 * and lay the present keys over it, so an absent key leaves the base value. The small readers at
 * the top accept a null object pointer, which lets nested lookups chain without tests. matchDevice
 * then works on the finished definitions.
 */
#include "device_config.h"

namespace morvane {

using namespace morvane_json;

namespace {

using Json = MorvaneJson;

// Readers over an object that may be missing (nullptr). Null counts as missing.
const Json *member(const Json *object, const char *key)
{
    if (!object || !object->is_object())
        return nullptr;
    auto it = object->find(key);
    return it == object->end() || it->is_null() ? nullptr : &*it;
}

// Missing and null both give nullptr, while a value of another type goes to typeError under its
// key. So "ui": 5 is reported, whereas an absent "ui" simply leaves the base values alone.
const Json *childObject(const Json *object, const char *key)
{
    const Json *value = member(object, key);
    if (value && !value->is_object())
        typeError(key, "an object", *value);
    return value;
}

// An empty result means "not written" and differs from false, so a base value of true survives a
// missing key. Numbers and texts are not converted to a truth value; they go to typeError.
std::optional<bool> optBool(const Json *object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        typeError(key, "a truth value", *value);
    return value->get<bool>();
}

// Whole and fractional numbers both pass the test, so 48 and 48.5 are read alike as double.
std::optional<double> optNumber(const Json *object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        typeError(key, "a number", *value);
    return value->get<double>();
}

// The presence test comes first so that a missing or null key gives an empty result instead of the
// 0 handed to `integer` as its default.
std::optional<int> optInt(const Json *object, const char *key)
{
    if (!member(object, key))
        return std::nullopt;
    return integer(*object, {key}, 0);
}

// A present key replaces the value even with null, which unsets it.
std::optional<std::optional<int>> presentInt(const Json *object, const char *key)
{
    // The outer optional says whether the key was written, the inner one holds its value. An empty
    // outer result tells the caller to leave the field as it is.
    if (!object || !object->is_object() || !object->contains(key))
        return std::nullopt;
    // std::in_place makes an outer optional that holds an empty inner one. Returning std::nullopt
    // here would empty the outer one instead, and "maxVisibleItems": null would then keep a base
    // limit of 5 rather than lift it.
    if (object->at(key).is_null())
        return std::optional<std::optional<int>>(std::in_place);
    return std::optional<int>(integer(*object, {key}, 0));
}

// Unknown words give an empty result, which `take` ignores, so a misspelt position keeps the base
// side and raises no type error.
std::optional<MorvaneSideBarPosition> positionFromText(const Json *value)
{
    auto name = value ? lowerText(*value) : std::nullopt;
    if (name && *name == "right")
        return MorvaneSideBarPosition::right;
    if (name && *name == "left")
        return MorvaneSideBarPosition::left;
    return std::nullopt;
}

// The words are compared in lower case, so the stored form "spaceBetween" is found as
// "spacebetween". With acceptSplit the second spelling is "split", without it "space_between"; the
// two are not accepted together.
std::optional<MorvaneSideBarAlignment> alignmentFromText(const Json *value, bool acceptSplit)
{
    auto name = value ? lowerText(*value) : std::nullopt;
    if (!name)
        return std::nullopt;
    if (*name == "spacebetween" || (acceptSplit ? *name == "split" : *name == "space_between"))
        return MorvaneSideBarAlignment::spaceBetween;
    if (*name == "center")
        return MorvaneSideBarAlignment::center;
    if (*name == "bottom")
        return MorvaneSideBarAlignment::bottom;
    if (*name == "top")
        return MorvaneSideBarAlignment::top;
    return std::nullopt;
}

// Writes only when a value was read, which is what lets a partial section sit on top of a full
// base config.
template <typename T> void take(T &field, const std::optional<T> &value)
{
    if (value)
        field = *value;
}

// A config supplied by the caller wins as a whole over the built-in set; the two are not mixed key
// by key.
MorvaneDeviceProfileConfig baseFor(MorvaneDeviceProfile profile,
                                   const MorvaneProfileConfigs &fallbackConfigs)
{
    auto it = fallbackConfigs.find(profile);
    return it != fallbackConfigs.end() ? it->second : MorvaneDeviceProfileConfig::builtIn(profile);
}

// The side action bar keys shared by both forms of the section.
void applySideBar(MorvaneDeviceProfileConfig &out, const Json *sideBar)
{
    take(out.sideBarWidth, optNumber(sideBar, "defaultWidth"));
    take(out.sideBarPosition, positionFromText(member(sideBar, "defaultPosition")));
    // "alignment" is preferred and "defaultAlignment" is looked at only if the first is missing or
    // null. An unknown word does not fall through: "alignment": "middle" with "defaultAlignment":
    // "top" keeps the base alignment.
    const Json *alignment = member(sideBar, "alignment");
    if (!alignment)
        alignment = member(sideBar, "defaultAlignment");
    take(out.sideBarAlignment, alignmentFromText(alignment, false));
    take(out.preferDockedSideBar, optBool(sideBar, "preferDocked"));
}

// The two limits go through presentInt, so a written null removes the limit. The two flags go
// through `take`, where null changes nothing. Either pointer may be null, and its half is then
// left alone.
void applyHeaderFooter(MorvaneDeviceProfileConfig &out, const Json *header, const Json *footer)
{
    if (auto icons = presentInt(header, "maxVisibleActions"))
        out.maxVisibleHeaderIcons = *icons;
    take(out.compactHeader, optBool(header, "compact"));
    if (auto items = presentInt(footer, "maxVisibleItems"))
        out.maxVisibleFooterItems = *items;
    take(out.centerFooterItems, optBool(footer, "centerItems"));
}

// Copies just these five tokens. Others read into a definition, such as paneGap or sideBarWidth,
// don't reach the profile config through here; they stay as the base or the overrides set them.
void applyScales(MorvaneDeviceProfileConfig &out, const MorvaneDeviceProfileConfig &tokens)
{
    out.spacingFactor = tokens.spacingFactor;
    out.fontScale = tokens.fontScale;
    out.iconScale = tokens.iconScale;
    out.buttonHeight = tokens.buttonHeight;
    out.recommendedGridColumns = tokens.recommendedGridColumns;
}

// Builds the profile tokens for one item of the list form. The definition's tokens are already
// complete, so the two permissions and the five scales always come from the definition or its
// overrides, and the base supplies the rest.
MorvaneDeviceProfileConfig fromDefinition(const MorvaneDeviceDefinition &definition,
                                          const MorvaneDeviceProfileConfig &base)
{
    const Json *overrides = &definition.overrides;
    const Json *ui = childObject(overrides, "ui");
    MorvaneDeviceProfileConfig out = base;
    const Json *display = childObject(overrides, "display");
    // An override wins over the token. With allowOrientationChange false in the tokens and
    // allowUserOrientationChange true under "display", the result is true.
    out.allowOrientationChange = optBool(display, "allowUserOrientationChange")
                                     .value_or(definition.tokens.allowOrientationChange);
    out.allowPinning = optBool(childObject(ui, "workspace"), "allowPinning")
                           .value_or(definition.tokens.allowPinning);
    applyScales(out, definition.tokens);
    applyHeaderFooter(out, childObject(ui, "headerBar"), childObject(ui, "footerBar"));
    applySideBar(out, childObject(ui, "sideActionBar"));
    return out;
}

// Reads one entry of the object form. Unlike a list item, its tokens are optional one by one, so
// each missing token keeps the value from the base.
MorvaneDeviceProfileConfig fromProfileEntry(const Json &entry,
                                            const MorvaneDeviceProfileConfig &base)
{
    const Json *tokens = childObject(&entry, "tokens");
    const Json *capabilities = childObject(&entry, "capabilities");
    const Json *overrides = childObject(&entry, "overrides");
    // "uiOverrides" is consulted only when "overrides" is missing or null; the two are never
    // merged.
    if (!overrides)
        overrides = childObject(&entry, "uiOverrides");
    const Json *ui = childObject(overrides, "ui");
    // A part may sit directly under the overrides or one level down under "ui". The direct one is
    // taken whole, so if "headerBar" exists in both places the keys of the nested one are ignored.
    auto part = [&](const char *key) {
        const Json *direct = childObject(overrides, key);
        return direct ? direct : childObject(ui, key);
    };
    const Json *header = part("headerBar");
    const Json *footer = part("footerBar");
    const Json *sideBar = part("sideActionBar");
    const Json *workspace = part("workspace");

    MorvaneDeviceProfileConfig out = base;
    take(out.allowOrientationChange, optBool(capabilities, "allowOrientationChange"));
    // The capability wins, and the workspace part is asked only when the capability isn't written.
    // A capability of false therefore stands even if the workspace says true.
    if (auto pinning = optBool(capabilities, "allowPinning"))
        out.allowPinning = *pinning;
    else
        take(out.allowPinning, optBool(workspace, "allowPinning"));
    take(out.spacingFactor, optNumber(tokens, "spacingFactor"));
    take(out.fontScale, optNumber(tokens, "fontScale"));
    take(out.iconScale, optNumber(tokens, "iconScale"));
    take(out.buttonHeight, optNumber(tokens, "buttonHeight"));
    take(out.recommendedGridColumns, optInt(tokens, "recommendedGridColumns"));
    // The first number found wins: the footer's "defaultHeight", its "height", then the token. A
    // footer "height" of 50 beats a token of 60. `take` can't be used here, because footerHeight
    // is itself optional and the template would deduce two different types.
    if (auto height = optNumber(footer, "defaultHeight"))
        out.footerHeight = *height;
    else if (auto height = optNumber(footer, "height"))
        out.footerHeight = *height;
    else if (auto height = optNumber(tokens, "footerHeight"))
        out.footerHeight = *height;
    // The workspace part is closer to the pane than the token, so its gap wins; with neither
    // written the base gap stays.
    if (auto gap = optNumber(workspace, "paneGap"))
        out.paneGap = *gap;
    else
        take(out.paneGap, optNumber(tokens, "paneGap"));
    applyHeaderFooter(out, header, footer);
    applySideBar(out, sideBar);
    return out;
}

} // namespace

// These texts are the keys of the object form and the names that tie a list item to a profile, so
// changing one stops existing configurations from matching. The switch has no default, which lets
// compilers warn when an enumerator is added without a name.
QString memberName(MorvaneDeviceProfile profile)
{
    switch (profile) {
    case MorvaneDeviceProfile::phoneLowResPortrait:
        return QStringLiteral("phoneLowResPortrait");
    case MorvaneDeviceProfile::phoneLowResLandscape:
        return QStringLiteral("phoneLowResLandscape");
    case MorvaneDeviceProfile::phoneHighResPortrait:
        return QStringLiteral("phoneHighResPortrait");
    case MorvaneDeviceProfile::phoneHighResLandscape:
        return QStringLiteral("phoneHighResLandscape");
    case MorvaneDeviceProfile::tabletPortrait:
        return QStringLiteral("tabletPortrait");
    case MorvaneDeviceProfile::tabletLandscape:
        return QStringLiteral("tabletLandscape");
    case MorvaneDeviceProfile::desktopPortrait:
        return QStringLiteral("desktopPortrait");
    case MorvaneDeviceProfile::desktopLandscape:
        return QStringLiteral("desktopLandscape");
    case MorvaneDeviceProfile::largeDesktopLandscape:
        return QStringLiteral("largeDesktopLandscape");
    }
    return {};
}

// Compares each name exactly, including case: "tabletPortrait" is found, "tabletportrait" is not.
// An empty result is normal and marks a device class of its own rather than an error.
std::optional<MorvaneDeviceProfile> deviceProfileFromName(const QString &name)
{
    for (MorvaneDeviceProfile profile : allDeviceProfiles) {
        if (memberName(profile) == name)
            return profile;
    }
    return std::nullopt;
}

// ---- tokens

MorvaneDeviceProfileConfig MorvaneDeviceProfileConfig::builtIn(MorvaneDeviceProfile profile)
{
    using P = MorvaneSideBarPosition;
    using A = MorvaneSideBarAlignment;
    const auto none = std::optional<int>();
    // Arguments are matched by position. The footer limit comes before the header limit, and five
    // doubles follow in a row, so swapping two neighbours still compiles. The side bar goes on the
    // right in each row, though the struct's own default is left; footerHeight, paneGap and
    // customProperties keep the struct defaults.
    auto row = [](bool orient, bool pin, std::optional<int> footer, std::optional<int> header,
                  bool center, double spacing, double font, double icon, double button,
                  double sideWidth, A align, int grid, bool docked, bool compact) {
        MorvaneDeviceProfileConfig c;
        c.allowOrientationChange = orient;
        c.allowPinning = pin;
        c.maxVisibleFooterItems = footer;
        c.maxVisibleHeaderIcons = header;
        c.centerFooterItems = center;
        c.spacingFactor = spacing;
        c.fontScale = font;
        c.iconScale = icon;
        c.buttonHeight = button;
        c.sideBarWidth = sideWidth;
        c.sideBarPosition = P::right;
        c.sideBarAlignment = align;
        c.recommendedGridColumns = grid;
        c.preferDockedSideBar = docked;
        c.compactHeader = compact;
        return c;
    };
    switch (profile) {
    case MorvaneDeviceProfile::phoneLowResPortrait:
        // Read in order: no rotation, no pinning, 3 footer items, 2 header icons, footer not
        // centred, spacing 0.85, font 0.9, icons 0.85, buttons 42 high, side bar 48 wide and
        // centred, 1 grid column, not docked, compact header.
        return row(false, false, 3, 2, false, 0.85, 0.9, 0.85, 42, 48, A::center, 1, false, true);
    case MorvaneDeviceProfile::phoneLowResLandscape:
        return row(false, false, 3, 2, false, 0.8, 0.85, 0.85, 38, 48, A::center, 2, false, true);
    case MorvaneDeviceProfile::phoneHighResPortrait:
        return row(false, false, 5, 4, false, 1.0, 1.0, 1.0, 48, 56, A::center, 1, false, false);
    case MorvaneDeviceProfile::phoneHighResLandscape:
        return row(false, false, 5, 4, false, 0.9, 0.95, 0.95, 44, 56, A::center, 2, false, true);
    case MorvaneDeviceProfile::tabletPortrait:
        return row(true, false, 5, none, false, 1.1, 1.05, 1.1, 52, 64, A::center, 2, false, false);
    case MorvaneDeviceProfile::tabletLandscape:
        return row(true, true, none, none, true, 1.15, 1.1, 1.15, 56, 72, A::center, 3, true,
                   false);
    case MorvaneDeviceProfile::desktopPortrait:
        return row(true, true, none, none, true, 1.15, 1.1, 1.15, 52, 72, A::top, 2, false, false);
    case MorvaneDeviceProfile::desktopLandscape:
        return row(true, true, none, none, true, 1.25, 1.15, 1.2, 56, 80, A::top, 4, true, false);
    case MorvaneDeviceProfile::largeDesktopLandscape: {
        // The only profile with a fixed footer height and a pane gap, which `row` has no arguments
        // for; the others leave the height unset and the gap at 0.
        auto c = row(true, true, none, none, true, 1.35, 1.2, 1.25, 58, 88, A::top, 5, true, false);
        c.footerHeight = 60;
        c.paneGap = 12;
        return c;
    }
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return general();
}

MorvaneDeviceProfileConfig MorvaneDeviceProfileConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, general());
}

MorvaneDeviceProfileConfig
MorvaneDeviceProfileConfig::fromJson(const MorvaneJson &json,
                                     const MorvaneDeviceProfileConfig &fallback)
{
    // Starts as a full copy, so an empty object, or JSON that isn't an object, returns the
    // fallback unchanged.
    MorvaneDeviceProfileConfig out = fallback;
    const Json *j = &json;
    take(out.allowOrientationChange, optBool(j, "allowOrientationChange"));
    take(out.allowPinning, optBool(j, "allowPinning"));
    // Null lifts the limit, and a missing key keeps the fallback's. toJson writes no key for an
    // empty limit, so on reading back the fallback decides.
    if (auto items = presentInt(j, "maxVisibleFooterItems"))
        out.maxVisibleFooterItems = *items;
    if (auto icons = presentInt(j, "maxVisibleHeaderIcons"))
        out.maxVisibleHeaderIcons = *icons;
    take(out.centerFooterItems, optBool(j, "centerFooterItems"));
    take(out.spacingFactor, optNumber(j, "spacingFactor"));
    take(out.fontScale, optNumber(j, "fontScale"));
    take(out.iconScale, optNumber(j, "iconScale"));
    take(out.buttonHeight, optNumber(j, "buttonHeight"));
    take(out.sideBarWidth, optNumber(j, "sideBarWidth"));
    // An exact test, unlike positionFromText: only "right" in lower case gives right, and any
    // other non-null value gives left, even over a fallback of right.
    if (const Json *position = member(j, "sideBarPosition"))
        out.sideBarPosition = position->is_string() && position->get<std::string>() == "right"
                                  ? MorvaneSideBarPosition::right
                                  : MorvaneSideBarPosition::left;
    take(out.sideBarAlignment, alignmentFromText(member(j, "sideBarAlignment"), true));
    take(out.recommendedGridColumns, optInt(j, "recommendedGridColumns"));
    take(out.preferDockedSideBar, optBool(j, "preferDockedSideBar"));
    take(out.compactHeader, optBool(j, "compactHeader"));
    // The key is tested on the object itself because `member` would hide a null. Clearing first
    // makes "footerHeight": null unset the height, while a missing key keeps the fallback's.
    if (json.is_object() && json.contains("footerHeight")) {
        out.footerHeight.reset();
        if (!json.at("footerHeight").is_null())
            out.footerHeight = number(json, {"footerHeight"}, 0);
    }
    take(out.paneGap, optNumber(j, "paneGap"));
    // Replaces the whole object instead of merging it, so fallback properties not repeated here
    // are gone. A value that isn't an object is passed over without a type error.
    if (const Json *custom = member(j, "customProperties"); custom && custom->is_object())
        out.customProperties = *custom;
    return out;
}

MorvaneJson MorvaneDeviceProfileConfig::toJson() const
{
    Json out = Json::object();
    out["allowOrientationChange"] = allowOrientationChange;
    out["allowPinning"] = allowPinning;
    if (maxVisibleFooterItems)
        out["maxVisibleFooterItems"] = *maxVisibleFooterItems;
    if (maxVisibleHeaderIcons)
        out["maxVisibleHeaderIcons"] = *maxVisibleHeaderIcons;
    out["centerFooterItems"] = centerFooterItems;
    out["spacingFactor"] = spacingFactor;
    out["fontScale"] = fontScale;
    out["iconScale"] = iconScale;
    out["buttonHeight"] = buttonHeight;
    out["sideBarWidth"] = sideBarWidth;
    out["sideBarPosition"] = toStd(memberName(sideBarPosition));
    out["sideBarAlignment"] = toStd(memberName(sideBarAlignment));
    out["recommendedGridColumns"] = recommendedGridColumns;
    out["preferDockedSideBar"] = preferDockedSideBar;
    out["compactHeader"] = compactHeader;
    if (footerHeight)
        out["footerHeight"] = *footerHeight;
    out["paneGap"] = paneGap;
    out["customProperties"] = customProperties;
    return out;
}

// ---- match rule

bool MorvaneDeviceMatchRule::matches(bool portrait, double inches, double dpr,
                                     double shortestSide) const
{
    // The comparisons are strict, so the bounds themselves pass: with a minimum of 7 and a maximum
    // of 13, both 7 and 13 are inside and 6.9 is outside. An absent bound never excludes.
    auto outside = [](double value, const std::optional<double> &min,
                      const std::optional<double> &max) {
        return (min && value < *min) || (max && value > *max);
    };
    if (outside(inches, minInches, maxInches) ||
        outside(shortestSide, minShortestSide, maxShortestSide) || outside(dpr, minDpr, maxDpr))
        return false;
    // Only the exact lower-case words restrict anything; a text such as "Portrait" passes both
    // tests below and matches either way.
    if (orientation && !orientation->isEmpty() && *orientation != QStringLiteral("any")) {
        if (*orientation == QStringLiteral("portrait") && !portrait)
            return false;
        if (*orientation == QStringLiteral("landscape") && portrait)
            return false;
    }
    return true;
}

// Each missing key stays empty, so a rule read from an empty object matches every screen. Minimum
// and maximum aren't compared with each other here.
MorvaneDeviceMatchRule MorvaneDeviceMatchRule::fromJson(const MorvaneJson &json)
{
    MorvaneDeviceMatchRule out;
    out.minInches = optionalNumber(json, {"minInches"}, std::nullopt);
    out.maxInches = optionalNumber(json, {"maxInches"}, std::nullopt);
    out.minShortestSide = optionalNumber(json, {"minShortestSide"}, std::nullopt);
    out.maxShortestSide = optionalNumber(json, {"maxShortestSide"}, std::nullopt);
    out.minDpr = optionalNumber(json, {"minDpr"}, std::nullopt);
    out.maxDpr = optionalNumber(json, {"maxDpr"}, std::nullopt);
    out.orientation = optionalText(json, {"orientation"}, std::nullopt);
    return out;
}

MorvaneJson MorvaneDeviceMatchRule::toJson() const
{
    Json out = Json::object();
    // Absent bounds write no key, which reads back as no bound.
    auto put = [&](const char *key, const std::optional<double> &value) {
        if (value)
            out[key] = *value;
    };
    put("minInches", minInches);
    put("maxInches", maxInches);
    put("minShortestSide", minShortestSide);
    put("maxShortestSide", maxShortestSide);
    put("minDpr", minDpr);
    put("maxDpr", maxDpr);
    if (orientation)
        out["orientation"] = toStd(*orientation);
    return out;
}

// ---- definition

MorvaneDeviceDefinition MorvaneDeviceDefinition::fromJson(const MorvaneJson &json)
{
    MorvaneDeviceDefinition out;
    // The name has to be read first: the label defaults to it, and it selects the base for the
    // tokens further down.
    out.name = text(json, {"name", "id"}, QStringLiteral("custom"));
    out.label = text(json, {"label"}, out.name);
    out.enabled = truth(json, {"enabled"}, true);
    const Json *match = object(json, {"match"});
    out.match =
        within("match", [&] { return MorvaneDeviceMatchRule::fromJson(objectOrEmpty(match)); });
    // A definition named "tabletPortrait" with only "fontScale": 1.3 gets 1.3 and keeps that
    // profile's spacing of 1.1. One with a name of its own starts from the general set, where the
    // spacing is 1.0.
    const auto profile = deviceProfileFromName(out.name);
    const MorvaneDeviceProfileConfig base = profile ? MorvaneDeviceProfileConfig::builtIn(*profile)
                                                    : MorvaneDeviceProfileConfig::general();
    const Json *tokens = object(json, {"tokens"});
    out.tokens = within("tokens", [&] {
        return MorvaneDeviceProfileConfig::fromJson(objectOrEmpty(tokens), base);
    });
    const Json *overrides = object(json, {"overrides", "uiOverrides"});
    out.overrides = objectOrEmpty(overrides);
    return out;
}

MorvaneJson MorvaneDeviceDefinition::toJson() const
{
    Json out = Json::object();
    out["name"] = toStd(name);
    out["label"] = toStd(label);
    out["enabled"] = enabled;
    out["match"] = match.toJson();
    out["tokens"] = tokens.toJson();
    // Empty overrides are left out, while the tokens are written with their inherited values
    // filled in.
    if (!overrides.empty())
        out["overrides"] = overrides;
    return out;
}

// ---- section

MorvaneDevicesSection MorvaneDevicesSection::fromJson(const MorvaneJson *json,
                                                      const MorvaneProfileConfigs &fallbackConfigs)
{
    MorvaneDevicesSection out;
    // No section at all gives no definitions and no profile tokens, and so does a value that is
    // neither a list nor an object.
    if (!json)
        return out;
    if (json->is_array()) {
        for (size_t i = 0; i < json->size(); ++i) {
            const Json &item = (*json)[i];
            if (!item.is_object())
                continue;
            // The index counts skipped items too, so it is the position in the written list.
            within("[" + std::to_string(i) + "]", [&] {
                MorvaneDeviceDefinition definition = MorvaneDeviceDefinition::fromJson(item);
                // Definitions with other names are kept but add no profile tokens. If two share a
                // profile name, both stay in the list and the later one replaces the tokens,
                // starting again from the base. The enabled flag plays no part here.
                if (auto profile = deviceProfileFromName(definition.name))
                    out.profileConfigs[*profile] =
                        fromDefinition(definition, baseFor(*profile, fallbackConfigs));
                // Must stay last, since the move empties the definition that the lines above read.
                out.devices.push_back(std::move(definition));
            });
        }
    } else if (json->is_object()) {
        // Walks the known profiles rather than the written keys, so each profile gets an entry and
        // unknown keys are ignored.
        for (MorvaneDeviceProfile profile : allDeviceProfiles) {
            const std::string name = toStd(memberName(profile));
            const MorvaneDeviceProfileConfig base = baseFor(profile, fallbackConfigs);
            auto it = json->find(name);
            if (it == json->end() || !it->is_object()) {
                out.profileConfigs[profile] = base;
                continue;
            }
            out.profileConfigs[profile] = within(name, [&] { return fromProfileEntry(*it, base); });
        }
    }
    return out;
}

const MorvaneDeviceDefinition *matchDevice(const std::vector<MorvaneDeviceDefinition> &devices,
                                           bool portrait, double dpr, double inches,
                                           double shortestSide)
{
    // The order of the list is the priority: a broad rule placed first hides the narrower ones
    // after it. Note that `matches` takes inches before dpr, the reverse of this function's
    // parameters, and all of them are doubles.
    for (const MorvaneDeviceDefinition &device : devices) {
        if (device.enabled && device.match.matches(portrait, inches, dpr, shortestSide))
            return &device;
    }
    // The fallback ignores both the rule and the enabled flag. The pointer refers into the
    // caller's vector and is valid only while that vector is alive and unchanged.
    return devices.empty() ? nullptr : &devices.front();
}

} // namespace morvane
