/*
 * Turns the codes and centrals held by two notifiers into what three QML views show: a list, an
 * editor and a picker. The list and the picker rebuild all their rows when a notifier reports a
 * change or a setter changes the selection, and keep the domain codes in row order so that a key
 * handed back by the view finds its code. The editor copies a code into text fields and builds a
 * new one from them on save. Changes go to the codes notifier as detached tasks, and the rows
 * follow through its signal instead of being edited here.
 */
#include "features/codes/presentation/feature_code_screens.h"

#include "core/detach.h"

#include <QHash>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString required = QStringLiteral("Obligatorio");
const QString separator = QStringLiteral(" · ");
const QString goneText = QStringLiteral("Los códigos de servicio ya no están disponibles");

// Blank text counts as absent: "  " gives nothing and " c1 " gives "c1". Optional fields are thus
// stored as unset instead of as empty text, and a blank central id means the general codes.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

/// Keys that stay unique when a hand-edited list repeats an id.
class Keys
{
public:
    // The first use of an id keeps it bare, later ones get a counter: "a", "a", "a" become "a",
    // "a#1", "a#2".
    QString next(const QString &id)
    {
        // The hash starts an unseen id at 0, and the post-increment hands back the count from
        // before this use.
        const int n = _seen[id]++;
        return n == 0 ? id : id + QLatin1Char('#') + QString::number(n);
    }

private:
    QHash<QString, int> _seen;
};

QString originText(FeatureCodeOrigin origin)
{
    switch (origin) {
    case FeatureCodeOrigin::general:
        return QStringLiteral("General");
    case FeatureCodeOrigin::overridden:
        return QStringLiteral("Personalizado en esta central");
    case FeatureCodeOrigin::hidden:
        return QStringLiteral("Oculto en esta central");
    case FeatureCodeOrigin::centralOnly:
        return QStringLiteral("Solo de esta central");
    }
    // Reached only by a value outside the enumerators; without a default case, a compiler can warn
    // when a new origin is not handled above.
    return {};
}

} // namespace

// ---- the list ----

FeatureCodesScreenModel::FeatureCodesScreenModel(Sources sources, QObject *parent)
    : ViewObject(parent)
{
    take(std::move(sources));
}

// Centrals are followed as well as codes because the titles, the choices and even the level shown
// depend on them. The last refresh fills the rows from the present state, without waiting for a
// first signal.
void FeatureCodesScreenModel::wire()
{
    follow(in().codes, &FeatureCodesNotifier::stateChanged, &FeatureCodesScreenModel::_refresh);
    follow(in().centrals, &CentralsNotifier::stateChanged, &FeatureCodesScreenModel::_refresh);
    _refresh();
}

// The requested id is checked on each call, not when it is set. An id given before wiring takes
// effect once the central can be found, and one whose central disappears falls back to the general
// codes while the request itself is kept.
std::optional<QString> FeatureCodesScreenModel::_central() const
{
    if (_requested.isEmpty() || !wired() || !in().centrals->byId(_requested))
        return std::nullopt;
    return _requested;
}

void FeatureCodesScreenModel::setCentralId(const QString &id)
{
    // Compares with the raw request, not with `centralId()`, which reads "" while the requested
    // central does not exist.
    if (_requested == id)
        return;
    _requested = id;
    _refresh();
}

QStringList FeatureCodesScreenModel::choices() const
{
    QStringList list{QStringLiteral("General (todas las centrales)")};
    if (wired())
        for (const Central &central : in().centrals->state())
            list.append(central.title());
    return list;
}

// Choice 0 is the general entry, so the central at position i of the state is choice i + 1: the
// third central, at position 2, gives 3. This must keep the order used by `choices`.
int FeatureCodesScreenModel::centralIndex() const
{
    const std::optional<QString> central = _central();
    if (!central || !wired())
        return 0;
    const QList<Central> &all = in().centrals->state();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].id() == *central)
            return int(i) + 1;
    return 0;
}

