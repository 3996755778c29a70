/*
 * Builds the entries of a ringtone dropdown and imports new WAV files into the ringtones folder.
 * Changes in the two ringtone lists, the own value or the inherit label all lead to one full
 * rebuild, which replaces the items and signals once. The index and value lookups read those
 * finished items, so they match what the view shows. An import only returns the path of the copy;
 * choosing it as the value is left to the caller.
 */
#include "features/audio/presentation/ringtone_choices.h"

#include "features/audio/data/audio_files.h"
#include "features/audio/domain/audio_choices.h"
#include "features/audio/domain/wav.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

QString sanitizedRingtoneName(const QString &fileName)
{
    QString name = fileName;
    for (QChar &c : name) {
        // Works on UTF-16 units: "ñ" becomes one "_", a character stored as a surrogate pair
        // becomes two. Path separators are replaced as well, so the result stays a single file
        // name.
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-' || u == ' ';
        if (!kept)
            c = QLatin1Char('_');
    }
    return name;
}

RingtoneChoices::RingtoneChoices(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void RingtoneChoices::wire()
{
    // Followed before the load, so that a change signalled by loading already reaches the rebuild.
    follow(in().builtInRingtones, &BuiltInRingtonesNotifier::stateChanged,
           &RingtoneChoices::_rebuild);
    in().builtInRingtones->load();
    follow(in().customRingtones, &CustomRingtonesNotifier::stateChanged,
           &RingtoneChoices::_rebuild);
    // Lists that were filled earlier may signal nothing, so the first items are built here.
    _rebuild();
}

void RingtoneChoices::setValue(const QString &value)
{
    if (_value == value)
        return;
    _value = value;
    // The value is part of the items, since an unknown one gets its own entry, and itemsChanged is
    // also the signal that announces the value.
    _rebuild();
}

void RingtoneChoices::setInheritLabel(const QString &label)
{
    if (_inheritLabel == label)
        return;
    _inheritLabel = label;
    _rebuild();
}

void RingtoneChoices::_rebuild()
{
    // The setters can run before the sources are handed over; until then both lists count as
    // empty.
    const QStringList builtIns = wired() ? in().builtInRingtones->state() : QStringList();
    const QStringList custom = wired() ? in().customRingtones->state() : QStringList();
    QStringList options;
    for (const QString &name : builtIns)
        options.append(builtInRingtonePrefix + name);
    options.append(custom);
    // Keeps a value that neither list has, such as a file no longer listed, visible; otherwise
    // currentIndex would fall back to the inherit item.
    if (!_value.isEmpty() && !options.contains(_value))
        options.append(_value);

    QVariantList items;
    const auto item = [](const QString &value, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
    };
    // With two built-ins and one imported file the indexes are 0 inherit, 1 and 2 built-in, 3
    // imported and 4 the import item.
    items.append(item(QString(), _inheritLabel));
    for (const QString &option : options)
        items.append(item(option, ringtoneLabel(option)));
    items.append(item(importMarker, QStringLiteral("Agregar un archivo WAV…")));
    _items = items;
    Q_EMIT itemsChanged();
}

int RingtoneChoices::currentIndex() const
{
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].toMap().value(QStringLiteral("value")).toString() == _value)
            return i;
    }
    // Reached while there are no items yet; an empty value already matches the inherit item at 0.
    return 0;
}

QString RingtoneChoices::defaultRingtoneValue()
{
    return defaultRingtone;
}

QString RingtoneChoices::valueAt(int index) const
{
    // An index outside the list, such as -1 for no selection, reads like the inherit item.
    if (index < 0 || index >= _items.size())
        return QString();
    return _items[index].toMap().value(QStringLiteral("value")).toString();
}

namespace {

RingtoneChoices::ImportOutcome failed(QString message)
{
    RingtoneChoices::ImportOutcome outcome;
    outcome.message = std::move(message);
    return outcome;
}

} // namespace

QCoro::Task<RingtoneChoices::ImportOutcome> RingtoneChoices::import()
{
    // Both sources are copied before the first suspension, and nothing after it uses this object,
    // so the import can finish even if the view closes during the dialog.
    const std::shared_ptr<const FileDialogClient> dialogs = in().dialogs;
    QPointer<CustomRingtonesNotifier> custom = in().customRingtones;
    if (!dialogs)
        co_return failed(QStringLiteral("No se pueden abrir archivos"));
    auto asking = dialogs->openFile(QStringLiteral("Elegí un timbre"), {wavFileType()});
    const std::optional<QString> chosen = co_await asking;
    if (!chosen) {
        ImportOutcome cancelled;
        cancelled.cancelled = true;
        co_return cancelled;
    }
    const std::optional<AudioFileBytes> bytes = readAudioFile(*chosen);
    // Checked before copying, so a rejected file leaves nothing in the ringtones folder.
    if (!bytes || !wavDuration(bytes->bytes()))
        co_return failed(QStringLiteral("El archivo no es un WAV"));
    // The time in milliseconds keeps files of the same name apart, as in "1734567890123-Mi
    // timbre.wav"; ringtoneLabel drops that prefix for display.
    const QString destination =
        ringtonesDir() + QLatin1Char('/') + QString::number(QDateTime::currentMSecsSinceEpoch()) +
        QLatin1Char('-') + sanitizedRingtoneName(QFileInfo(*chosen).fileName());
    copyAudioFile(*chosen, destination);
    // Comes after the copy, so that a list read afresh can include the new file.
    if (custom)
        custom->invalidate();
    ImportOutcome imported;
    imported.ok = true;
    imported.value = destination;
    co_return imported;
}

QCoro::QmlTask RingtoneChoices::importWav()
{
    return [](QPointer<RingtoneChoices> self) -> QCoro::Task<QVariant> {
        // If the object is already gone, this untouched outcome gives a refusal with an empty
        // message.
        ImportOutcome outcome;
        if (self) {
            try {
                auto importing = self->import();
                outcome = co_await importing;
            } catch (const std::exception &e) {
                // An exception from the import becomes the toast text here; C++ callers of
                // import() receive the exception itself.
                outcome.message = QString::fromUtf8(e.what());
            }
        }
        // A cancelled choice is refused without a toast: there is nothing to tell.
        co_return QVariant::fromValue(
            outcome.ok ? ActionResult::done({}, outcome.value)
                       : ActionResult::refused(outcome.cancelled ? QString() : outcome.message));
    }(this);
}

} // namespace vintor
