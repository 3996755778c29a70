#pragma once

#include "features/audio/presentation/audio_view_sources.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// An imported file's name as kept in the ringtones folder: every character other than an
/// ASCII letter, digit, "_", ".", "-" or space becomes "_".
[[nodiscard]] QString sanitizedRingtoneName(const QString &fileName);

/// The items of a ringtone dropdown: the inherit item, the built-in ringtones, the imported
/// files, the own value when it is none of those, and the import item last.
class RingtoneChoices : VINTOR_VIEW_OBJECT(AudioViews, AudioViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The audio feature's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::AudioViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    /// The own ringtone value; empty for none (inherit).
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY itemsChanged)
    Q_PROPERTY(QString inheritLabel READ inheritLabel WRITE setInheritLabel NOTIFY itemsChanged)
    /// {value, text} maps, in order.
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY itemsChanged)
    /// What a preview plays when nothing is chosen or inherited.
    Q_PROPERTY(QString defaultRingtone READ defaultRingtoneValue CONSTANT)
public:
    /// The value of the import item, which no ringtone can equal.
    static inline const QString importMarker = QStringLiteral("\u0000elegir");

    explicit RingtoneChoices(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit RingtoneChoices(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString value() const { return _value; }
    void setValue(const QString &value);
    [[nodiscard]] QString inheritLabel() const { return _inheritLabel; }
    void setInheritLabel(const QString &label);
    [[nodiscard]] QVariantList items() const { return _items; }
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] static QString defaultRingtoneValue();

    /// The value of the item at `index`: empty for inherit, `importMarker` for the import.
    Q_INVOKABLE QString valueAt(int index) const;
    /// Whether the item at `index` is the import item.
    Q_INVOKABLE bool isImport(int index) const { return valueAt(index) == importMarker; }
    /// Asks for a WAV file and copies it into the ringtones folder as
    /// "<milliseconds>-<sanitised name>": done with the copy's path as the value, or refused
    /// with the toast ("El archivo no es un WAV" for anything but a RIFF/WAVE file; none when
    /// the choice was cancelled).
    Q_INVOKABLE QCoro::QmlTask importWav();
    struct ImportOutcome
    {
        bool ok = false;
        bool cancelled = false;
        QString value;
        QString message;
    };
    QCoro::Task<ImportOutcome> import();

Q_SIGNALS:
    void itemsChanged();

protected:
    void wire() override;

private:
    void _rebuild();

    QString _value;
    QString _inheritLabel;
    QVariantList _items;
};

} // namespace vintor