void FeatureCodesScreenModel::setCentralIndex(int index)
{
    // Stands in for the centrals while unwired: its size of 0 makes the range check below fail, so
    // any index then selects the general codes.
    const QList<Central> empty;
    const QList<Central> &all = wired() ? in().centrals->state() : empty;
    // The inverse of `centralIndex`: 3 selects position 2, while 0, a negative index or one past
    // the last central clears the request.
    setCentralId(index >= 1 && index <= all.size() ? all[index - 1].id() : QString());
}

QString FeatureCodesScreenModel::centralTitle() const
{
    const std::optional<Central> central = wired() ? in().centrals->byId(_central()) : std::nullopt;
    return central ? central->title() : QString();
}

QString FeatureCodesScreenModel::explanation() const
{
    if (forCentral())
        return QStringLiteral("Usa los generales y estos cambios: personalizá uno general para "
                              "que en esta central marque otro código, ocultá los que no tiene o "
                              "agregá los suyos.");
    return QStringLiteral("Los códigos de teclado comunes a todas las centrales: buzón, desvíos, "
                          "colas, captura... Cada central puede personalizarlos. Un {} en el "
                          "código es un dato que se pide al usarlo (p. ej. *72{} pide el destino "
                          "del desvío).");
}

QString FeatureCodesScreenModel::addText() const
{
    return forCentral() ? QStringLiteral("Agregar código de esta central")
                        : QStringLiteral("Agregar código");
}

QString FeatureCodesScreenModel::resetText() const
{
    return forCentral() ? QStringLiteral("Volver a los generales")
                        : QStringLiteral("Restaurar predeterminados");
}

// Branches on the same central check as `reset`, so the question describes the action that a
// confirmation runs.
QString FeatureCodesScreenModel::resetDialogText() const
{
    if (!forCentral())
        return QStringLiteral("Se pierden los cambios y los códigos agregados a los generales.");
    const QString title = centralTitle();
    return QStringLiteral("Se borran los códigos propios de ") +
           (title.isEmpty() ? QStringLiteral("esta central") : title) +
           QStringLiteral(": usa solo los generales.");
}

QString FeatureCodesScreenModel::resetConfirmText() const
{
    return forCentral() ? QStringLiteral("Sí, borrar") : QStringLiteral("Sí, restaurar");
}

// Resolves the codes for the level shown, gathers them by group and flattens them again into rows.
// `_resolved`, `_keys` and the rows each get one entry per pass of the inner loop, so one position
// means the same code in all three; `_entry` relies on that.
void FeatureCodesScreenModel::_refresh()
{
    const std::optional<QString> central = _central();
    const QList<ResolvedFeatureCode> resolved =
        wired() ? resolveFeatureCodes(in().codes->state(), central) : QList<ResolvedFeatureCode>();
    // Grouped by the group of each entry's code, the groups in order of first occurrence.
    QStringList groups;
    // A QHash has no useful order, hence the separate list of group names. Entries of groups A, B,
    // A come out as both of A, then B.
    QHash<QString, QList<ResolvedFeatureCode>> byGroup;
    for (const ResolvedFeatureCode &entry : resolved) {
        // Has to come before the append below, whose `[]` creates the group's entry and would make
        // every group look already known.
        if (!byGroup.contains(entry.code.group()))
            groups.append(entry.code.group());
        byGroup[entry.code.group()].append(entry);
    }
    _resolved.clear();
    _keys.clear();
    QList<FeatureCodeRow> rows;
    Keys keys;
    for (const QString &group : groups) {
        for (const ResolvedFeatureCode &entry : byGroup.value(group)) {
            const FeatureCode &code = entry.code;
            // The pieces of the subtitle. For a central that replaced *72{} by *21{}, with the
            // asked value called "Destino" and no description, it reads "Personalizado en esta
            // central · general: *72{} · Se marca · pide: Destino".
            QStringList parts;
            if (central)
                parts << originText(entry.origin);
            if (entry.origin == FeatureCodeOrigin::overridden && entry.base)
                parts << QStringLiteral("general: ") + entry.base->code();
            parts << (code.kind() == FeatureCodeKind::dial ? QStringLiteral("Se marca")
                                                           : QStringLiteral("En llamada"));
            if (code.needsArgument())
                parts << QStringLiteral("pide: ") +
                             code.argLabel().value_or(QStringLiteral("dato"));
            if (code.description())
                parts << *code.description();
            QStringList options;
            // The general list gets no menus. These texts are also the commands that `runOption`
            // compares against, so a wording changed here must change there too.
            if (central) {
                switch (entry.origin) {
                case FeatureCodeOrigin::general:
                    options = {QStringLiteral("Personalizar"),
                               QStringLiteral("Ocultar en esta central")};
                    break;
                case FeatureCodeOrigin::overridden:
                    options = {QStringLiteral("Editar"), QStringLiteral("Volver al general"),
                               QStringLiteral("Ocultar en esta central")};
                    break;
                case FeatureCodeOrigin::hidden:
                    options = {QStringLiteral("Mostrar de nuevo")};
                    break;
                // There is no general code behind this entry to return to or to hide, so its menu
                // stays empty.
                case FeatureCodeOrigin::centralOnly:
                    break;
                }
            }
            const QString key = keys.next(code.id());
            _resolved.append(entry);
            _keys.append(key);
            rows.append(FeatureCodeRow{key, code.code(), code.label(), parts.join(separator),
                                       group.toUpper(), memberName(entry.origin),
                                       entry.origin == FeatureCodeOrigin::hidden, options});
        }
    }
    // The key is the row's identity in the model, which is why repeated ids need distinct ones.
    // `_resolved` and `_keys` are filled by now, so a view reacting to the new rows can already
    // look them up.
    _rows.applyValues(rows, [](const FeatureCodeRow &row) { return row.key; });
    Q_EMIT changed();
}

