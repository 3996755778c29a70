/*
 * Reads and writes the user interface configuration, one struct per section. Most sections have a
 * table of Field entries, each pairing a read function with a write function for one member;
 * fromJson hands the table to readFields with a fallback, and toJson hands the same table to
 * writeFields. Members with special rules build their entry by hand inside the table function. The
 * tables are function-local statics, built on first use and shared by later calls. MorvaneUiConfig
 * sits on top and passes each section the matching part of its own fallback.
 */
#include "interface_config.h"

namespace morvane {

using namespace morvane_json;

namespace {

// Starting from an array matters for an empty list: it is written as [] and not as null, which a
// default-made JSON value would be.
MorvaneJson textList(const QStringList &list)
{
    MorvaneJson out = MorvaneJson::array();
    for (const QString &item : list)
        out.push_back(toStd(item));
    return out;
}

// The fallback covers both a missing key and a word that avatarShapeFromString doesn't know.
MorvaneAvatarShape readAvatarShape(const MorvaneJson &json, MorvaneAvatarShape fallback)
{
    return avatarShapeFromString(optionalText(json, {"avatarShape", "profileShape"}, std::nullopt),
                                 fallback);
}

/// A list of texts under `keys` (the first one written). Items are taken as text without
/// testing them; a non-text item keeps its JSON text form.
template <typename S>
Field<S> textListField(std::vector<std::string_view> keys, QStringList S::*member)
{
    // A copy of its own, since the write function outlives this call. The read function keeps the
    // string views themselves, which don't own their characters, so callers must pass keys that
    // live as long as the table, as literals do.
    const std::string written(keys.front());
    Field<S> f;
    f.read = [keys, member](const MorvaneJson &json, const S &fallback, S &out) {
        const MorvaneJson *list = findAny(json, keys);
        // A missing or wrongly typed list takes the fallback without a type error. An empty list
        // is a real value and gives no texts at all.
        if (!list || !list->is_array()) {
            out.*member = fallback.*member;
            return;
        }
        QStringList texts;
        // Texts are unwrapped first because dump() would put quotes around them. Other items keep
        // their JSON spelling, so 7 becomes "7" and true becomes "true".
        for (const MorvaneJson &item : *list)
            texts.append(item.is_string() ? toQString(item.get<std::string>())
                                          : toQString(item.dump()));
        out.*member = texts;
    };
    f.write = [written, member](const S &from, MorvaneJson &out) {
        out[written] = textList(from.*member);
    };
    return f;
}

/// The avatar's shape, under "avatarShape" or "profileShape".
template <typename S> Field<S> avatarShapeField(MorvaneAvatarShape S::*member)
{
    return {[member](const MorvaneJson &json, const S &fallback, S &out) {
                out.*member = readAvatarShape(json, fallback.*member);
            },
            [member](const S &from, MorvaneJson &out) {
                // Only the main spelling is written, so a file that used "profileShape" comes back
                // with "avatarShape".
                out["avatarShape"] = toStd(memberName(from.*member));
            }};
}

} // namespace

// These are the stored words, and avatarShapeFromString has to keep accepting both of them or
// written configurations would read back as the fallback.
QString memberName(MorvaneAvatarShape value)
{
    return value == MorvaneAvatarShape::circular ? QStringLiteral("circular")
                                                 : QStringLiteral("m3");
}

QString memberName(MorvaneSideBarPosition value)
{
    return value == MorvaneSideBarPosition::left ? QStringLiteral("left") : QStringLiteral("right");
}

// The device tokens and the side action bar both store these words. Their readers lower the case
// before comparing, so "spaceBetween" is recognised as "spacebetween".
QString memberName(MorvaneSideBarAlignment value)
{
    switch (value) {
    case MorvaneSideBarAlignment::center:
        return QStringLiteral("center");
    case MorvaneSideBarAlignment::top:
        return QStringLiteral("top");
    case MorvaneSideBarAlignment::bottom:
        return QStringLiteral("bottom");
    case MorvaneSideBarAlignment::spaceBetween:
        return QStringLiteral("spaceBetween");
    }
    return {};
}

// Spaces around the word and its case don't matter: " Circle " is trimmed and lowered to "circle"
// and gives circular. The synonyms are for reading only; memberName writes back "circular" or
// "m3".
MorvaneAvatarShape avatarShapeFromString(const std::optional<QString> &text,
                                         MorvaneAvatarShape fallback)
{
    if (!text)
        return fallback;
    const QString name = text->trimmed().toLower();
    if (name == QStringLiteral("circular") || name == QStringLiteral("circle"))
        return MorvaneAvatarShape::circular;
    if (name == QStringLiteral("m3") || name == QStringLiteral("squircle") ||
        name == QStringLiteral("rounded"))
        return MorvaneAvatarShape::m3;
    return fallback;
}

// ---- theme

namespace {

const std::vector<Field<MorvaneThemeConfig>> &themeFields()
{
    using T = MorvaneThemeConfig;
    // Written by hand because each item is checked and a bad one is reported with its place in the
    // list.
    Field<T> radii{[](const MorvaneJson &json, const T &fallback, T &out) {
                       // Holds the spelling that `find` came upon, so that an error names the key
                       // as written, for example "availableRadiusPresets[2]".
                       std::string key;
                       // The fallback goes in first and stays if there is no list. A list replaces
                       // it completely, so [] leaves no presets.
                       out.radiusPresets = fallback.radiusPresets;
                       if (const MorvaneJson *list =
                               find(json, {"radiusPresets", "availableRadiusPresets"}, &key);
                           list && list->is_array()) {
                           out.radiusPresets.clear();
                           for (size_t i = 0; i < list->size(); ++i) {
                               const MorvaneJson &item = (*list)[i];
                               // A single item that isn't a number is an error here, unlike in the
                               // list of themes, where unsuitable items are skipped.
                               if (!item.is_number())
                                   typeError(key + "[" + std::to_string(i) + "]", "a number", item);
                               out.radiusPresets.append(item.get<double>());
                           }
                       }
                   },
                   [](const T &from, MorvaneJson &out) {
                       MorvaneJson list = MorvaneJson::array();
                       for (double radius : from.radiusPresets)
                           list.push_back(radius);
                       out["radiusPresets"] = std::move(list);
                   }};
    // Items that are not objects are passed over; none at all writes no key.
    Field<T> themes{
        [](const MorvaneJson &json, const T &fallback, T &out) {
            out.themes = fallback.themes;
            if (const MorvaneJson *list = find(json, {"themes"}); list && list->is_array()) {
                // Cleared as soon as a list is found, so a list without any object in it gives no
                // themes rather than the fallback's. Themes are not merged with the fallback by
                // name at this point.
                out.themes.clear();
                for (size_t i = 0; i < list->size(); ++i) {
                    const MorvaneJson &item = (*list)[i];
                    if (!item.is_object())
                        continue;
                    // The index is the position in the written list, skipped items included: in
                    // [5, {...}] the object is reported as "themes[1]".
                    out.themes.push_back(within("themes[" + std::to_string(i) + "]", [&] {
                        return MorvaneThemeDefinition::fromJson(item);
                    }));
                }
            }
        },
        [](const T &from, MorvaneJson &out) {
            // Without the key, a later read keeps the themes of whatever fallback it is given.
            if (from.themes.empty())
                return;
            MorvaneJson list = MorvaneJson::array();
            for (const MorvaneThemeDefinition &theme : from.themes)
                list.push_back(theme.toJson());
            out["themes"] = std::move(list);
        }};
    // Initialised once, on the first call, which is also the only time the two hand-made entries
    // are moved in; initialisation of a local static is thread-safe. Being local, the table
    // doesn't depend on the order in which globals are set up.
    static const std::vector<Field<T>> fields{
        field({"defaultBrightness"}, &T::defaultBrightness),
        field({"defaultThemeId", "defaultTheme"}, &T::defaultThemeId),
        textListField({"availableFonts", "availableFontFamilies"}, &T::availableFonts),
        std::move(radii),
        field({"allowThemeCreation", "allowCustomThemes"}, &T::allowCustomThemes, Written::always,
              "allowCustomThemes"),
        field({"enableRemoteSync"}, &T::enableRemoteSync),
        std::move(themes),
    };
    return fields;
}

} // namespace

// The table decides what is read, and the fallback supplies the value for keys that aren't
// written.
MorvaneThemeConfig MorvaneThemeConfig::fromJson(const MorvaneJson &json,
                                                const MorvaneThemeConfig &fallback)
{
    return readFields(json, fallback, themeFields());
}

MorvaneJson MorvaneThemeConfig::toJson() const
{
    return writeFields(*this, themeFields());
}

// ---- header

namespace {

// Each entry lists the accepted spellings of one member. A member added to the struct needs an
// entry here too, or it is neither read from JSON nor written to it.
const std::vector<Field<MorvaneHeaderConfig>> &headerFields()
{
    using H = MorvaneHeaderConfig;
    // The Written::whenSet entries are for members that may be unset, and the others are ordinary
    // values. Both fromJson and toJson go through this one list, so a change of spelling affects
    // reading and writing together.
    static const std::vector<Field<H>> fields{
        field({"showIcon", "icon"}, &H::showIcon),
        field({"showAppName", "appName"}, &H::showAppName),
        field({"showBrand", "brand"}, &H::showBrand),
        field({"showProfile", "profile"}, &H::showProfile),
        field({"brandAsset"}, &H::brandAsset),
        field({"defaultHeight"}, &H::defaultHeight),
        avatarShapeField(&H::avatarShape),
        field({"maxVisibleActions", "maxVisibleIcons", "maxVisibleActionIcons"},
              &H::maxVisibleActions, Written::whenSet),
        field({"dividerThickness"}, &H::dividerThickness, Written::whenSet),
        field({"dividerColor"}, &H::dividerColor, Written::whenSet),
        field({"foregroundColor", "barForegroundColor"}, &H::foregroundColor, Written::whenSet),
        field({"useMoreVertOnTouch", "useMoreVertOnMobile", "useVerticalDotsOnTouch"},
              &H::useMoreVertOnTouch, Written::whenSet),
        field({"hideMenuButtonOnLargeDesktop", "alwaysShowDrawerOnLargeDesktop"},
              &H::hideMenuButtonOnLargeDesktop, Written::whenSet),
    };
    return fields;
}

} // namespace

MorvaneHeaderConfig MorvaneHeaderConfig::fromJson(const MorvaneJson &json,
                                                  const MorvaneHeaderConfig &fallback)
{
    return readFields(json, fallback, headerFields());
}

MorvaneJson MorvaneHeaderConfig::toJson() const
{
    return writeFields(*this, headerFields());
}

// ---- footer

namespace {

// Shares the divider and foreground spellings with the header table, but the entries are separate:
// an alias added in one place isn't known in the other.
const std::vector<Field<MorvaneFooterConfig>> &footerFields()
{
    using F = MorvaneFooterConfig;
    static const std::vector<Field<F>> fields{
        field({"defaultHeight"}, &F::defaultHeight),
        field({"centerItems"}, &F::centerItems),
        field({"maxVisibleItems"}, &F::maxVisibleItems, Written::whenSet),
        field({"dividerThickness"}, &F::dividerThickness, Written::whenSet),
        field({"dividerColor"}, &F::dividerColor, Written::whenSet),
        field({"foregroundColor", "barForegroundColor"}, &F::foregroundColor, Written::whenSet),
    };
    return fields;
}

} // namespace

MorvaneFooterConfig MorvaneFooterConfig::fromJson(const MorvaneJson &json,
                                                  const MorvaneFooterConfig &fallback)
{
    return readFields(json, fallback, footerFields());
}

MorvaneJson MorvaneFooterConfig::toJson() const
{
    return writeFields(*this, footerFields());
}

// ---- side action bar

namespace {

const std::vector<Field<MorvaneSideActionBarCollapsibleConfig>> &collapsibleFields()
{
    using C = MorvaneSideActionBarCollapsibleConfig;
    // Null here means "follow the bar's own side", unlike everywhere else.
    Field<C> position{[](const MorvaneJson &json, const C &fallback, C &out) {
                          // The fallback is set first and survives a missing key, an unknown word
                          // such as "middle", or a value that lowerText finds no text in.
                          out.position = fallback.position;
                          // Asks the JSON object directly so that a written null can be told from
                          // a missing key; the two have different meanings here.
                          if (auto it = json.find("position"); it != json.end()) {
                              if (it->is_null()) {
                                  out.position.reset();
                              } else if (auto name = lowerText(*it)) {
                                  // An empty text and "auto" do the same as null: they clear a
                                  // side inherited from the fallback, and the handle then follows
                                  // the bar.
                                  if (name->empty() || *name == "auto")
                                      out.position.reset();
                                  else if (*name == "left")
                                      out.position = MorvaneSideBarPosition::left;
                                  else if (*name == "right")
                                      out.position = MorvaneSideBarPosition::right;
                              }
                          }
                      },
                      [](const C &from, MorvaneJson &out) {
                          // An unset side writes no key at all, neither null nor "auto".
                          if (from.position)
                              out["position"] = toStd(memberName(*from.position));
                      }};
    static const std::vector<Field<C>> fields{
        field({"handleHeight"}, &C::handleHeight),
        field({"handleOpacity"}, &C::handleOpacity),
        field({"bottomOffsetPercentage"}, &C::bottomOffsetPercentage),
        std::move(position),
    };
    return fields;
}

const std::vector<Field<MorvaneSideActionBarConfig>> &sideActionBarFields()
{
    using B = MorvaneSideActionBarConfig;
    // A text under either spelling counts; then the main one must be text when present.
    Field<B> alignment{[](const MorvaneJson &json, const B &fallback, B &out) {
                           // Also the result for an unknown word, since no branch below assigns
                           // anything then.
                           out.defaultAlignment = fallback.defaultAlignment;
                           const MorvaneJson *primary = find(json, {"defaultAlignment"});
                           const MorvaneJson *alias = find(json, {"alignment"});
                           // Decides whether the setting counts at all. "defaultAlignment": 3
                           // alone has no text and quietly keeps the fallback. The same 3 beside
                           // "alignment": "top" passes this test, is then chosen as the main
                           // value, and goes to typeError.
                           const bool anyText =
                               (primary && primary->is_string()) || (alias && alias->is_string());
                           if (!anyText)
                               return;
                           // The main spelling wins even when the alias is the one that holds a
                           // text. At least one of the two pointers is set here, because the test
                           // above found a text in one of them.
                           const MorvaneJson &value = primary ? *primary : *alias;
                           if (!value.is_string())
                               typeError("defaultAlignment", "a text", value);
                           // The optional is dereferenced without a test, which relies on the
                           // check just above having established that the value is a text.
                           const std::string name = *lowerText(value);
                           // Accepts both lower-cased spellings, with and without the underscore.
                           // "split", which the device tokens accept, is not known here.
                           if (name == "spacebetween" || name == "space_between")
                               out.defaultAlignment = MorvaneSideBarAlignment::spaceBetween;
                           else if (name == "center")
                               out.defaultAlignment = MorvaneSideBarAlignment::center;
                           else if (name == "bottom")
                               out.defaultAlignment = MorvaneSideBarAlignment::bottom;
                           else if (name == "top")
                               out.defaultAlignment = MorvaneSideBarAlignment::top;
                       },
                       [](const B &from, MorvaneJson &out) {
                           out["defaultAlignment"] = toStd(memberName(from.defaultAlignment));
                       }};
    // `choice` ties the position to a fixed set of words, and "collapsible" is a nested object
    // with a struct and a table of its own.
    static const std::vector<Field<B>> fields{
        choice("defaultPosition", &B::defaultPosition,
               {{"left", MorvaneSideBarPosition::left}, {"right", MorvaneSideBarPosition::right}}),
        std::move(alignment),
        field({"defaultWidth"}, &B::defaultWidth),
        field({"isCompact"}, &B::isCompact),
        field({"preferDocked"}, &B::preferDocked),
        field({"showBorder"}, &B::showBorder),
        section("collapsible", &B::collapsible),
    };
    return fields;
}

} // namespace

// Keys missing from a partial "collapsible" object come from the fallback one by one, so writing
// only "handleHeight" keeps the other three.
MorvaneSideActionBarCollapsibleConfig MorvaneSideActionBarCollapsibleConfig::fromJson(
    const MorvaneJson &json, const MorvaneSideActionBarCollapsibleConfig &fallback)
{
    return readFields(json, fallback, collapsibleFields());
}

MorvaneJson MorvaneSideActionBarCollapsibleConfig::toJson() const
{
    return writeFields(*this, collapsibleFields());
}

MorvaneSideActionBarConfig
MorvaneSideActionBarConfig::fromJson(const MorvaneJson &json,
                                     const MorvaneSideActionBarConfig &fallback)
{
    return readFields(json, fallback, sideActionBarFields());
}

MorvaneJson MorvaneSideActionBarConfig::toJson() const
{
    return writeFields(*this, sideActionBarFields());
}

// ---- workspace

namespace {

const std::vector<Field<MorvaneWorkspaceConfig>> &workspaceFields()
{
    using W = MorvaneWorkspaceConfig;
    // Any value is taken as the background colour: a non-text one in its JSON text form.
    Field<W> background{
        [](const MorvaneJson &json, const W &fallback, W &out) {
            // The inherited colour stays when none of the three spellings is found.
            out.backgroundColor = fallback.backgroundColor;
            // A text is taken out with get, since dump() would keep its quotes. The number 255
            // becomes the text "255"; whether a text is a usable colour isn't checked here.
            if (const MorvaneJson *value = find(
                    json, {"backgroundColor", "workspaceBackground", "workspaceBackgroundColor"}))
                out.backgroundColor = value->is_string() ? toQString(value->get<std::string>())
                                                         : toQString(value->dump());
        },
        [](const W &from, MorvaneJson &out) {
            // Written under the main spelling only, and only when there is a colour, so an unset
            // background stays unset in the output.
            if (from.backgroundColor)
                out["backgroundColor"] = toStd(*from.backgroundColor);
        }};
    // The pane gap and allowPinning here are the section's general values; the device profiles
    // carry their own in MorvaneDeviceProfileConfig.
    static const std::vector<Field<W>> fields{
        field({"allowPinning"}, &W::allowPinning),
        field({"resizeHandleWidth"}, &W::resizeHandleWidth),
        field({"minPaneWidth"}, &W::minPaneWidth),
        field({"defaultSplitRatio"}, &W::defaultSplitRatio),
        field({"paneGap"}, &W::paneGap),
        std::move(background),
        field({"headerHeight", "paneHeaderHeight"}, &W::headerHeight, Written::whenSet),
    };
    return fields;
}

} // namespace

MorvaneWorkspaceConfig MorvaneWorkspaceConfig::fromJson(const MorvaneJson &json,
                                                        const MorvaneWorkspaceConfig &fallback)
{
    return readFields(json, fallback, workspaceFields());
}

MorvaneJson MorvaneWorkspaceConfig::toJson() const
{
    return writeFields(*this, workspaceFields());
}

// ---- side sheet, splash, notifications

namespace {

// Plain entries with one spelling each and no special rules, so adding a member takes only one
// more line.
const std::vector<Field<MorvaneSideSheetConfig>> &sideSheetFields()
{
    using S = MorvaneSideSheetConfig;
    static const std::vector<Field<S>> fields{
        field({"defaultWidthRatio"}, &S::defaultWidthRatio),
        field({"barrierOpacity"}, &S::barrierOpacity),
        field({"showDragHandle"}, &S::showDragHandle),
    };
    return fields;
}

// The key is the unit's only record: "fadeDurationMs" carries it in its name, and the number is
// passed on without conversion.
const std::vector<Field<MorvaneSplashScreenConfig>> &splashFields()
{
    using S = MorvaneSplashScreenConfig;
    static const std::vector<Field<S>> fields{
        field({"showProgressBar"}, &S::showProgressBar),
        field({"showVersion"}, &S::showVersion),
        field({"fadeDurationMs"}, &S::fadeDurationMs),
    };
    return fields;
}

// Neither entry is marked as optional, so both keys belong to the normal output.
const std::vector<Field<MorvaneNotificationsConfig>> &notificationsFields()
{
    using N = MorvaneNotificationsConfig;
    static const std::vector<Field<N>> fields{
        field({"defaultDurationMs"}, &N::defaultDurationMs),
        field({"position"}, &N::position),
    };
    return fields;
}

} // namespace

MorvaneSideSheetConfig MorvaneSideSheetConfig::fromJson(const MorvaneJson &json,
                                                        const MorvaneSideSheetConfig &fallback)
{
    return readFields(json, fallback, sideSheetFields());
}

MorvaneJson MorvaneSideSheetConfig::toJson() const
{
    return writeFields(*this, sideSheetFields());
}

MorvaneSplashScreenConfig
MorvaneSplashScreenConfig::fromJson(const MorvaneJson &json,
                                    const MorvaneSplashScreenConfig &fallback)
{
    return readFields(json, fallback, splashFields());
}

MorvaneJson MorvaneSplashScreenConfig::toJson() const
{
    return writeFields(*this, splashFields());
}

MorvaneNotificationsConfig
MorvaneNotificationsConfig::fromJson(const MorvaneJson &json,
                                     const MorvaneNotificationsConfig &fallback)
{
    return readFields(json, fallback, notificationsFields());
}

MorvaneJson MorvaneNotificationsConfig::toJson() const
{
    return writeFields(*this, notificationsFields());
}

// ---- profile screen

QStringList MorvaneProfileConfig::defaultEmojis()
{
    // (clang-format measures these characters by their bytes and would split the line anew on
    // every pass)
    // clang-format off
    return QString::fromUtf8("👤 🎮 🃏 🎾 🏆 🎲 🎯 🔥 ⭐ 🚀 ⚽ 🏀 🕶️ ⚡ 👑 🐱 🐶 🦊 🦁 🐼 🤖")
        .split(QLatin1Char(' '));
    // clang-format on
}

QStringList MorvaneProfileConfig::defaultPhotos()
{
    // The loop gives six entries whose image numbers are i * 5, that is 5, 10, 15, 20, 25 and 30.
    // The numbers are fixed, so each call returns the same list.
    QStringList photos;
    for (int i = 1; i <= 6; ++i)
        photos.append(QStringLiteral("https://i.pravatar.cc/300?img=%1").arg(i * 5));
    return photos;
}

namespace {

// The switches are independent of each other: turning off allowAvatarChange doesn't change
// allowPhotoSelection or the camera and gallery entries when read. The two lists at the end
// replace the fallback's completely, so an empty list means no default emojis or photos.
const std::vector<Field<MorvaneProfileConfig>> &profileFields()
{
    using P = MorvaneProfileConfig;
    static const std::vector<Field<P>> fields{
        avatarShapeField(&P::avatarShape),
        field({"allowCreateProfile"}, &P::allowCreateProfile),
        field({"allowEditName"}, &P::allowEditName),
        field({"allowAvatarChange"}, &P::allowAvatarChange),
        field({"allowPhotoSelection"}, &P::allowPhotoSelection),
        field({"allowCameraCapture"}, &P::allowCameraCapture),
        field({"allowGalleryPicker"}, &P::allowGalleryPicker),
        field({"showThemeSelector"}, &P::showThemeSelector),
        field({"showLanguageSelector"}, &P::showLanguageSelector),
        field({"showOrientationSelector"}, &P::showOrientationSelector),
        field({"showDeviceProfileSelector"}, &P::showDeviceProfileSelector),
        field({"allowSignOut"}, &P::allowSignOut),
        field({"allowUserModes"}, &P::allowUserModes),
        field({"allowFreeUser"}, &P::allowFreeUser),
        textListField({"defaultAvatarEmojis"}, &P::defaultAvatarEmojis),
        textListField({"defaultAvatarPhotos"}, &P::defaultAvatarPhotos),
    };
    return fields;
}

} // namespace

MorvaneProfileConfig MorvaneProfileConfig::fromJson(const MorvaneJson &json,
                                                    const MorvaneProfileConfig &fallback)
{
    return readFields(json, fallback, profileFields());
}

MorvaneJson MorvaneProfileConfig::toJson() const
{
    return writeFields(*this, profileFields());
}

// ---- ui

MorvaneUiConfig MorvaneUiConfig::fromJson(const MorvaneJson &json, const MorvaneUiConfig &fallback)
{
    // A present section that is not an object fails even when its alias holds one.
    auto section = [&](Keys keys, const char *name, auto parse) {
        // Starts as the main name, so there is a name to use even if neither spelling is written.
        // `object` gets its address and must run before `within` uses it.
        std::string key = name;
        const MorvaneJson *value = object(json, keys, &key);
        // An absent section is parsed as an empty object instead of being skipped, and that is how
        // its values are taken from the fallback.
        return within(key, [&] { return parse(objectOrEmpty(value)); });
    };
    // Begins with the struct defaults, not a copy of the fallback. Each section therefore has to
    // be assigned below; one left out would lose what the fallback holds for it.
    MorvaneUiConfig out;
    out.theme = section({"theme"}, "theme", [&](const MorvaneJson &j) {
        return MorvaneThemeConfig::fromJson(j, fallback.theme);
    });
    // The shorter name is an alias for reading. toJson writes "headerBar", so a configuration that
    // used "header" changes its key when saved.
    out.headerBar = section({"headerBar", "header"}, "headerBar", [&](const MorvaneJson &j) {
        return MorvaneHeaderConfig::fromJson(j, fallback.headerBar);
    });
    out.footerBar = section({"footerBar", "footer"}, "footerBar", [&](const MorvaneJson &j) {
        return MorvaneFooterConfig::fromJson(j, fallback.footerBar);
    });
    out.sideActionBar =
        section({"sideActionBar", "sideBar"}, "sideActionBar", [&](const MorvaneJson &j) {
            return MorvaneSideActionBarConfig::fromJson(j, fallback.sideActionBar);
        });
    out.workspace = section({"workspace"}, "workspace", [&](const MorvaneJson &j) {
        return MorvaneWorkspaceConfig::fromJson(j, fallback.workspace);
    });
    out.sideSheet = section({"sideSheet", "sideScreen"}, "sideSheet", [&](const MorvaneJson &j) {
        return MorvaneSideSheetConfig::fromJson(j, fallback.sideSheet);
    });
    out.splashScreen = section({"splashScreen"}, "splashScreen", [&](const MorvaneJson &j) {
        return MorvaneSplashScreenConfig::fromJson(j, fallback.splashScreen);
    });
    // "profile" at this level is the alias of a whole section. Inside the header section the same
    // word is an alias of the showProfile member, and the two don't meet because they are looked
    // up in different objects.
    out.profileScreen =
        section({"profileScreen", "profile"}, "profileScreen", [&](const MorvaneJson &j) {
            return MorvaneProfileConfig::fromJson(j, fallback.profileScreen);
        });
    out.notifications = section({"notifications"}, "notifications", [&](const MorvaneJson &j) {
        return MorvaneNotificationsConfig::fromJson(j, fallback.notifications);
    });
    return out;
}

// Writes all nine sections, whether or not they differ from the defaults, and uses the main
// spellings that fromJson looks for first. Members without a value are left out by the section's
// own table.
MorvaneJson MorvaneUiConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["theme"] = theme.toJson();
    out["headerBar"] = headerBar.toJson();
    out["footerBar"] = footerBar.toJson();
    out["sideActionBar"] = sideActionBar.toJson();
    out["workspace"] = workspace.toJson();
    out["sideSheet"] = sideSheet.toJson();
    out["splashScreen"] = splashScreen.toJson();
    out["profileScreen"] = profileScreen.toJson();
    out["notifications"] = notifications.toJson();
    return out;
}

} // namespace morvane
