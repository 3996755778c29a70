/*
 * Shows each request in its own QFileDialog and reports the user's choice. The dialog is fully
 * configured first, then opened without a nested event loop, and the coroutine sleeps until it
 * finishes. Only then is the selection read and the dialog scheduled for deletion. The presenter
 * keeps no state between requests.
 */
#include "vplugins/file_dialogs_plugin.h"

#include <vengine/engine.h>

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QWindow>

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace vplugins {

namespace {

// Label "Audio WAV" with {"wav", "WAV"} gives "Audio WAV (*.wav *.WAV)".
QString nameFilter(const FileTypeGroup &group)
{
    QStringList patterns;
    for (const QString &extension : group.extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return QStringLiteral("%1 (%2)").arg(group.label, patterns.join(QLatin1Char(' ')));
}

class QtFileDialogPresenter : public FileDialogPresenter
{
public:
    QCoro::Task<FileDialogAnswer> show(FileDialogRequest request) override
    {
        // QFileDialog is a widget; a QGuiApplication-only process cannot show it.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            co_return FileDialogAnswer::failed(QStringLiteral("File dialogs need a QApplication"));

        QPointer<QFileDialog> dialog = new QFileDialog;
        dialog->setWindowTitle(request.title);
        dialog->setWindowModality(Qt::ApplicationModal);
        const bool save = request.kind == FileDialogRequest::Kind::Save;
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        QStringList filters;
        for (const FileTypeGroup &group : request.typeGroups)
            filters.append(nameFilter(group));
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        // Completes a typed name without extension: "copia" becomes "copia.json" when "json" comes
        // first. Each group must have an extension, as first() needs a non-empty list.
        if (save && !request.typeGroups.isEmpty())
            dialog->setDefaultSuffix(request.typeGroups.first().extensions.first());
        dialog->setDirectory(request.initialDirectory.isEmpty() ? QDir::homePath()
                                                                : request.initialDirectory);
        if (save && !request.suggestedName.isEmpty())
            dialog->selectFile(request.suggestedName);
        // Keep the dialog above the application's window rather than anywhere on the desktop.
        if (vengine::Engine *engine = vengine::Engine::instance(); engine && engine->window()) {
            // Forces the native window into existence; before that windowHandle() may be null and
            // there would be nothing to attach to the application's window.
            dialog->winId();
            if (QWindow *handle = dialog->windowHandle())
                handle->setTransientParent(engine->window());
        }

        dialog->open();
        // A timeout of -1 means no limit, as the user may take any time to decide.
        auto finished = qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
        const std::optional<int> code = co_await finished;
        // The dialog can be destroyed during the wait, so the pointer is tested before any use and
        // a vanished dialog counts as cancelled.
        if (!dialog)
            co_return FileDialogAnswer::cancelled();
        const QStringList files = dialog->selectedFiles();
        // Deferred, because the coroutine may be resuming from within the dialog's own signal.
        dialog->deleteLater();
        if (!code || *code != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
            co_return FileDialogAnswer::cancelled();
        // Pure path arithmetic, so a save target need not exist yet: "/tmp/a/../b.json" becomes
        // "/tmp/b.json".
        co_return FileDialogAnswer::chosen(QDir::cleanPath(QDir(files.first()).absolutePath()));
    }
};

} // namespace

std::shared_ptr<FileDialogPresenter> makeQtFileDialogPresenter()
{
    return std::make_shared<QtFileDialogPresenter>();
}

} // namespace vplugins
