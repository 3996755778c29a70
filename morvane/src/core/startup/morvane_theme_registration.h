#pragma once

#include "config/theme_definition.h"

#include <functional>
#include <vector>

namespace morvane {

/// Where start-up hands the configured themes to the theme manager. The manager turns each
/// definition into a ready theme when it takes them; until it is there, the last
/// registration is held and handed over when it connects.
class MorvaneThemeRegistration
{
public:
    using Receiver = std::function<void(const std::vector<MorvaneThemeDefinition> &)>;

    MorvaneThemeRegistration() = delete;

    /// Passes `definitions` (in order) to the receiver, or holds them until one connects.
    static void registerConfiguredThemes(std::vector<MorvaneThemeDefinition> definitions);

    /// Connects the theme manager; held definitions are handed over at once. An empty
    /// receiver disconnects.
    static void setReceiver(Receiver receiver);

    /// The definitions last registered (also after they were handed over).
    [[nodiscard]] static const std::vector<MorvaneThemeDefinition> &registered();
    /// How many registrations happened.
    [[nodiscard]] static int registrationCount();

    /// Tests only.
    static void resetForTesting();
};

} // namespace morvane
