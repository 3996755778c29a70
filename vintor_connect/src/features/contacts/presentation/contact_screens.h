#pragma once

#include "features/account/account.h"
#include "features/call/call.h"
#include "features/contacts/data/contacts_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroQmlTask>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the contacts' screens are made of and whom they hand a contact to.
struct ContactScreenSources
{
    ContactsNotifier *contacts = nullptr;
    AccountsNotifier *accounts = nullptr;
    SipController *controller = nullptr;
    /// Puts a number, and the line to call it from when one is given, into the dialer and
    /// shows it.
    std::function<void(QString number, std::optional<QString> lineId)> toDialer;

    VINTOR_REQUIRED_SOURCES(contacts, accounts, controller, toDialer)
};

class ContactViews;

/// What the contacts' screens make their objects from, as the views' singleton
/// `ContactViews`.
class ContactViews : public ViewSources<ContactScreenSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static ContactViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<ContactViews>::forEngine(js);
    }
};

/// One row of the contacts list.
class ContactRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    /// The first character of the name in upper case, "?" for an empty name.
    Q_PROPERTY(QString initial MEMBER initial CONSTANT)
    /// The number, with " · con " and the contact's line when that line exists.
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
public:
    QString id;
    QString name;
    QString initial;
    QString detail;

    friend bool operator==(const ContactRow &, const ContactRow &) = default;
};

/// The contacts list: the contacts that match the search, as rows, and the hand-over of one
/// to the dialer.
class ContactsScreenModel : VINTOR_VIEW_OBJECT(ContactViews, ContactScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The contacts', handed over by the view that makes it.
    Q_PROPERTY(
        vintor::ContactViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    /// "" while rows show; else why none does.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int activeFilterCount READ activeFilterCount NOTIFY changed)
public:
    explicit ContactsScreenModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit ContactsScreenModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] int activeFilterCount() const { return _query.trimmed().isEmpty() ? 0 : 1; }

    /// "Llevar al teclado": the contact's number into the dialer, with its line when that line
    /// is registered, and the dialer shown.
    Q_INVOKABLE void takeToDialer(const QString &contactId);

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    void _refresh();

    QString _query;
    GadgetListModel<ContactRow> _rows;
};

/// The contact editor: a new contact (with a number to start from) or an existing one, its
/// checks, the save and the delete.
class ContactEditForm : VINTOR_VIEW_OBJECT(ContactViews, ContactScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The contacts', handed over by the view that makes it.
    Q_PROPERTY(
        vintor::ContactViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(bool isNew READ isNew NOTIFY startedChanged)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    /// The stored name, for the delete question.
    Q_PROPERTY(QString openedName READ openedName NOTIFY startedChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY fieldsChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY fieldsChanged)
    /// The ringtone in its stored form; "" for the one of the line called.
    Q_PROPERTY(QString ringtone READ ringtone WRITE setRingtone NOTIFY fieldsChanged)
    /// "La cuenta elegida para llamar" followed by every line's title; `lineIndex` in it.
    Q_PROPERTY(QStringList lineChoices READ lineChoices NOTIFY linesChanged)
    Q_PROPERTY(int lineIndex READ lineIndex WRITE setLineIndex NOTIFY fieldsChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY fieldsChanged)
    Q_PROPERTY(QString numberError READ numberError NOTIFY fieldsChanged)
public:
    explicit ContactEditForm(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit ContactEditForm(Sources sources, QObject *parent = nullptr);

    /// The contact with that id, or a new one starting with `number`.
    Q_INVOKABLE void start(const QString &contactId, const QString &number = QString());

    [[nodiscard]] bool isNew() const { return !_base.has_value(); }
    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString openedName() const { return _base ? _base->name() : QString(); }
    [[nodiscard]] QString name() const { return _name; }
    [[nodiscard]] QString number() const { return _number; }
    [[nodiscard]] QString note() const { return _note; }
    [[nodiscard]] QString ringtone() const { return _ringtone; }
    [[nodiscard]] QStringList lineChoices() const;
    [[nodiscard]] int lineIndex() const;
    void setName(const QString &text);
    void setNumber(const QString &text);
    void setNote(const QString &text);
    void setRingtone(const QString &value);
    void setLineIndex(int index);
    [[nodiscard]] QString nameError() const;
    [[nodiscard]] QString numberError() const;
    /// The line the contact is called from, as held by the editor.
    [[nodiscard]] std::optional<QString> lineId() const { return _lineId; }

    /// Checks the fields (their messages then show) and stores the contact: an `ActionResult`
    /// (not ok without a message when a field failed).
    Q_INVOKABLE QCoro::QmlTask saveFromView();
    Q_INVOKABLE QCoro::QmlTask removeFromView();

Q_SIGNALS:
    void startedChanged();
    void fieldsChanged();
    void linesChanged();

protected:
    void wire() override;

private:
    void _set(QString &field, const QString &text);

    std::optional<Contact> _base;
    QString _name;
    QString _number;
    QString _note;
    QString _ringtone;
    std::optional<QString> _lineId;
    bool _attempted = false;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::ContactRow)
