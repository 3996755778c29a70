#pragma once

#include "vengine/export.h"

#include <QString>

namespace vengine {

/// Who the application is, as the host's side needs to know it: the names under which its
/// per-user files and secrets are kept, where its configuration lies among its assets and how
/// it names itself to SIP peers. The App library sets it once, in its entry, before anything
/// reads it; the host's plug-ins read it at each call. Nothing below App writes these names.
struct VENGINE_EXPORT ApplicationIdentity
{
    /// The folder of the application's per-user data under the platform's data folder.
    QString dataFolderName;
    /// The keychain service that the application's secrets are filed under.
    QString keychainService;
    /// The configuration asset's path inside the application's asset bundle.
    QString configAssetPath;
    /// The user agent the SIP engine announces.
    QString userAgent;

    /// True when every name is given.
    [[nodiscard]] bool isComplete() const;

    bool operator==(const ApplicationIdentity &) const = default;
};

/// Sets the process's identity; any thread. A later call replaces it (tests do).
VENGINE_EXPORT void setApplicationIdentity(const ApplicationIdentity &identity);

/// The process's identity; every name is empty until the App library (or a test) has set it.
[[nodiscard]] VENGINE_EXPORT ApplicationIdentity applicationIdentity();

} // namespace vengine
