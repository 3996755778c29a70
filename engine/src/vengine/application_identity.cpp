/*
 * Keeps one identity for the whole process, with setter and getter copying it under one mutex so
 * that no reader sees it half replaced.
 */
#include "vengine/application_identity.h"

#include <mutex>

namespace vengine {

namespace {

// Plug-ins read the identity from their worker threads too.
std::mutex &identityMutex()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static std::mutex mutex;
    return mutex;
}

ApplicationIdentity &identityValue()
{
    static ApplicationIdentity identity;
    return identity;
}

} // namespace

bool ApplicationIdentity::isComplete() const
{
    return !dataFolderName.isEmpty() && !keychainService.isEmpty() && !configAssetPath.isEmpty() &&
           !userAgent.isEmpty();
}

void setApplicationIdentity(const ApplicationIdentity &identity)
{
    const std::lock_guard lock(identityMutex());
    identityValue() = identity;
}

ApplicationIdentity applicationIdentity()
{
    const std::lock_guard lock(identityMutex());
    return identityValue();
}

} // namespace vengine
