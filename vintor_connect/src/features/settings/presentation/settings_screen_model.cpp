/*
 * Turns the state of six holders into the four Spanish summaries of the settings screen. Free
 * functions build the texts from plain values, and the model's getters feed them the holders'
 * current state on each read, so no text is stored. Once the sources are wired, a change in one of
 * the holders emits the single signal that the four properties share. Before that, the getters
 * summarise empty values.
 */
#include "features/settings/presentation/settings_screen_model.h"

#include "features/account/account.h"
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/centrals/centrals.h"
#include "features/lines/lines.h"
#include "qml_face.h"

#include <QStringList>

#include "vintor_namespace.h"

namespace vintor {

QString accountsSummary(int accounts, int centrals)
{
    // Without accounts the number of centrals is left out, even when there are some. Otherwise
    // each noun agrees with its own number: 3 and 1 give "3 cuentas en 1 central".
    if (accounts == 0)
        return QStringLiteral("Todavía no hay cuentas");
    return QString::number(accounts) +
           (accounts == 1 ? QStringLiteral(" cuenta") : QStringLiteral(" cuentas")) +
           QStringLiteral(" en ") + QString::number(centrals) +
           (centrals == 1 ? QStringLiteral(" central") : QStringLiteral(" centrales"));
}

QString greetingsSummary(const GreetingLibrary &library)
{
    const qsizetype n = library.greetings.size();
    if (n == 0)
        return QStringLiteral("Lo que escucha quien llama cuando atiende el contestador");
    QString text = QString::number(n) +
                   (n == 1 ? QStringLiteral(" grabación") : QStringLiteral(" grabaciones"));
    // The general greeting is named only when the library finds one; two greetings without it give
    // "2 grabaciones, sin general".
    if (const std::optional<Greeting> general = library.general())
        return text + QStringLiteral(" · general: ") + general->name;
    return text + QStringLiteral(", sin general");
}

QString lineActionsSummary(const QList<LineAction> &shown)
{
    QStringList labels;
    // Walks the fixed list and not `shown`, so the labels keep that order whatever the order of
    // `shown`, and an action repeated there is listed once.
    for (LineAction action : allLineActions) {
        if (shown.contains(action))
            labels.append(label(action));
    }
    if (labels.isEmpty())
        return QStringLiteral("Todas en el menú ⋮");
    return QStringLiteral("En la fila: ") + labels.join(QStringLiteral(", "));
}

QString audioSummary(const AudioSettings &audio, const Cascade<QString> &ringtones)
{
    QString text = QStringLiteral("General: ") +
                   audio.byId(audio.assignment.global().value_or(QString())).name;
    // The number of profiles is left out when there are none.
    if (const qsizetype n = audio.profiles.size(); n > 0)
        text += QStringLiteral(" · ") + QString::number(n) +
                (n == 1 ? QStringLiteral(" perfil") : QStringLiteral(" perfiles"));
    const std::optional<QString> ringtone = ringtones.global();
    // Without a global ringtone the text names a fixed one, so this literal has to match the
    // ringtone that sounds by default.
    return text + QStringLiteral(" · Timbre: ") +
           (ringtone ? ringtoneLabel(*ringtone) : QStringLiteral("Notas optimistas"));
}

SettingsScreenModel::SettingsScreenModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void SettingsScreenModel::wire()
{
    // The holders share one signal, so a change in one makes bindings read all four summaries
    // again.
    const Sources &s = in();
    follow(s.accounts, &AccountsNotifier::stateChanged, &SettingsScreenModel::changed);
    follow(s.centrals, &CentralsNotifier::stateChanged, &SettingsScreenModel::changed);
    follow(s.greetings, &GreetingsNotifier::stateChanged, &SettingsScreenModel::changed);
    follow(s.lineActions, &VisibleLineActionsNotifier::stateChanged, &SettingsScreenModel::changed);
    follow(s.audio, &AudioSettingsNotifier::stateChanged, &SettingsScreenModel::changed);
    follow(s.ringtones, &RingtoneSettingsNotifier::stateChanged, &SettingsScreenModel::changed);
    // Bindings may already have read the texts for empty values, so they are told to read again
    // now that the holders are there.
    Q_EMIT changed();
}

QString SettingsScreenModel::accounts() const
{
    // QML can read this before the sources are set, when there are no holders to ask; the text is
    // then the one for no accounts.
    if (!wired())
        return accountsSummary(0, 0);
    return accountsSummary(int(in().accounts->state().size()), int(in().centrals->state().size()));
}

QString SettingsScreenModel::greetings() const
{
    return greetingsSummary(wired() ? in().greetings->state() : GreetingLibrary());
}

QString SettingsScreenModel::lineActions() const
{
    return lineActionsSummary(wired() ? in().lineActions->state() : QList<LineAction>());
}

QString SettingsScreenModel::audio() const
{
    // An empty cascade has no global ringtone, so the unwired text ends with the fixed ringtone
    // name.
    if (!wired())
        return audioSummary(AudioSettings(), Cascade<QString>());
    return audioSummary(in().audio->state(), in().ringtones->state());
}

} // namespace vintor
