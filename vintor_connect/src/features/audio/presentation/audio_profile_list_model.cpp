/*
 * Builds the rows of the audio profiles and the inherit texts of a line's dialog from the audio
 * settings state. A settings change rebuilds the rows and then emits `changed`; the inherit texts
 * are computed on read, so that same signal makes QML read them again. Before the sources are
 * wired, reads use a default `AudioSettings` and `assignLine` does nothing.
 */
#include "features/audio/presentation/audio_profile_list_model.h"

#include "core/detach.h"
#include "core/display_text.h"
#include "features/audio/domain/audio_choices.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// No choice means the system picks the device, shown as "del sistema". A chosen name becomes its
// label first and display text after that.
QString deviceText(const std::optional<DeviceChoice> &choice)
{
    return choice ? morvane::displayText(deviceLabel(choice->name()))
                  : QStringLiteral("del sistema");
}

} // namespace

QString deviceSummary(const AudioProfile &profile)
{
    return QStringLiteral("Micrófono: ") + deviceText(profile.input) +
           QStringLiteral(" · Salida: ") + deviceText(profile.output) +
           QStringLiteral(" · Timbre: ") + deviceText(profile.ringer);
}

AudioProfileListModel::AudioProfileListModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void AudioProfileListModel::wire()
{
    follow(in().settings, &AudioSettingsNotifier::stateChanged, &AudioProfileListModel::_refresh);
    // The signal only reports later changes, so the state that is already there is read once here.
    _refresh();
}

void AudioProfileListModel::setCentralId(const QString &id)
{
    // Setting the same id again must not emit, or bindings would be evaluated for nothing.
    if (_centralId == id)
        return;
    _centralId = id;
    // The rows don't depend on the central, so only the inherit texts need a new read and
    // `_refresh` is not called.
    Q_EMIT changed();
}

void AudioProfileListModel::_refresh()
{
    const AudioSettings settings = wired() ? in().settings->state() : AudioSettings{};
    QList<AudioProfileRow> rows;
    for (const AudioProfile &profile : settings.all()) {
        // A name from a backup shows as plain, isolated text; the profile keeps it.
        AudioProfileRow row{
            profile.id, morvane::displayText(profile.name), {}, {}, profile.isAutomatic()};
        if (row.automatic) {
            row.subtitle =
                QStringLiteral("Todo del sistema: cambia solo al conectar unos auriculares");
            row.summary = QStringLiteral("Todo del sistema");
        } else {
            row.subtitle = deviceSummary(profile);
            // Copied before the count is appended below, so the summary keeps the devices alone.
            row.summary = row.subtitle;
            // Counts the centrals and the lines set to this profile: one central and two lines
            // give " · asignado en 3". A global assignment is not counted, and zero adds no text.
            int assigned = 0;
            for (const auto &[key, value] : settings.assignment.byCentral().entries())
                assigned += value == profile.id ? 1 : 0;
            for (const auto &[key, value] : settings.assignment.byLine().entries())
                assigned += value == profile.id ? 1 : 0;
            if (assigned > 0)
                row.subtitle += QStringLiteral(" · asignado en ") + QString::number(assigned);
        }
        rows.append(row);
    }
    // Rows are keyed by profile id, which stays the same when a profile is renamed.
    _rows.applyValues(rows, [](const AudioProfileRow &row) { return row.profileId; });
    Q_EMIT changed();
}

QString AudioProfileListModel::inheritTitle() const
{
    const AudioSettings settings = wired() ? in().settings->state() : AudioSettings{};
    // Asked for the line level, so a choice of the line's own plays no part. An empty central id
    // goes in as "no central", not as a key.
    const Resolved<AudioProfile> inherited = settings.inherited(
        CascadeLevel::line,
        _centralId.isEmpty() ? std::nullopt : std::optional<QString>(_centralId));
    return QStringLiteral("Heredar: ") + morvane::displayText(inherited.value.name);
}

QString AudioProfileListModel::inheritSubtitle() const
{
    const AudioSettings settings = wired() ? in().settings->state() : AudioSettings{};
    const Resolved<AudioProfile> inherited = settings.inherited(
        CascadeLevel::line,
        _centralId.isEmpty() ? std::nullopt : std::optional<QString>(_centralId));
    // Without a level the profile was not set at any of them, hence "por defecto".
    return inherited.level ? QStringLiteral("de ") + cascadeLevelLabel(*inherited.level)
                           : QStringLiteral("por defecto");
}

QString AudioProfileListModel::ownOfLine(const QString &lineId) const
{
    // Empty stands both for a line without a profile of its own and for sources not wired yet.
    if (!wired() || lineId.isEmpty())
        return QString();
    return in().settings->state().assignment.own(CascadeLevel::line, lineId).value_or(QString());
}

void AudioProfileListModel::assignLine(const QString &lineId, const QString &profileId)
{
    if (!wired() || lineId.isEmpty())
        return;
    // An empty profile id becomes `nullopt`, which removes the line's own choice. The task runs
    // detached, so the caller gets no result.
    detach(in().settings->assign(CascadeLevel::line, lineId,
                                 profileId.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(profileId)),
           QStringLiteral("Asignar el perfil de audio"));
}

} // namespace vintor
