/*
 * Turns persistence events and their stage and location values into readable text.
 */
#include "data/persistence_event.h"

namespace morvane {

QString toString(PersistenceStage stage)
{
    return stage == PersistenceStage::savedLocal ? QStringLiteral("PersistenceStage.savedLocal")
                                                 : QStringLiteral("PersistenceStage.syncPending");
}

QString toString(PersistenceLocation location)
{
    return location == PersistenceLocation::memory ? QStringLiteral("PersistenceLocation.memory")
                                                   : QStringLiteral("PersistenceLocation.local");
}

QString PersistenceEvent::toString() const
{
    // One `arg` call fills the placeholders together, so an id containing "%3" stays untouched.
    // The `morvane::` prefix reaches the free functions, which the member name hides.
    return QStringLiteral("PersistenceEvent<%1>(id: %2, stage: %3, location: %4)")
        .arg(type, id, morvane::toString(stage), morvane::toString(location));
}

} // namespace morvane