// The pointer leads into `_resolved` and is good only until the next `_refresh` clears that list;
// do not keep it. An unknown key gives null.
const ResolvedFeatureCode *FeatureCodesScreenModel::_entry(const QString &key) const
{
    const qsizetype at = _keys.indexOf(key);
    return at < 0 ? nullptr : &_resolved[at];
}

// A key that matches no row leaves "code" out, which is the case of a new code. The level and its
// title are still filled in, so the code is created at the level being shown.
QVariantMap FeatureCodesScreenModel::editorProperties(const QString &key) const
{
    QVariantMap properties{{QStringLiteral("centralId"), centralId()},
                           {QStringLiteral("centralName"), centralTitle()},
                           {QStringLiteral("overridesGeneral"), false}};
    if (const ResolvedFeatureCode *entry = _entry(key)) {
        properties.insert(QStringLiteral("code"), QVariant::fromValue(entry->code));
        properties.insert(QStringLiteral("overridesGeneral"),
                          entry->origin == FeatureCodeOrigin::overridden);
    }
    return properties;
}

void FeatureCodesScreenModel::runOption(const QString &key, const QString &option)
{
    // The row's menu may be gone by the time the change is written: the work runs on its own
    // rather than as a task the menu waits for.
    const ResolvedFeatureCode *entry = _entry(key);
    const std::optional<QString> central = _central();
    if (!wired() || !entry || !central)
        return;
    // An overridden or hidden entry carries its general code in `base`; a plain general entry has
    // none and is itself the general code.
    const FeatureCode general = entry->base.value_or(entry->code);
    if (option == QStringLiteral("Ocultar en esta central")) {
        // The marker takes the place of a personalised version, if there was one.
        detach(
            [](QPointer<FeatureCodesNotifier> codes, QPointer<FeatureCodesScreenModel> self,
               FeatureCode marker) -> QCoro::Task<void> {
                // The lambda captures nothing and takes all as parameters: those live in the
                // coroutine's frame, while captures would die with the temporary lambda. The
                // QPointers turn null if the notifier or the screen is destroyed meanwhile.
                if (!codes)
                    co_return;
                auto saving = codes->save(std::move(marker));
                const Result<void> saved = co_await saving;
                // Checked after the await because the screen may have closed during the write; the
                // message then has nowhere to go.
                if (saved.isError() && self)
                    Q_EMIT self->failed(saved.failure().message());
            }(in().codes, this, general.copyWith(*central)),
            QStringLiteral("Ocultar un código"));
    } else if (option == QStringLiteral("Mostrar de nuevo")) {
        // Showing again and returning to the general code are the same operation: with the
        // central's entry of that id removed, the general code applies there again. Only the
        // task's name differs.
        detach(in().codes->remove(general.id(), central), QStringLiteral("Mostrar un código"));
    } else if (option == QStringLiteral("Volver al general")) {
        detach(in().codes->remove(entry->code.id(), central),
               QStringLiteral("Volver al código general"));
    }
}

