#pragma once

#include "features/audio/presentation/audio_view_sources.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// One row of the profile list or of a line's profile dialog.
class AudioProfileRow
{
    Q_GADGET
    Q_PROPERTY(QString profileId MEMBER profileId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
    Q_PROPERTY(bool automatic MEMBER automatic CONSTANT)
public:
    QString profileId;
    QString title;
    /// The device summary, with " · asignado en N" in the list when assigned.
    QString subtitle;
    /// The device summary alone ("Todo del sistema" for the automatic profile).
    QString summary;
    bool automatic = false;

    friend bool operator==(const AudioProfileRow &, const AudioProfileRow &) = default;
};

/// "Micrófono: … · Salida: … · Timbre: …", each device by its label or "del sistema".
[[nodiscard]] QString deviceSummary(const AudioProfile &profile);

/// The rows of the audio profiles: the profile list ("Automático" first, then the stored ones
/// with their device summary and how many lines and centrals they are assigned to), and for a
/// line's dialog the inherit option with the profile the line would inherit from `centralId`.
class AudioProfileListModel : VINTOR_VIEW_OBJECT(AudioViews, AudioViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The audio feature's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::AudioViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    /// For a line's dialog: the central the line inherits from.
    Q_PROPERTY(QString centralId READ centralId WRITE setCentralId NOTIFY changed)
    /// For a line's dialog: "Heredar: <profile>" and "por defecto" or "de <level>".
    Q_PROPERTY(QString inheritTitle READ inheritTitle NOTIFY changed)
    Q_PROPERTY(QString inheritSubtitle READ inheritSubtitle NOTIFY changed)
public:
    explicit AudioProfileListModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit AudioProfileListModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] QString centralId() const { return _centralId; }
    void setCentralId(const QString &id);
    [[nodiscard]] QString inheritTitle() const;
    [[nodiscard]] QString inheritSubtitle() const;

    /// The line's own profile id, or empty.
    Q_INVOKABLE QString ownOfLine(const QString &lineId) const;
    /// Stores a line's choice from its dialog; empty inherits again.
    Q_INVOKABLE void assignLine(const QString &lineId, const QString &profileId);

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    void _refresh();

    QString _centralId;
    GadgetListModel<AudioProfileRow> _rows;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::AudioProfileRow)
