#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace morvane {

/// How far a save has got.
enum class PersistenceStage { savedLocal, syncPending };
/// Where a saved record went.
enum class PersistenceLocation { memory, local };

/// "PersistenceStage.savedLocal", "PersistenceLocation.memory", …
QString toString(PersistenceStage stage);
QString toString(PersistenceLocation location);

/// Announces one completed save.
struct PersistenceEvent
{
    QString id;
    /// The record type the save was made with.
    QString type;
    PersistenceStage stage = PersistenceStage::savedLocal;
    PersistenceLocation location = PersistenceLocation::local;

    /// "PersistenceEvent<Contact>(id: c1, stage: PersistenceStage.savedLocal, location: …)".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const PersistenceEvent &, const PersistenceEvent &) = default;
};

/// The broadcast stream of persistence events; delivered asynchronously after the save.
class PersistenceEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void persisted(const PersistenceEvent &event);
};

} // namespace morvane

Q_DECLARE_METATYPE(morvane::PersistenceEvent)