void FeatureCodesScreenModel::reset()
{
    if (!wired())
        return;
    if (const std::optional<QString> central = _central())
        detach(in().codes->removeCentral(*central),
               QStringLiteral("Volver a los códigos generales"));
    else
        detach(in().codes->resetToDefaults(), QStringLiteral("Restaurar los códigos"));
}

// ---- the editor ----

FeatureCodeEditForm::FeatureCodeEditForm(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

// No handler here reloads the fields when a notifier changes: they hold what `start` and the user
// put in them, so typed text is kept.
void FeatureCodeEditForm::wire()
{
    watch(in().codes);
    watch(in().centrals);
    Q_EMIT startedChanged();
    Q_EMIT fieldsChanged();
}

// Sets every field anew, so one form object can serve several codes in turn without leftovers from
// the one before.
void FeatureCodeEditForm::start(const QVariant &code, const QString &centralId,
                                const QString &centralName, bool overridesGeneral)
{
    // Only a variant holding exactly a `FeatureCode` is taken as a code to edit; an empty one or
    // any other type starts a new code.
    _code = code.metaType() == QMetaType::fromType<FeatureCode>()
                ? std::optional<FeatureCode>(code.value<FeatureCode>())
                : std::nullopt;
    _centralId = noneWhenEmpty(centralId);
    _centralName = centralName;
    _overridesGeneral = overridesGeneral;
    _label = _code ? _code->label() : QString();
    _value = _code ? _code->code() : QString();
    _group = _code ? _code->group() : QStringLiteral("Otros");
    _arg = _code ? _code->argLabel().value_or(QString()) : QString();
    _description = _code ? _code->description().value_or(QString()) : QString();
    _kind = _code ? _code->kind() : FeatureCodeKind::dial;
    // Keeps the error texts quiet on a fresh form until the first `save`.
    _attempted = false;
    Q_EMIT startedChanged();
    Q_EMIT fieldsChanged();
}

// True when a general code is open at a central's level. With the form at "c1", a code without a
// central is being personalised, while one already belonging to "c1" is simply edited.
bool FeatureCodeEditForm::personalizing() const
{
    return _centralId && _code && !_code->centralId();
}

QString FeatureCodeEditForm::stackTitle() const
{
    if (!_code)
        return QStringLiteral("Nuevo código");
    return personalizing() ? QStringLiteral("Personalizar código")
                           : QStringLiteral("Editar código");
}

QString FeatureCodeEditForm::stackSubtitle() const
{
    return _centralId ? _centralName : QStringLiteral("General");
}

QString FeatureCodeEditForm::personalNote() const
{
    return QStringLiteral("Se guarda como código de ") +
           (_centralName.isEmpty() ? QStringLiteral("esta central") : _centralName) +
           QStringLiteral(": reemplaza al general solo en ella. El general no cambia.");
}

bool FeatureCodeEditForm::canDelete() const
{
    // Compares optionals, so two unset ones are equal: a general code can be deleted from the
    // general list. Opened at a central it cannot, since there is no entry of that central yet.
    return _code && _code->centralId() == _centralId;
}

QString FeatureCodeEditForm::deleteText() const
{
    return _overridesGeneral ? QStringLiteral("Volver al general")
                             : QStringLiteral("Borrar código");
}

QString FeatureCodeEditForm::deleteQuestion() const
{
    if (!_code)
        return {};
    const QString quoted = QLatin1Char('"') + _code->label() + QLatin1Char('"');
    if (_overridesGeneral)
        return QStringLiteral("Se borra la versión de esta central de ") + quoted +
               QStringLiteral(" y vuelve a usarse la general.");
    return QStringLiteral("Se borra ") + quoted + QStringLiteral(" (") + _code->code() +
           QStringLiteral(").");
}

// Emits only on a real change, which keeps a two-way binding from echoing without end. The text is
// stored untrimmed so that a space typed between words is not taken away; trimming is left to
// `save`.
void FeatureCodeEditForm::_set(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    Q_EMIT fieldsChanged();
}

void FeatureCodeEditForm::setLabel(const QString &text)
{
    _set(_label, text);
}
void FeatureCodeEditForm::setValue(const QString &text)
{
    _set(_value, text);
}
void FeatureCodeEditForm::setGroup(const QString &text)
{
    _set(_group, text);
}
void FeatureCodeEditForm::setArgLabel(const QString &text)
{
    _set(_arg, text);
}
void FeatureCodeEditForm::setDescription(const QString &text)
{
    _set(_description, text);
}

void FeatureCodeEditForm::setInCall(bool inCall)
{
    const FeatureCodeKind kind = inCall ? FeatureCodeKind::inCall : FeatureCodeKind::dial;
    if (_kind == kind)
        return;
    _kind = kind;
    Q_EMIT fieldsChanged();
}

QString FeatureCodeEditForm::labelError() const
{
    return _attempted && _label.trimmed().isEmpty() ? required : QString();
}

// Blank text is tested first because the character check only judges what is there. After a first
// attempt the message follows each edit: "*7a" is refused for its "a" and clears once that is
// removed.
QString FeatureCodeEditForm::valueError() const
{
    if (!_attempted)
        return {};
    if (_value.trimmed().isEmpty())
        return required;
    return featureCodeRefusal(_value.trimmed()).value_or(QString());
}

bool FeatureCodeEditForm::save()
{
    // Must come before the checks below: both error methods return nothing until an attempt was
    // made, so blank fields would otherwise pass.
    _attempted = true;
    Q_EMIT fieldsChanged();
    if (!labelError().isEmpty() || !valueError().isEmpty() || !wired())
        return false;
    FeatureCode::Fields f;
    // Keeping the id is what ties a personalised version to its general code, as codes are matched
    // by id when resolved. Only a new code gets a fresh one.
    f.id = _code ? _code->id() : FeatureCode::newId();
    f.label = _label.trimmed();
    f.code = _value.trimmed();
    f.kind = _kind;
    f.group = _group.trimmed().isEmpty() ? QStringLiteral("Otros") : _group.trimmed();
    f.argLabel = noneWhenEmpty(_arg);
    f.description = noneWhenEmpty(_description);
    // The level is the form's, not the opened code's, so personalising stores an entry for the
    // central and leaves the general one alone. `hidden` keeps its default of false, so whatever
    // is saved here is visible.
    f.centralId = _centralId;
    // The editor closes as soon as the list has the code: nothing waits for the write, which
    // the holder finishes (and whose failure it logs) by itself.
    detach(
        [](QPointer<FeatureCodesNotifier> codes, FeatureCode code) -> QCoro::Task<void> {
            if (!codes)
                co_return;
            auto saving = codes->save(std::move(code));
            const Result<void> saved = co_await saving;
            Q_UNUSED(saved);
        }(in().codes, FeatureCode(std::move(f))),
        QStringLiteral("Guardar un código"));
    // True means that the fields were accepted and the save was started, not that the write
    // succeeded.
    return true;
}

void FeatureCodeEditForm::remove()
{
    // The level comes from the code itself, not from the form; `canDelete` tells whether the two
    // agree.
    if (wired() && _code)
        detach(in().codes->remove(_code->id(), _code->centralId()),
               QStringLiteral("Borrar un código"));
}

// ---- the picker ----

FeatureCodePickerModel::FeatureCodePickerModel(Sources sources, QObject *parent)
    : ViewObject(parent)
{
    take(std::move(sources));
}

void FeatureCodePickerModel::wire()
{
    follow(in().codes, &FeatureCodesNotifier::stateChanged, &FeatureCodePickerModel::_refresh);
    follow(in().centrals, &CentralsNotifier::stateChanged, &FeatureCodePickerModel::_refresh);
    _refresh();
}

// The id is kept as given, with no check that the central exists; `_refresh` and `header` turn a
// blank one into no central.
void FeatureCodePickerModel::setCentralId(const QString &id)
{
    if (_centralId == id)
        return;
    _centralId = id;
    _refresh();
}

void FeatureCodePickerModel::setInCall(bool inCall)
{
    if (_inCall == inCall)
        return;
    _inCall = inCall;
    _refresh();
}

void FeatureCodePickerModel::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    _refresh();
}

