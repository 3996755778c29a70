/*
 * Asks the host for a file to open or a path to save to, by sending a method name and a map of
 * arguments over a channel. Both public calls build their map and go through one private
 * coroutine, which turns the reply into a path, into none for a cancelled dialog, or into a
 * FileDialogError.
 */
#include "platform/file_dialog_client.h"

#include <vengine/channel_client.h>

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
        // The uniform type identifier is not sent: a group carries only its label and extensions,
        // such as "Audio WAV" with wav and WAV.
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
    : _channel(std::make_shared<const vengine::ChannelClient<FileDialogError>>(
          QString::fromLatin1(channelName), messenger,
          vengine::ChannelClient<FileDialogError>::Failures{
              unavailable, QStringLiteral("No file-dialog channel"),
              QStringLiteral("The file-dialog plug-in does not answer "),
              QStringLiteral("dialog_failed")}))
{
}

// Takes its arguments by value, since reference parameters could dangle once the coroutine
// suspends.
QCoro::Task<std::optional<QString>> FileDialogClient::call(QString method,
                                                           QVariantMap arguments) const
{
    // A named local, because GCC 12 destroys temporaries inside a co_await expression twice;
    // openFile and saveFile do the same.
    auto calling = _channel->call(std::move(method), std::move(arguments));
    const QVariant value = co_await calling;
    // A null reply means cancelled and has to be sorted out first, as the check after it would
    // throw for it. That check rejects other types and empty strings, so a returned path is never
    // empty.
    if (value.isNull())
        co_return std::nullopt;
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        throw FileDialogError(QStringLiteral("dialog_failed"),
                              QStringLiteral("The file dialog answered no path"));
    co_return value.toString();
}

QCoro::Task<std::optional<QString>> FileDialogClient::openFile(QString title,
                                                               QList<FileDialogType> types,
                                                               QString initialDirectory) const
{
    QVariantMap arguments{{QStringLiteral("title"), title},
                          {QStringLiteral("typeGroups"), typeGroups(types)}};
    // Without a directory the key is left out altogether, so the host gets no empty string to
    // interpret.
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
