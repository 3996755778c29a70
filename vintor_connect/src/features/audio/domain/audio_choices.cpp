/*
 * Turns stored audio choices into what the user reads and what the SIP engine is given. Ringtone
 * values and device names become labels, while audioRoutes resolves a profile and a ringtone for
 * each line through their separate cascades and merges them into one route. The functions keep no
 * state besides constant tables and patterns, so a result depends on the arguments alone.
 */
#include "features/audio/domain/audio_choices.h"

#include <QRegularExpression>

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

const QList<BuiltInRingtone> &builtInRingtoneTable()
{
    static const QList<BuiltInRingtone> table{
        {QStringLiteral("notes_of_the_optimistic.mkv"), QStringLiteral("Notas optimistas")},
        {QStringLiteral("oldphone-mono.wav"), QStringLiteral("Teléfono antiguo")},
        {QStringLiteral("four_hands_together.mkv"), QStringLiteral("Cuatro manos")},
        {QStringLiteral("house_keeping.mkv"), QStringLiteral("Orden en casa")},
        {QStringLiteral("its_a_game.mkv"), QStringLiteral("Es un juego")},
        {QStringLiteral("leaving_dreams.mkv"), QStringLiteral("Dejando los sueños")},
        {QStringLiteral("soft_as_snow.mkv"), QStringLiteral("Suave como la nieve")},
    };
    return table;
}

// The cascade is asked with an empty text as its fallback, so "nothing assigned" and an empty
// stored value both come out as none. The level is passed on unchanged, even when the value is
// none.
Resolved<std::optional<QString>> resolveRingtone(const Cascade<QString> &ringtones,
                                                 const std::optional<QString> &centralId,
                                                 const std::optional<QString> &lineId)
{
    const Resolved<QString> resolved = ringtones.resolve(centralId, QString(), lineId);
    return {resolved.value.isEmpty() ? std::nullopt : std::optional<QString>(resolved.value),
            resolved.level};
}

QString ringtoneLabel(const QString &value)
{
    if (value.startsWith(builtInRingtonePrefix)) {
        const QString file = value.mid(builtInRingtonePrefix.size());
        for (const BuiltInRingtone &ringtone : builtInRingtoneTable()) {
            if (ringtone.file == file)
                return ringtone.label;
        }
        // A built-in file the table lacks keeps its extension here, unlike an imported .wav file.
        return file;
    }
    // Both separators count, whatever the platform. Without one, lastIndexOf gives -1 and the name
    // starts at 0. For "/tonos/12-Campana.WAV" the cut is 6, the name "12-Campana.WAV" and the
    // label "Campana".
    const qsizetype cut =
        std::max(value.lastIndexOf(QLatin1Char('/')), value.lastIndexOf(QLatin1Char('\\')));
    QString name = value.mid(cut + 1);
    static const QRegularExpression importPrefix(QStringLiteral("^[0-9]+-"));
    name.remove(importPrefix);
    if (name.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString deviceLabel(const QString &name)
{
    // The pattern takes one group without nested parentheses at the very end: "Mic (A) (B)"
    // becomes "Mic (A)", and "Mic (A (B))" stays whole. A name that is just "(USB)" would become
    // empty, so the full name is returned.
    static const QRegularExpression trailingPart(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QString label = QString(name).remove(trailingPart).trimmed();
    return label.isEmpty() ? name : label;
}

bool isJitterBufferChoice(int milliseconds)
{
    // The length must match exactly: 110 is refused, not rounded to 100.
    return std::find(jitterBufferChoices.begin(), jitterBufferChoices.end(), milliseconds) !=
           jitterBufferChoices.end();
}

QMap<QString, AudioRoute> audioRoutes(const AudioSettings &settings,
                                      const Cascade<QString> &ringtones,
                                      const QList<AudioLine> &lines)
{
    // The engine selects a device by its id, so the name kept in the choice does not travel with
    // the route.
    auto idOf = [](const std::optional<DeviceChoice> &choice) {
        return choice ? std::optional<QString>(choice->id()) : std::nullopt;
    };
    QMap<QString, AudioRoute> routes;
    for (const AudioLine &line : lines) {
        const AudioProfile profile = settings.forLine(line.id, line.centralId).value;
        const AudioRoute route{idOf(profile.input), idOf(profile.output), idOf(profile.ringer),
                               resolveRingtone(ringtones, line.centralId, line.id).value};
        // One set member is enough for an entry, and the others stay none in it. Routes are keyed
        // by line id, so if an id came twice, the later route would replace the earlier one.
        if (route.input || route.output || route.ringer || route.ringtone)
            routes.insert(line.id, route);
    }
    return routes;
}

QString missingDeviceNotice(AudioDeviceRole role, const QString &profileName,
                            const DeviceChoice &choice)
{
    QString label;
    // A role added to the enum needs its own case, since label would otherwise stay empty and the
    // notice would start without a subject.
    switch (role) {
    case AudioDeviceRole::ringer:
        label = QStringLiteral("El timbre");
        break;
    case AudioDeviceRole::microphone:
        label = QStringLiteral("El micrófono");
        break;
    case AudioDeviceRole::output:
        label = QStringLiteral("La salida");
        break;
    }
    const QString verb =
        role == AudioDeviceRole::ringer ? QStringLiteral("suena") : QStringLiteral("se usa");
    return label + QStringLiteral(" de \"") + profileName + QStringLiteral("\" (") +
           deviceLabel(choice.name()) + QStringLiteral(") no está conectado: ") + verb +
           QStringLiteral(" en el del sistema");
}

bool isDevicePresent(const QList<AudioDevice> &devices, const DeviceChoice &choice,
                     AudioDeviceRole role)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice &device) {
        // The id and the capability must belong to the same device: a device with the right id
        // that can only play does not count as a present microphone.
        return device.id() == choice.id() &&
               (role == AudioDeviceRole::microphone ? device.canRecord() : device.canPlay());
    });
}

} // namespace vintor