QString FeatureCodePickerModel::title() const
{
    return _inCall ? QStringLiteral("Códigos en llamada") : QStringLiteral("Códigos de la central");
}

// With a central titled "Oficina" and dial codes this gives "Oficina · Se marcan como un número";
// without one, only the second part.
QString FeatureCodePickerModel::header() const
{
    QStringList parts;
    if (const std::optional<Central> central =
            wired() ? in().centrals->byId(noneWhenEmpty(_centralId)) : std::nullopt)
        parts << central->title();
    parts << (_inCall ? QStringLiteral("Se mandan como tonos a la llamada en curso")
                      : QStringLiteral("Se marcan como un número"));
    return parts.join(separator);
}

// Filters the visible codes by kind and search text, then groups them. `_usable` and the rows are
// filled in step, so a row's index is also its code's index; `dialText` depends on it.
void FeatureCodePickerModel::_refresh()
{
    const QString query = _query.trimmed().toLower();
    const FeatureCodeKind kind = _inCall ? FeatureCodeKind::inCall : FeatureCodeKind::dial;
    QList<FeatureCode> matching;
    if (wired()) {
        for (const FeatureCode &code :
             featureCodesFor(in().codes->state(), noneWhenEmpty(_centralId))) {
            if (code.kind() != kind)
                continue;
            // Both sides are lower-cased and any part may match, so "72" finds "*72{}" by its
            // code. An empty search keeps all codes of the kind.
            const bool matches = query.isEmpty() || code.label().toLower().contains(query) ||
                                 code.code().toLower().contains(query) ||
                                 code.group().toLower().contains(query) ||
                                 code.description().value_or(QString()).toLower().contains(query);
            if (matches)
                matching.append(code);
        }
    }
    _usable.clear();
    QList<FeatureCodePickerRow> rows;
    Keys keys;
    for (const auto &[group, codes] : groupFeatureCodes(matching)) {
        for (const FeatureCode &code : codes) {
            QString shown = code.code();
            // Changes only the shown copy: *72{} appears as *72…, while `_usable` keeps the "{}"
            // that `dialText` needs to place the value.
            shown.replace(QStringLiteral("{}"), QStringLiteral("…"));
            _usable.append(code);
            rows.append(FeatureCodePickerRow{keys.next(code.id()), shown, code.label(),
                                             code.description().value_or(QString()),
                                             group.toUpper(), code.needsArgument(),
                                             code.argLabel().value_or(QStringLiteral("Dato"))});
        }
    }
    _rows.applyValues(rows, [](const FeatureCodePickerRow &row) { return row.key; });
    Q_EMIT changed();
}

QVariant FeatureCodePickerModel::dialText(const QString &key, const QString &argument) const
{
    const int at = _rows.indexOf(key);
    // Covers a key whose row went away in a refresh while the view was still asking for the value.
    // It answers with a failure the view can show, in the same form as a refused code.
    if (at < 0 || at >= _usable.size())
        return QVariant::fromValue(ActionResult::of(Result<QString>::err(
            UnknownFailure(QStringLiteral("Ese código ya no está disponible")))));
    // For *72{} and the value 201 the text is *72201. A result with characters that cannot be
    // dialled comes back as a failure inside the `ActionResult`.
    return QVariant::fromValue(ActionResult::of(_usable[at].dialText(argument)));
}

} // namespace vintor
