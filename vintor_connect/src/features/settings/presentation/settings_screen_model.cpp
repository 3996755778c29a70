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
    if (const std::optional<Greeting> general = library.general())
        return text + QStringLiteral(" · general: ") + general->name;
    return text + QStringLiteral(", sin general");
}

QString lineActionsSummary(const QList<LineAction> &shown)
{
    QStringList labels;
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
    if (const qsizetype n = audio.profiles.size(); n > 0)
        text += QStringLiteral(" · ") + QString::number(n) +
                (n == 1 ? QStringLiteral(" perfil") : QStringLiteral(" perfiles"));
    const std::optional<QString> ringtone = ringtones.global();
    return text + QStringLiteral(" · Timbre: ") +
           (ringtone ? ringtoneLabel(*ringtone) : QStringLiteral("Notas optimistas"));
}

SettingsScreenModel::SettingsScreenModel(QObject *parent) : SettingsScreenModel(Sources{}, parent)
{
}

SettingsScreenModel::SettingsScreenModel(Sources sources, QObject *parent)
    : QObject(parent), _s(std::move(sources))
{
    _watch();
}

void SettingsScreenModel::setSources(SettingsViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    _s = views->sources();
    _watch();
    Q_EMIT sourcesChanged();
    Q_EMIT changed();
}

void SettingsScreenModel::_watch()
{
    const auto watch = [this](auto *holder) {
        if (holder)
            connect(holder, &std::remove_pointer_t<decltype(holder)>::stateChanged, this,
                    &SettingsScreenModel::changed);
    };
    watch(_s.accounts.data());
    watch(_s.centrals.data());
    watch(_s.greetings.data());
    watch(_s.lineActions.data());
    watch(_s.audio.data());
    watch(_s.ringtones.data());
}

QString SettingsScreenModel::accounts() const
{
    return accountsSummary(_s.accounts ? int(_s.accounts->state().size()) : 0,
                           _s.centrals ? int(_s.centrals->state().size()) : 0);
}

QString SettingsScreenModel::greetings() const
{
    return greetingsSummary(_s.greetings ? _s.greetings->state() : GreetingLibrary());
}

QString SettingsScreenModel::lineActions() const
{
    return lineActionsSummary(_s.lineActions ? _s.lineActions->state() : QList<LineAction>());
}

QString SettingsScreenModel::audio() const
{
    return audioSummary(_s.audio ? _s.audio->state() : AudioSettings(),
                        _s.ringtones ? _s.ringtones->state() : Cascade<QString>());
}

} // namespace vintor
