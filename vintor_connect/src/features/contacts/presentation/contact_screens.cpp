/*
 * Two view objects sit between the contact screens and the notifiers that hold the data. The list
 * object turns the contacts that match the search into rows, rebuilt whenever contacts or accounts
 * change, and hands a contact's number to the dialer. The editor works on its own copy of one
 * contact: `start` fills the fields, the setters change them, and nothing reaches the address book
 * until `saveFromView` or `removeFromView`. Both subscribe in `wire()`, and methods that a view
 * may call earlier test `wired()` before they use a source.
 */
#include "features/contacts/presentation/contact_screens.h"

#include "core/display_text.h"
#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString required = QStringLiteral("Obligatorio");
const QString goneText = QStringLiteral("La agenda ya no está disponible");

// Keeps "no note" and "no ringtone" as an absent value in the stored contact, not as an empty
// text.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Empty when there is no line id or the id matches no account, which lets the row leave out the "
// · con " part.
QString lineTitleOf(const AccountsNotifier *accounts, const std::optional<QString> &lineId)
{
    if (!accounts || !lineId)
        return {};
    const std::optional<SipAccountModel> line = accounts->byId(*lineId);
    return line ? line->account().title() : QString();
}

/// The round badge's letter: the name's first character that shows (not a mark or an
/// isolate of the shown name).
QString initialOf(const QString &shownName)
{
    for (const QChar c : shownName)
        if (c.category() != QChar::Other_Format && !c.isSpace())
            return QString(c).toUpper();
    // Reached when the name is empty or holds only spaces and format characters.
    return QStringLiteral("?");
}

} // namespace

// ---- the list ----

ContactsScreenModel::ContactsScreenModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void ContactsScreenModel::wire()
{
    // Accounts are followed too because a row's detail shows the title of the contact's line, so a
    // renamed or deleted line must rebuild the rows.
    follow(in().contacts, &ContactsNotifier::stateChanged, &ContactsScreenModel::_refresh);
    follow(in().accounts, &AccountsNotifier::stateChanged, &ContactsScreenModel::_refresh);
    watch(in().controller);
    _refresh();
}

void ContactsScreenModel::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    _refresh();
}

QString ContactsScreenModel::emptyText() const
{
    if (_rows.count() > 0)
        return {};
    // With contacts in the book and no rows, only the search can have hidden them.
    return !wired() || in().contacts->state().isEmpty()
               ? QStringLiteral("La agenda está vacía")
               : QStringLiteral("Ningún contacto coincide con la búsqueda");
}

void ContactsScreenModel::_refresh()
{
    // The search ignores case in names and outer spaces: " An " becomes "an" and finds both "Ana"
    // and "Juan". Numbers match as stored, so "600111" does not find "+34 600 111".
    const QString query = _query.trimmed().toLower();
    QList<ContactRow> rows;
    if (wired()) {
        for (const Contact &contact : in().contacts->state()) {
            if (!query.isEmpty() && !contact.name().toLower().contains(query) &&
                !contact.number().contains(query))
                continue;
            // A name or a number from a backup or a caller shows as plain, isolated text;
            // the contact keeps them as they came.
            const QString name = morvane::displayText(contact.name());
            const QString number = morvane::displayText(contact.number());
            const QString line =
                morvane::displayText(lineTitleOf(in().accounts, contact.accountId()));
            rows.append(
                ContactRow{contact.id(), name, initialOf(name),
                           line.isEmpty() ? number : number + QStringLiteral(" · con ") + line});
        }
    }
    _rows.applyValues(rows, [](const ContactRow &row) { return row.id; });
    // Sent after the rows are applied, because `emptyText` reads the row count.
    Q_EMIT changed();
}

// Looks the contact up again by id, so a row whose contact has since gone does nothing. The number
// goes out as stored, not in the display form of the row.
void ContactsScreenModel::takeToDialer(const QString &contactId)
{
    if (!wired())
        return;
    const std::optional<Contact> contact = in().contacts->byId(contactId);
    if (!contact)
        return;
    // Stays empty when the contact's line is not registered; the number is then handed over
    // without a line.
    std::optional<QString> line;
    if (contact->accountId() && in().controller->state().isRegistered(*contact->accountId()))
        line = contact->accountId();
    in().toDialer(contact->number(), line);
}

// ---- the editor ----

