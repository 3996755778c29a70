#pragma once

#include "features/audio/presentation/audio_view_sources.h"
#include "view_object.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include "vintor_namespace.h"

namespace vintor {

/// What a field of one cascade level stands at: the level, its owner and, for a line, the
/// central it inherits from; each change signalled as `changed`, with the field's own values.
/// The fields name it in full as their base: the QML type information finds a base only so.
class AudioCascadeField : VINTOR_VIEW_OBJECT(AudioViews, AudioViewSources)
{
    Q_OBJECT
    QML_ANONYMOUS
    /// The audio feature's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::AudioViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    /// "global", "central" or "line".
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(QString ownerId READ ownerId WRITE setOwnerId NOTIFY changed)
    Q_PROPERTY(QString centralId READ centralId WRITE setCentralId NOTIFY changed)
public:
    [[nodiscard]] QString level() const { return _level; }
    void setLevel(const QString &level);
    [[nodiscard]] QString ownerId() const { return _ownerId; }
    void setOwnerId(const QString &id);
    [[nodiscard]] QString centralId() const { return _centralId; }
    void setCentralId(const QString &id);

Q_SIGNALS:
    void changed();

protected:
    explicit AudioCascadeField(QObject *parent) : ViewObject(parent) {}

    QString _level = QStringLiteral("global");
    QString _ownerId;
    QString _centralId;
};

/// The profile dropdown of one cascade level: at "global" every profile with "Automático"
/// selected by default; at "central" and "line" an inherit item first naming what the level
/// inherits (for a line, from `centralId`).
class AudioProfileChoice : public vintor::AudioCascadeField
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY changed)
    /// {value, text} maps.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
public:
    explicit AudioProfileChoice(QObject *parent = nullptr) : AudioCascadeField(parent) {}
    explicit AudioProfileChoice(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QVariantList items() const;
    [[nodiscard]] int currentIndex() const;

    /// Assigns the item's profile at the level; the inherit item inherits again.
    Q_INVOKABLE void choose(int index);

protected:
    void wire() override;
};

/// The ringtone field of one cascade level: its label, the inherit item's text, the level's
/// own ringtone and what a preview plays without one.
class RingtoneCascadeChoice : public vintor::AudioCascadeField
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString inheritLabel READ inheritLabel NOTIFY changed)
    /// The level's own ringtone value; empty for none.
    Q_PROPERTY(QString value READ value NOTIFY changed)
    /// The inherited ringtone value; empty for none.
    Q_PROPERTY(QString fallback READ fallback NOTIFY changed)
public:
    explicit RingtoneCascadeChoice(QObject *parent = nullptr) : AudioCascadeField(parent) {}
    explicit RingtoneCascadeChoice(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QString inheritLabel() const;
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString fallback() const;

    /// Sets the level's ringtone; empty inherits again.
    Q_INVOKABLE void assign(const QString &value);

protected:
    void wire() override;
};

} // namespace vintor
