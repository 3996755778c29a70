/*
 * Gives QML the rows, texts and results of exporting and importing a configuration, leaving the
 * work itself to the backup service, the codec and the file dialogs. An export takes its rows and
 * summary from cached counts, then gets the document's text, which can be copied or saved. An
 * import goes in steps: openFile and clipboardText fetch a text, check decodes it and keeps it in
 * _checked, and importChosen applies a copy of what was kept, or refuses when nothing was. The
 * asynchronous methods answer with an ActionResult from coroutines that hold their own copies or
 * guarded pointers.
 */
#include "features/backup/presentation/backup_section_model.h"

#include "core/display_text.h"
#include "qml_face.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include "vintor_namespace.h"

namespace vintor {

namespace {

std::optional<BackupPart> partNamed(const QString &key)
{
    for (BackupPart part : allBackupParts()) {
        if (backupPartKey(part) == key)
            return part;
    }
    return std::nullopt;
}

// Keys that name no section are dropped and repeated ones collapse: "accounts", "accounts", "otro"
// give a set holding just accounts.
QSet<BackupPart> partsNamed(const QStringList &keys)
{
    QSet<BackupPart> parts;
    for (const QString &key : keys) {
        if (const auto part = partNamed(key))
            parts.insert(*part);
    }
    return parts;
}

QVariantMap sectionRow(BackupPart part, int count)
{
    return {{QStringLiteral("key"), backupPartKey(part)},
            {QStringLiteral("label"), backupPartLabel(part)},
            {QStringLiteral("count"), count}};
}

/// Whether an export's text carries a line's password (its own flag says so).
bool carriesPasswords(const QString &text)
{
    // With exceptions off, a text that is not JSON gives a discarded value, for which is_object()
    // is false. That test has to come first, because value() throws on anything but an object.
    const auto document = nlohmann::json::parse(text.toStdString(), nullptr, false);
    return document.is_object() && document.value("includesPasswords", false) == true;
}

/// A file the import sheet could not take: refused with the reason its field shows (not a
/// toast).
QVariant unreadFile(QString reason)
{
    ActionResult result = ActionResult::refused();
    result.message = std::move(reason);
    return QVariant::fromValue(result);
}

} // namespace

BackupSectionModel::BackupSectionModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void BackupSectionModel::wire()
{
    watch(in().service);
    refreshCounts();
}

// Emits on each call, even when the counts are equal, so bindings on exportSections are evaluated
// again. Before the sources are set it falls back to a default BackupCounts.
void BackupSectionModel::refreshCounts()
{
    _counts = wired() ? in().service->counts() : BackupCounts();
    Q_EMIT countsChanged();
}

QVariantList BackupSectionModel::exportSections() const
{
    QVariantList rows;
    for (BackupPart part : allBackupParts())
        rows.append(sectionRow(part, _counts.of(part)));
    return rows;
}

// A section the document lacks gets no row, while one it holds as an empty list gets a row with
// count 0. exportSections differs: it gives a row for every section.
QVariantList BackupSectionModel::importSections() const
{
    QVariantList rows;
    if (!_checked)
        return rows;
    for (BackupPart part : allBackupParts()) {
        if (const auto count = _checked->count(part))
            rows.append(sectionRow(part, *count));
    }
    return rows;
}

bool BackupSectionModel::importHasPasswords() const
{
    return _checked && _checked->hasPasswords();
}

QString BackupSectionModel::importPasswordWarning() const
{
    // wired() goes first so that plainPasswords is not reached through sources that are not set;
    // until they are, the keychain wording is given.
    if (wired() && in().plainPasswords())
        return QStringLiteral("El archivo trae contraseñas sin cifrar. Después de importarlo, "
                              "borralo: las contraseñas quedan guardadas sin cifrar en el archivo "
                              "de contraseñas de la app.");
    return QStringLiteral("El archivo trae contraseñas sin cifrar. Después de importarlo, borralo: "
                          "las contraseñas quedan guardadas en el llavero del sistema.");
}

QString BackupSectionModel::exportSummary(const QStringList &chosen, bool passwords) const
{
    return BackupService::exportSummary(_counts, partsNamed(chosen), passwords);
}

QString BackupSectionModel::exportFileName() const
{
    return BackupService::exportFileName();
}

QCoro::QmlTask BackupSectionModel::exportText(const QStringList &chosen, bool passwords)
{
    // The lambda is a temporary that is gone once this statement ends, while its coroutine may
    // still be suspended. Captures would die with it, so everything is passed as parameters, which
    // are copied into the coroutine's frame.
    return [](QPointer<BackupService> service, QSet<BackupPart> parts,
              bool passwords) -> QCoro::Task<QVariant> {
        // A backup gone before or while it read the passwords exported nothing: there is no
        // text to show, and the view that asked is going with it.
        if (!service)
            co_return QVariant::fromValue(ActionResult::refused());
        auto exporting = service->exportText(parts, passwords);
        const QString text = co_await exporting;
        if (text.isEmpty())
            co_return QVariant::fromValue(ActionResult::refused());
        co_return QVariant::fromValue(ActionResult::done({}, text));
    }(in().service, partsNamed(chosen), passwords);
}

void BackupSectionModel::copy(const QString &text) const
{
    auto *data = new QMimeData;
    data->setText(text);
    if (carriesPasswords(text))
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

QString BackupSectionModel::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

QCoro::QmlTask BackupSectionModel::saveFile(const QString &text, const QString &fileName)
{
    return [](std::shared_ptr<JsonFileDialogs> dialogs, QString text,
              QString fileName) -> QCoro::Task<QVariant> {
        if (!dialogs)
            co_return QVariant::fromValue(ActionResult::refused(
                QStringLiteral("No se pudo guardar: no hay diálogo de archivos")));
        try {
            // The restriction follows the flag written in the document, not a choice of the
            // caller; a text that is not a JSON object is saved with ownerOnly false.
            const bool ownerOnly = carriesPasswords(text);
            auto saving = saveJsonFile(*dialogs, text, fileName, ownerOnly);
            const bool saved = co_await saving;
            // A dialog closed without a choice saved nothing and has nothing to tell.
            co_return QVariant::fromValue(
                saved ? ActionResult::done(QStringLiteral("Archivo guardado"))
                      : ActionResult::refused());
        } catch (const std::exception &error) {
            // A failure becomes a refusal with its reason, so the view gets a result to show
            // instead of an exception leaving the coroutine.
            co_return QVariant::fromValue(ActionResult::refused(
                QStringLiteral("No se pudo guardar: ") + QString::fromUtf8(error.what())));
        }
    }(in().dialogs, text, fileName);
}

QCoro::QmlTask BackupSectionModel::openFile()
{
    return [](std::shared_ptr<JsonFileDialogs> dialogs) -> QCoro::Task<QVariant> {
        if (!dialogs)
            co_return unreadFile(QStringLiteral("No se pudo leer el archivo: no hay diálogo de "
                                                "archivos"));
        try {
            auto picking = pickJsonFile(*dialogs);
            const std::optional<QString> text = co_await picking;
            if (!text)
                co_return QVariant::fromValue(ActionResult::refused());
            // The text is handed over without decoding it in this method; check() does that.
            co_return QVariant::fromValue(ActionResult::done({}, *text));
        } catch (const BackupFormatException &refused) {
            // This handler must stay above the one for std::exception, its base: the other way
            // round, the user's message would be replaced by the prefix and what().
            co_return unreadFile(refused.message());
        } catch (const std::exception &error) {
            co_return unreadFile(QStringLiteral("No se pudo leer el archivo: ") +
                                 QString::fromUtf8(error.what()));
        }
    }(in().dialogs);
}

// A document that decodes but holds no item, such as one with just "accounts": [], is refused here
// and not by the codec.
QString BackupSectionModel::check(const QString &text)
{
    try {
        BackupData data = BackupCodec::decode(text);
        if (data.isEmpty())
            return QStringLiteral("El archivo no trae nada para importar");
        // Reached only by a decoded document with items: a refusal leaves _checked as it was and
        // emits nothing.
        _checked = std::move(data);
        Q_EMIT checkedChanged();
        return QString();
    } catch (const BackupFormatException &refused) {
        // The reason can quote what the file holds.
        return morvane::displayText(refused.message());
    }
}

QCoro::QmlTask BackupSectionModel::importChosen(const QStringList &chosen, bool passwords,
                                                bool replace)
{
    // The import works on a copy, so a later check() that replaces _checked does not change one
    // already running.
    std::optional<BackupData> data = _checked;
    // Counted before the coroutine is made; the early refusal and the finished import each give it
    // back, through self, if the model still exists.
    _setImporting(+1);
    return [](QPointer<BackupSectionModel> self, QPointer<BackupService> service,
              std::optional<BackupData> data, QSet<BackupPart> parts, bool passwords,
              bool replace) -> QCoro::Task<QVariant> {
        if (!service || !data) {
            if (self)
                self->_setImporting(-1);
            co_return QVariant::fromValue(
                ActionResult::refused(QStringLiteral("No hay nada para importar")));
        }
        auto importing = service->importData(*data, parts, passwords, replace);
        const BackupImportOutcome outcome = co_await importing;
        // The model can be destroyed during the wait, so it is reached through the guarded pointer
        // and not through this.
        if (self)
            self->_setImporting(-1);
        // An import that left lines without their password is done, with those lines as its
        // value: the view warns rather than congratulates.
        const QString toast = morvane::displayText(outcome.message);
        // Both outcomes carry needPassword as their value, so the view can list those lines after
        // an error too.
        co_return QVariant::fromValue(
            outcome.kind == BackupImportOutcome::Kind::error
                ? ActionResult::refused(toast, QVariant(outcome.needPassword))
                : ActionResult::done(toast, QVariant(outcome.needPassword)));
    }(this, in().service, std::move(data), partsNamed(chosen), passwords, replace);
}

// Signals only when the answer of importing() flips. With two overlapping imports the count goes
// 0, 1, 2, 1, 0, and the signal comes at the first and the last step.
void BackupSectionModel::_setImporting(int delta)
{
    const bool before = importing();
    _importing += delta;
    if (importing() != before)
        Q_EMIT importingChanged();
}

} // namespace vintor
