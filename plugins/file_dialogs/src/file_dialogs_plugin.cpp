/*
 * Turns calls on the method channel into dialog requests and the dialogs' answers back into method
 * results. A call first gets its kind from the method name, then has its arguments checked, and
 * only a request that passes both reaches the presenter. From there the work is asynchronous: the
 * handler returns while the dialog is open, and a continuation answers later. The presenter is
 * shared between the plug-in object and each running dialog task.
 */
#include "vplugins/file_dialogs_plugin.h"

#include <vengine/method_channel.h>

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace vplugins {

namespace {

using vengine::MethodCall;
using vengine::MethodResult;

const QString channelName = QStringLiteral("vintor/file_dialogs");

/// Reads a call's arguments into a request; false with `error` set when they do not fit.
bool readRequest(const MethodCall &call, FileDialogRequest *request, QString *error)
{
    // Checked before converting, because toMap() yields an empty map for other types and the
    // caller would then be told about a missing title instead.
    const int type = call.arguments.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash) {
        *error = QStringLiteral("The arguments must be a map");
        return false;
    }
    const QVariantMap args = call.arguments.toMap();
    // A missing key reads as an invalid QVariant, while an explicit null arrives as a Nullptr
    // value; both count as absent.
    const auto isAbsent = [](const QVariant &value) {
        return !value.isValid() || value.typeId() == QMetaType::Nullptr;
    };
    // Leaves `out` untouched when an optional value is absent, so the request keeps its default.
    // The type must match exactly: 5 is refused rather than converted to "5". An absent required
    // value fails the same test, but an empty string passes.
    const auto text = [&](const QString &key, QString *out, bool required) {
        const QVariant value = args.value(key);
        if (!required && isAbsent(value))
            return true;
        if (value.typeId() != QMetaType::QString) {
            *error = QStringLiteral("\"%1\" must be a string").arg(key);
            return false;
        }
        *out = value.toString();
        return true;
    };

    if (!text(QStringLiteral("title"), &request->title, true) ||
        !text(QStringLiteral("initialDirectory"), &request->initialDirectory, false))
        return false;
    if (!request->initialDirectory.isEmpty() && !QDir::isAbsolutePath(request->initialDirectory)) {
        *error = QStringLiteral("\"initialDirectory\" must be an absolute path");
        return false;
    }
    // Needs `kind` set by the caller beforehand. For an open request a "suggestedName" is neither
    // checked nor stored.
    if (request->kind == FileDialogRequest::Kind::Save) {
        if (!text(QStringLiteral("suggestedName"), &request->suggestedName, true))
            return false;
        // A name, not a path: the folder is the dialog's (or initialDirectory's) business.
        if (request->suggestedName.contains(QLatin1Char('/')) ||
            request->suggestedName.contains(QChar(u'\0'))) {
            *error = QStringLiteral("\"suggestedName\" must be a file name without a folder");
            return false;
        }
    }

    const QVariant groups = args.value(QStringLiteral("typeGroups"));
    if (isAbsent(groups))
        return true;
    if (groups.typeId() != QMetaType::QVariantList) {
        *error = QStringLiteral("\"typeGroups\" must be a list");
        return false;
    }
    // The extensions end up inside filter patterns, so nothing with pattern meaning gets in.
    static const QRegularExpression extensionPattern(
        QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
    // A bad entry refuses the whole call even though earlier groups are already in the request, so
    // the caller must drop the request on false.
    for (const QVariant &entry : groups.toList()) {
        const QVariantMap group = entry.toMap();
        FileTypeGroup typeGroup;
        const QVariant label = group.value(QStringLiteral("label"));
        const QVariant extensions = group.value(QStringLiteral("extensions"));
        // For an entry that is not a map, the lookups above just found nothing, and its type is
        // refused here. The non-empty list is a promise to the Qt presenter, which takes the first
        // extension of the first group as default suffix.
        if (entry.typeId() != QMetaType::QVariantMap || label.typeId() != QMetaType::QString ||
            extensions.typeId() != QMetaType::QVariantList || extensions.toList().isEmpty()) {
            *error = QStringLiteral("Each type group needs a \"label\" string and a non-empty "
                                    "\"extensions\" list");
            return false;
        }
        typeGroup.label = label.toString();
        for (const QVariant &extension : extensions.toList()) {
            // "json" and "tar.gz" match; ".json", "*" and "json)" do not.
            if (extension.typeId() != QMetaType::QString ||
                !extensionPattern.match(extension.toString()).hasMatch()) {
                *error = QStringLiteral("Extensions are strings without the dot, such as \"json\"");
                return false;
            }
            typeGroup.extensions.append(extension.toString());
        }
        request->typeGroups.append(typeGroup);
    }
    return true;
}

// Takes both parameters by value so that they live in the coroutine's frame: the presenter
// survives the wait even if the plug-in is destroyed meanwhile. A std::exception thrown by the
// presenter, whether at the call or while awaited, becomes a Failed answer carrying its what()
// text.
QCoro::Task<FileDialogAnswer> showGuarded(std::shared_ptr<FileDialogPresenter> presenter,
                                          FileDialogRequest request)
{
    try {
        auto showTask = presenter->show(std::move(request));
        co_return co_await showTask;
    } catch (const std::exception &e) {
        co_return FileDialogAnswer::failed(QString::fromUtf8(e.what()));
    }
}

class FileDialogsPlugin : public QObject
{
public:
    FileDialogsPlugin(vengine::BinaryMessenger *messenger,
                      std::shared_ptr<FileDialogPresenter> presenter, QObject *parent)
        : QObject(parent), _presenter(std::move(presenter))
    {
        // The pointer turns null when the plug-in is destroyed, so a later call gets the
        // not-implemented answer instead of reaching a dead object.
        QPointer<FileDialogsPlugin> self(this);
        vengine::MethodChannel(channelName, messenger)
            .setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
                if (!self) {
                    result.notImplemented();
                    return;
                }
                self->handle(call, std::move(result));
            });
    }

private:
    // Unknown methods and bad arguments are answered before this returns. Otherwise the lambda
    // keeps its own copy of `result`, since the reference does not last until the user is done.
    void handle(const MethodCall &call, const MethodResult &result)
    {
        FileDialogRequest request;
        if (call.method == QLatin1String("openFile")) {
            request.kind = FileDialogRequest::Kind::Open;
        } else if (call.method == QLatin1String("saveFile")) {
            request.kind = FileDialogRequest::Kind::Save;
        } else {
            result.notImplemented();
            return;
        }
        QString error;
        if (!readRequest(call, &request, &error)) {
            result.error(QStringLiteral("bad_args"), error);
            return;
        }
        // When the plug-in goes first (shutdown), the unanswered result tells the caller so.
        QCoro::connect(showGuarded(_presenter, std::move(request)), this,
                       [result](const FileDialogAnswer &answer) {
                           switch (answer.kind) {
                           case FileDialogAnswer::Kind::Chosen:
                               result.success(answer.path);
                               break;
                           case FileDialogAnswer::Kind::Cancelled:
                               // Cancelling is a success, not an error. The value is an explicit
                               // null, the same form that readRequest accepts as absent.
                               result.success(QVariant::fromValue(nullptr));
                               break;
                           case FileDialogAnswer::Kind::Failed:
                               result.error(QStringLiteral("dialog_failed"), answer.error);
                               break;
                           }
                       });
    }

    std::shared_ptr<FileDialogPresenter> _presenter;
};

} // namespace

void registerFileDialogsPlugin(vengine::PluginRegistrar *registrar,
                               std::shared_ptr<FileDialogPresenter> presenter)
{
    // The registrar's owner becomes the QObject parent and deletes the plug-in, so no pointer is
    // kept here.
    new FileDialogsPlugin(registrar->messenger(), std::move(presenter), registrar->owner());
}

void registerFileDialogsPlugin(vengine::PluginRegistrar *registrar)
{
    registerFileDialogsPlugin(registrar, makeQtFileDialogPresenter());
}

} // namespace vplugins
