#include "platform/file_dialog_client.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>

#include <QVariantList>
#include <QVariantMap>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString unavailable = QStringLiteral("dialogs_unavailable");

QVariantList typeGroups(const QList<FileDialogType> &types)
{
    QVariantList groups;
    for (const FileDialogType &type : types) {
        QVariantList extensions;
        for (const QString &extension : type.extensions)
            extensions.append(extension);
        groups.append(QVariantMap{{QStringLiteral("label"), type.label},
                                  {QStringLiteral("extensions"), extensions}});
    }
    return groups;
}

} // namespace

FileDialogType wavFileType()
{
    return {QStringLiteral("Audio WAV"),
            {QStringLiteral("wav"), QStringLiteral("WAV")},
            QStringLiteral("com.microsoft.waveform-audio")};
}

FileDialogClient::FileDialogClient(vengine::BinaryMessenger *messenger)
    : _ownMessenger(messenger != nullptr), _messenger(messenger)
{
}

QCoro::Task<std::optional<QString>> FileDialogClient::call(QString method,
                                                           QVariantMap arguments) const
{
    vengine::BinaryMessenger *messenger = _messenger;
    if (!_ownMessenger) {
        vengine::Engine *engine = vengine::Engine::instance();
        messenger = engine ? engine->messenger() : nullptr;
    }
    if (!messenger)
        throw FileDialogError(unavailable, QStringLiteral("No file-dialog channel"));
    const vengine::MethodChannel channel(QString::fromLatin1(channelName), messenger);
    auto invoking = channel.invoke(method, arguments);
    const vengine::MethodOutcome outcome = co_await invoking;
    switch (outcome.kind) {
    case vengine::MethodOutcome::Kind::Success:
        if (outcome.value.isNull())
            co_return std::nullopt;
        if (outcome.value.typeId() != QMetaType::QString || outcome.value.toString().isEmpty())
            throw FileDialogError(QStringLiteral("dialog_failed"),
                                  QStringLiteral("The file dialog answered no path"));
        co_return outcome.value.toString();
    case vengine::MethodOutcome::Kind::Error:
        throw FileDialogError(outcome.code.isEmpty() ? QStringLiteral("dialog_failed")
                                                     : outcome.code,
                              outcome.message);
    case vengine::MethodOutcome::Kind::NotImplemented:
        break;
    }
    throw FileDialogError(unavailable,
                          QStringLiteral("The file-dialog plug-in does not answer ") + method);
}

QCoro::Task<std::optional<QString>> FileDialogClient::openFile(QString title,
                                                               QList<FileDialogType> types,
                                                               QString initialDirectory) const
{
    QVariantMap arguments{{QStringLiteral("title"), title},
                          {QStringLiteral("typeGroups"), typeGroups(types)}};
    if (!initialDirectory.isEmpty())
        arguments.insert(QStringLiteral("initialDirectory"), initialDirectory);
    auto calling = call(QStringLiteral("openFile"), arguments);
    co_return co_await calling;
}

QCoro::Task<std::optional<QString>> FileDialogClient::saveFile(QString title, QString suggestedName,
                                                               QList<FileDialogType> types,
                                                               QString initialDirectory) const
{
    QVariantMap arguments{{QStringLiteral("title"), title},
                          {QStringLiteral("suggestedName"), suggestedName},
                          {QStringLiteral("typeGroups"), typeGroups(types)}};
    if (!initialDirectory.isEmpty())
        arguments.insert(QStringLiteral("initialDirectory"), initialDirectory);
    auto calling = call(QStringLiteral("saveFile"), arguments);
    co_return co_await calling;
}

} // namespace vintor
