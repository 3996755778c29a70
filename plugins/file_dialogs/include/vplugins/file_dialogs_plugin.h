#pragma once

#include <vengine/plugin_registry.h>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vplugins {

/// One entry of a dialog's file-type filter, such as "JSON" with {"json"}.
struct FileTypeGroup
{
    QString label;
    QStringList extensions; ///< Without the dot: "json", "wav", "txt".
    bool operator==(const FileTypeGroup &) const = default;
};

/// What a file dialog is asked to show.
struct FileDialogRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QList<FileTypeGroup> typeGroups; ///< Empty: every file.
    QString initialDirectory;        ///< Absolute, or empty for the dialog's own choice.
    QString suggestedName;           ///< Save only: the file name offered at first.
    bool operator==(const FileDialogRequest &) const = default;
};

/// How a file dialog ended.
struct FileDialogAnswer
{
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    QString path;  ///< Chosen: the absolute path of the file.
    QString error; ///< Failed: why the dialog could not be shown.

    static FileDialogAnswer chosen(QString path) { return {Kind::Chosen, std::move(path), {}}; }
    static FileDialogAnswer cancelled() { return {}; }
    static FileDialogAnswer failed(QString error) { return {Kind::Failed, {}, std::move(error)}; }
};

/// Shows file dialogs: the plug-in's only contact with the desktop, replaceable in tests.
class FileDialogPresenter
{
public:
    virtual ~FileDialogPresenter() = default;
    /// Shows the dialog without blocking the event loop and completes when the user is done.
    virtual QCoro::Task<FileDialogAnswer> show(FileDialogRequest request) = 0;
};

/// The desktop's own open and save dialogs, through Qt: the platform's native dialog where the
/// platform integration offers one (GTK, KDE, the xdg-desktop-portal), Qt's own dialog
/// otherwise. Needs a QApplication; without one every dialog fails.
std::shared_ptr<FileDialogPresenter> makeQtFileDialogPresenter();

/// Registers the file-dialog plug-in and its channel "vintor/file_dialogs" with Qt's dialogs.
///
/// Protocol (arguments are maps):
/// - "openFile" {title: string, typeGroups: [{label: string, extensions: [string]}],
///   initialDirectory: absolute string (optional)} -> the chosen file's absolute path, or null
///   when the dialog was cancelled. Only an existing file can be chosen.
/// - "saveFile" {title, suggestedName: a file name without folder, typeGroups,
///   initialDirectory (optional)} -> the path to write to, or null when cancelled. Choosing an
///   existing file asks the user to confirm replacing it; the file is not written here.
/// typeGroups may be empty (every file); each group needs a label and at least one extension,
/// given without the dot (letters, digits, "_", "-" and inner dots only).
/// Errors: "bad_args" for missing or mistyped arguments; "dialog_failed" when the dialog cannot
/// be shown. Unknown methods get the not-implemented answer.
void registerFileDialogsPlugin(vengine::PluginRegistrar *registrar);

/// As above, with the dialogs shown by `presenter`.
void registerFileDialogsPlugin(vengine::PluginRegistrar *registrar,
                               std::shared_ptr<FileDialogPresenter> presenter);

} // namespace vplugins