ContactEditForm::ContactEditForm(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void ContactEditForm::wire()
{
    // A change of accounts can move the chosen line as well as the choices: if the line above it
    // is deleted, index 2 becomes 1. The index is announced by `fieldsChanged`, the choices by
    // `linesChanged`.
    follow(in().accounts, &AccountsNotifier::stateChanged, [this] {
        Q_EMIT linesChanged();
        Q_EMIT fieldsChanged();
    });
    watch(in().contacts);
    Q_EMIT linesChanged();
    Q_EMIT fieldsChanged();
}

void ContactEditForm::start(const QString &contactId, const QString &number)
{
    // An id that is not found counts as a new contact, which then starts with `number`. For an
    // existing contact `number` is ignored.
    _base = wired() && !contactId.isEmpty() ? in().contacts->byId(contactId) : std::nullopt;
    _name = _base ? _base->name() : QString();
    _number = _base ? _base->number() : number;
    _note = _base ? _base->note().value_or(QString()) : QString();
    _ringtone = _base ? _base->ringtone().value_or(QString()) : QString();
    _lineId = _base ? _base->accountId() : std::nullopt;
    // Without this reset, a form used again would show "Obligatorio" before the first save
    // attempt.
    _attempted = false;
    Q_EMIT startedChanged();
    Q_EMIT fieldsChanged();
}

QString ContactEditForm::stackTitle() const
{
    return isNew() ? QStringLiteral("Nuevo contacto") : QStringLiteral("Editar contacto");
}

QStringList ContactEditForm::lineChoices() const
{
    // This fixed entry takes index 0, so the line at position i of the accounts is choice i + 1.
    // `lineIndex` and `setLineIndex` depend on that shift.
    QStringList choices{QStringLiteral("La cuenta elegida para llamar")};
    if (wired())
        for (const SipAccountModel &line : in().accounts->state())
            choices.append(morvane::displayText(line.account().title()));
    return choices;
}

int ContactEditForm::lineIndex() const
{
    if (!_lineId || !wired())
        return 0;
    const QList<SipAccountModel> &lines = in().accounts->state();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].account().id() == *_lineId)
            return int(i) + 1;
    // A line that was deleted shows as none, and stays stored unless another is chosen.
    return 0;
}

void ContactEditForm::setLineIndex(int index)
{
    // Also protects a deleted line's id: it shows as index 0, so a view that writes 0 back ends
    // here and the stored id stays.
    if (index == lineIndex())
        return;
    const QList<SipAccountModel> empty;
    const QList<SipAccountModel> &lines = wired() ? in().accounts->state() : empty;
    // With three lines, index 3 picks `lines[2]`; 0, -1 and 4 all mean no line.
    _lineId = index >= 1 && index <= lines.size()
                  ? std::optional<QString>(lines[index - 1].account().id())
                  : std::nullopt;
    Q_EMIT fieldsChanged();
}

void ContactEditForm::_set(QString &field, const QString &text)
{
    // Stops a two-way binding from echoing the same text back as a new change.
    if (field == text)
        return;
    field = text;
    Q_EMIT fieldsChanged();
}

void ContactEditForm::setName(const QString &text)
{
    _set(_name, text);
}
void ContactEditForm::setNumber(const QString &text)
{
    _set(_number, text);
}
void ContactEditForm::setNote(const QString &text)
{
    _set(_note, text);
}
void ContactEditForm::setRingtone(const QString &value)
{
    _set(_ringtone, value);
}

QString ContactEditForm::nameError() const
{
    // Silent until a save was tried, then worked out from the current text, so the message goes
    // away as soon as something is typed.
    return _attempted && _name.trimmed().isEmpty() ? required : QString();
}

QString ContactEditForm::numberError() const
{
    return _attempted && _number.trimmed().isEmpty() ? required : QString();
}

QCoro::QmlTask ContactEditForm::saveFromView()
{
    // Must come before the checks below, since both error texts are empty until it is set.
    _attempted = true;
    Q_EMIT fieldsChanged();
    if (!nameError().isEmpty() || !numberError().isEmpty())
        return [](QString) -> QCoro::Task<QVariant> {
            ActionResult refused;
            refused.ok = false;
            co_return QVariant::fromValue(refused);
        }(QString());
    if (!wired())
        return failedAction(goneText);
    Contact::Fields f;
    // An edited contact keeps its id, so the save replaces the stored one.
    f.id = _base ? _base->id() : Contact::newId();
    f.name = _name.trimmed();
    f.number = _number.trimmed();
    f.accountId = _lineId;
    f.note = noneWhenEmpty(_note.trimmed());
    f.ringtone = noneWhenEmpty(_ringtone);
    // Taken once, so a new contact gets the same creation and update time.
    const MorvaneDateTime now = MorvaneDateTime::now();
    Contact contact(std::move(f), _base ? _base->createdAt() : now, now);
    return toActionResult(in().contacts->save(std::move(contact)));
}

QCoro::QmlTask ContactEditForm::removeFromView()
{
    // A new contact has no stored record to delete, so it ends as a failed action too.
    if (!wired() || !_base)
        return failedAction(goneText);
    return toActionResult(in().contacts->remove(_base->id()));
}

} // namespace vintor
