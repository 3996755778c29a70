#pragma once

#include "features/account/data/accounts_notifier.h"
#include "features/centrals/centrals.h"
#include "qml_face.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <QCoroQmlTask>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountEditViews;

/// What the line editor is made from.
struct AccountEditSources
{
    /// Cleans up what other features keep for a deleted line.
    using LineCleanup = std::function<QCoro::Task<void>(QString lineId)>;

    AccountsNotifier *accounts = nullptr;
    CentralsNotifier *centrals = nullptr;
    /// Optional: without it a deleted line leaves nothing else to clean up.
    LineCleanup lineCleanup{};

    VINTOR_REQUIRED_SOURCES(accounts, centrals)
};

/// The line editor's state: the fields as typed, the chosen central, their checks (the user
/// names by the same rule the engine registers with) and the save and delete rules. A stored
/// password is never read into the form: it only learns whether one exists, and an empty
/// password field then keeps it.
class AccountEditForm : VINTOR_VIEW_OBJECT(AccountEditViews, AccountEditSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it edits through, handed over by the view that makes it (`AccountEditViews`).
    Q_PROPERTY(vintor::AccountEditViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(bool isNew READ isNew NOTIFY startedChanged)
    Q_PROPERTY(QString lineId READ lineId NOTIFY startedChanged)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    Q_PROPERTY(QString centralId READ centralId WRITE setCentralId NOTIFY fieldsChanged)
    /// The drop-down's items {id, text}, one per central in list order.
    Q_PROPERTY(QVariantList centralItems READ centralItems NOTIFY centralsChanged)
    /// The chosen central's index among `centralItems`, or -1.
    Q_PROPERTY(int centralIndex READ centralIndex NOTIFY fieldsChanged)
    Q_PROPERTY(QString centralHelp READ centralHelp NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasCentral READ hasCentral NOTIFY fieldsChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY fieldsChanged)
    Q_PROPERTY(QString tags READ tags WRITE setTags NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString authUsername READ authUsername WRITE setAuthUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY fieldsChanged)
    /// The line has a stored password (an empty field keeps it).
    Q_PROPERTY(bool hasStoredPassword READ hasStoredPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordHelp READ passwordHelp NOTIFY fieldsChanged)
    /// "Avanzado" opens at first display when an authentication user is set.
    Q_PROPERTY(bool advancedInitiallyOpen READ advancedInitiallyOpen NOTIFY startedChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// The messages under the fields; empty until a save was attempted, and for valid fields.
    Q_PROPERTY(QString centralError READ centralError NOTIFY fieldsChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldsChanged)
    Q_PROPERTY(QString authUsernameError READ authUsernameError NOTIFY fieldsChanged)
    Q_PROPERTY(QString displayNameError READ displayNameError NOTIFY fieldsChanged)
    /// Shown at once, in place of the field's help text.
    Q_PROPERTY(QString authUsernameWarning READ authUsernameWarning NOTIFY fieldsChanged)
    /// The delete dialog's text.
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY startedChanged)
public:
    /// What a finished save asks the screen to do.
    enum class Outcome { Invalid, Saved, KeychainRefused, StorageFailed, RegistrationFailed };
    Q_ENUM(Outcome)
    struct SaveOutcome
    {
        Outcome outcome = Outcome::Invalid;
        /// The toast to show ("Registrada: …", "No se pudo guardar: …", …), when any.
        QString toast;
    };
    using LineCleanup = AccountEditSources::LineCleanup;

    /// Edits nothing until its `sources` are set.
    explicit AccountEditForm(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit AccountEditForm(Sources sources, QObject *parent = nullptr);
    /// Over the lines and the centrals, with nothing else to clean up for a deleted line.
    AccountEditForm(AccountsNotifier *accounts, CentralsNotifier *centrals,
                    QObject *parent = nullptr);

    /// Fills the form from the line's account (a fresh one for a new line) and picks the
    /// central: the stored line's, else `preselect`, else the only central, else none.
    void start(SipAccount account, bool isNew, std::optional<QString> preselect = std::nullopt);
    /// For views: `account` is a `SipAccount`, or nothing for a new line.
    Q_INVOKABLE void startFromView(const QVariant &account, bool isNew,
                                   const QString &preselect = QString());

    [[nodiscard]] bool isNew() const { return _isNew; }
    [[nodiscard]] QString lineId() const { return _account.id(); }
    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString centralId() const { return _centralId.value_or(QString()); }
    void setCentralId(const QString &id);
    [[nodiscard]] QVariantList centralItems() const;
    [[nodiscard]] int centralIndex() const;
    [[nodiscard]] QString centralHelp() const;
    [[nodiscard]] bool hasCentral() const;
    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] QString tags() const { return _tags; }
    [[nodiscard]] QString username() const { return _username; }
    [[nodiscard]] QString password() const { return _password; }
    [[nodiscard]] QString authUsername() const { return _authUsername; }
    [[nodiscard]] QString displayName() const { return _displayName; }
    [[nodiscard]] bool passwordShown() const { return _passwordShown; }
    [[nodiscard]] bool hasStoredPassword() const { return _hasStoredPassword; }
    [[nodiscard]] QString passwordHelp() const;
    [[nodiscard]] bool advancedInitiallyOpen() const { return _advancedOpen; }
    [[nodiscard]] bool saving() const { return _saving; }
    void setLabel(const QString &text);
    void setTags(const QString &text);
    void setUsername(const QString &text);
    void setPassword(const QString &text);
    void setAuthUsername(const QString &text);
    void setDisplayName(const QString &text);
    void setPasswordShown(bool shown);

    [[nodiscard]] QString centralError() const;
    [[nodiscard]] QString usernameError() const;
    [[nodiscard]] QString passwordError() const;
    [[nodiscard]] QString authUsernameError() const;
    [[nodiscard]] QString displayNameError() const;
    [[nodiscard]] QString authUsernameWarning() const;
    [[nodiscard]] QString deleteQuestion() const;

    /// The account the form would save (the opened account's id, domain and codecs).
    [[nodiscard]] SipAccount builtAccount() const;

    /// Checks every field (their messages then show) and saves the line; `registerLine`
    /// registers it, else it is unregistered.
    QCoro::Task<SaveOutcome> save(bool registerLine);
    /// For views: done when saved, else refused; the toast, and the `Outcome` as the value.
    Q_INVOKABLE QCoro::QmlTask saveFromView(bool registerLine);

    /// Unregisters and deletes the line with its password, then what other features keep for
    /// it; the failure's message, or nothing.
    QCoro::Task<std::optional<QString>> remove();
    /// For views: done, or refused with the failure's message as the toast.
    Q_INVOKABLE QCoro::QmlTask removeFromView();

    /// What the plain-storage offer gives as its reason when the keychain refuses.
    static inline const QString keychainReason =
        QStringLiteral("No se pudo guardar la contraseña en el llavero del sistema.");

Q_SIGNALS:
    void startedChanged();
    void fieldsChanged();
    void centralsChanged();
    void savingChanged();

protected:
    void wire() override;

private:
    [[nodiscard]] QString centralProblem() const;
    [[nodiscard]] QString usernameProblem() const;
    [[nodiscard]] QString passwordProblem() const;
    [[nodiscard]] QString authUsernameProblem() const;
    [[nodiscard]] QString displayNameProblem() const;
    [[nodiscard]] bool valid() const;
    void setSaving(bool saving);
    void setField(QString &field, const QString &text);
    static QCoro::Task<void> learnStoredPassword(QPointer<AccountEditForm> self,
                                                 QPointer<AccountsNotifier> accounts, QString id);

    SipAccount _account;
    bool _isNew = true;
    std::optional<QString> _centralId;
    QString _label;
    QString _tags;
    QString _username;
    QString _password;
    QString _authUsername;
    QString _displayName;
    bool _passwordShown = false;
    bool _hasStoredPassword = false;
    bool _advancedOpen = false;
    bool _attempted = false;
    bool _saving = false;
};

/// What the line editor is made from, as the views' singleton `AccountEditViews`.
class AccountEditViews : public ViewSources<AccountEditSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static AccountEditViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<AccountEditViews>::forEngine(js);
    }
};

} // namespace vintor
