#pragma once

#include "features/autoanswer/presentation/auto_answer_view_sources.h"
#include "view_object.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include "vintor_namespace.h"

namespace vintor {

/// One line's answering-machine settings as its screen shows them; every change is saved at
/// once, over the line's current settings.
class AutoAnswerLineForm : VINTOR_VIEW_OBJECT(AutoAnswerViews, AutoAnswerViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The answering machine's, handed over by the view that makes it.
    Q_PROPERTY(vintor::AutoAnswerViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString lineId READ lineId WRITE setLineId NOTIFY changed)
    Q_PROPERTY(bool hasGreeting READ hasGreeting NOTIFY changed)
    /// The line has settings and they are enabled (the account editor's entry).
    Q_PROPERTY(bool enabledSetting READ enabledSetting NOTIFY changed)
    /// On only when enabled and the line has a greeting.
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(QString switchSubtitle READ switchSubtitle NOTIFY changed)
    Q_PROPERTY(int delaySeconds READ delaySeconds NOTIFY changed)
    Q_PROPERTY(QString delayTitle READ delayTitle NOTIFY changed)
    Q_PROPERTY(QString delayLabel READ delayLabel NOTIFY changed)
    /// {value, text}: the general greeting first (value ""), then every greeting.
    Q_PROPERTY(QVariantList greetingItems READ greetingItems NOTIFY changed)
    Q_PROPERTY(int greetingIndex READ greetingIndex NOTIFY changed)
    /// The file of the greeting the line plays; empty without one.
    Q_PROPERTY(QString greetingPath READ greetingPath NOTIFY changed)
    /// "hangUp", "keepOpen" or "record".
    Q_PROPERTY(QString after READ after NOTIFY changed)
    Q_PROPERTY(int maxRecordSeconds READ maxRecordSeconds NOTIFY changed)
public:
    explicit AutoAnswerLineForm(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit AutoAnswerLineForm(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString lineId() const { return _lineId; }
    void setLineId(const QString &id);
    [[nodiscard]] bool hasGreeting() const;
    [[nodiscard]] bool enabledSetting() const
    {
        return wired() && in().settings->has(_lineId) && config().enabled;
    }
    [[nodiscard]] bool switchOn() const;
    [[nodiscard]] QString switchSubtitle() const;
    [[nodiscard]] int delaySeconds() const { return config().delaySeconds; }
    [[nodiscard]] QString delayTitle() const;
    [[nodiscard]] QString delayLabel() const;
    [[nodiscard]] QVariantList greetingItems() const;
    [[nodiscard]] int greetingIndex() const;
    [[nodiscard]] QString greetingPath() const;
    [[nodiscard]] QString after() const { return memberName(config().after); }
    [[nodiscard]] int maxRecordSeconds() const { return config().maxRecordSeconds; }

    Q_INVOKABLE void setEnabled(bool enabled);
    /// The slider's value, rounded.
    Q_INVOKABLE void setDelay(double seconds);
    Q_INVOKABLE void chooseGreeting(int index);
    Q_INVOKABLE void setAfter(const QString &after);
    Q_INVOKABLE void setMaxRecord(double seconds);
    /// After "Grabar nueva": the new greeting becomes the line's own unless it is the general.
    Q_INVOKABLE void takeNewGreeting(const QString &greetingId, bool general);

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    [[nodiscard]] AutoAnswerConfig config() const;
    void save(const AutoAnswerConfig &config);

    QString _lineId;
};

} // namespace vintor
