#pragma once

#include "qml_face.h"
#include "view_object.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include "vintor_namespace.h"

namespace vintor {

class SettingsViews;

class AccountsNotifier;
class AudioSettingsNotifier;
class CentralsNotifier;
class GreetingsNotifier;
class RingtoneSettingsNotifier;
class VisibleLineActionsNotifier;
struct AudioSettings;
struct GreetingLibrary;
enum class LineAction;
template <typename T> class Cascade;

/// "3 cuentas en 1 central"; "Todavía no hay cuentas" without lines.
[[nodiscard]] QString accountsSummary(int accounts, int centrals);
/// How many greetings there are and which is the general one.
[[nodiscard]] QString greetingsSummary(const GreetingLibrary &library);
/// The labels of the actions a line's row shows, in their fixed order.
[[nodiscard]] QString lineActionsSummary(const QList<LineAction> &shown);
/// The global profile, the number of profiles and the global ringtone.
[[nodiscard]] QString audioSummary(const AudioSettings &audio, const Cascade<QString> &ringtones);

/// What the settings screen summarises.
struct SettingsScreenSources
{
    QPointer<AccountsNotifier> accounts;
    QPointer<CentralsNotifier> centrals;
    QPointer<GreetingsNotifier> greetings;
    QPointer<VisibleLineActionsNotifier> lineActions;
    QPointer<AudioSettingsNotifier> audio;
    QPointer<RingtoneSettingsNotifier> ringtones;

    VINTOR_REQUIRED_SOURCES(accounts, centrals, greetings, lineActions, audio, ringtones)
};

class SettingsViews;

/// The summaries the settings screen shows under the entries that open another screen, kept
/// up to date with the holders they are made of.
class SettingsScreenModel : VINTOR_VIEW_OBJECT(SettingsViews, SettingsScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it summarises, handed over by the view that makes it (`SettingsViews`).
    Q_PROPERTY(
        vintor::SettingsViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(QString accountsSummary READ accounts NOTIFY changed)
    Q_PROPERTY(QString greetingsSummary READ greetings NOTIFY changed)
    Q_PROPERTY(QString lineActionsSummary READ lineActions NOTIFY changed)
    Q_PROPERTY(QString audioSummary READ audio NOTIFY changed)
public:
    /// Summarises nothing until its `sources` are set.
    explicit SettingsScreenModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit SettingsScreenModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString accounts() const;
    [[nodiscard]] QString greetings() const;
    [[nodiscard]] QString lineActions() const;
    [[nodiscard]] QString audio() const;

Q_SIGNALS:
    void changed();

protected:
    void wire() override;
};

/// What the settings screen's summaries are made from, as the views' singleton
/// `SettingsViews`.
class SettingsViews : public ViewSources<SettingsScreenSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static SettingsViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<SettingsViews>::forEngine(js);
    }
};

} // namespace vintor
