#pragma once

#include "features/backup/data/backup_files.h"
#include "features/backup/data/backup_service.h"
#include "qml_face.h"
#include "view_object.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <memory>

#include "vintor_namespace.h"

namespace vintor {

class BackupViews;

/// What the backup card exports and imports through.
struct BackupSectionSources
{
    QPointer<BackupService> service;
    std::shared_ptr<JsonFileDialogs> dialogs;
    /// Whether the passwords are kept in the plain file.
    std::function<bool()> plainPasswords;

    VINTOR_REQUIRED_SOURCES(service, dialogs, plainPasswords)
};

class BackupViews;

/// What the backup card, its two dialogs and its two sheets read and do: the sections with
/// their counts, the export's text, summary and file, and the import's check and outcome.
class BackupSectionModel : VINTOR_VIEW_OBJECT(BackupViews, BackupSectionSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it exports and imports through, handed over by the view that makes it
    /// (`BackupViews`).
    Q_PROPERTY(
        vintor::BackupViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    /// The export's sections: {key, label, count} in document order, read when asked.
    Q_PROPERTY(QVariantList exportSections READ exportSections NOTIFY countsChanged)
    /// The sections the checked document has: {key, label, count}.
    Q_PROPERTY(QVariantList importSections READ importSections NOTIFY checkedChanged)
    Q_PROPERTY(bool importHasPasswords READ importHasPasswords NOTIFY checkedChanged)
    /// The warning of a document with passwords, as the passwords will be kept.
    Q_PROPERTY(QString importPasswordWarning READ importPasswordWarning NOTIFY checkedChanged)
    /// An import is under way: it ends once its lines are in the SIP engine, which takes a
    /// while for each line when many are configured.
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
public:
    /// Does nothing until its `sources` are set.
    explicit BackupSectionModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit BackupSectionModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QVariantList exportSections() const;
    [[nodiscard]] QVariantList importSections() const;
    [[nodiscard]] bool importHasPasswords() const;
    [[nodiscard]] QString importPasswordWarning() const;
    [[nodiscard]] bool importing() const { return _importing > 0; }

    /// Reads the counts again (when the export starts).
    Q_INVOKABLE void refreshCounts();
    /// The summary of an export of the chosen section keys.
    Q_INVOKABLE QString exportSummary(const QStringList &chosen, bool passwords) const;
    Q_INVOKABLE QString exportFileName() const;
    /// The document's text as the result's value; refused when the backup went before it
    /// was read.
    Q_INVOKABLE QCoro::QmlTask exportText(const QStringList &chosen, bool passwords);
    /// Puts the text on the clipboard; a text with passwords is marked as a secret, so that
    /// clipboard managers keep no copy of it.
    Q_INVOKABLE void copy(const QString &text) const;
    /// The clipboard's text, empty when there is none.
    Q_INVOKABLE QString clipboardText() const;
    /// The save dialog and the file (owner-only for a text with passwords): done with its
    /// toast once written; refused with the reason's toast, or without one when the dialog
    /// was closed.
    Q_INVOKABLE QCoro::QmlTask saveFile(const QString &text, const QString &fileName);
    /// The opened file's text as its value; refused with the reason the field shows as its
    /// `message`, or with none when the dialog was closed.
    Q_INVOKABLE QCoro::QmlTask openFile();
    /// The import sheet's check: the refusal's text, or empty when the document is kept for
    /// the import dialog.
    Q_INVOKABLE QString check(const QString &text);
    /// Applies the kept document: done or refused with the outcome's toast; the value lists
    /// the lines whose password is to be loaded again (a warning when not empty).
    Q_INVOKABLE QCoro::QmlTask importChosen(const QStringList &chosen, bool passwords,
                                            bool replace);

Q_SIGNALS:
    void countsChanged();
    void checkedChanged();
    void importingChanged();

protected:
    void wire() override;

private:
    void _setImporting(int delta);

    BackupCounts _counts;
    std::optional<BackupData> _checked;
    /// The imports under way.
    int _importing = 0;
};

/// What the backup card's model is made from, as the views' singleton `BackupViews`.
class BackupViews : public ViewSources<BackupSectionSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static BackupViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<BackupViews>::forEngine(js);
    }
};

} // namespace vintor
