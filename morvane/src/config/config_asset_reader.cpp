/*
 * Turns asset paths into file bytes, from Qt resources or from a folder; the two readers differ
 * only in the path they build.
 */
#include "config_asset_reader.h"

#include <QDir>
#include <QFile>

namespace morvane {

namespace {

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    // Only a failed open gives nothing; an empty file gives an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class ResourceAssetReader : public MorvaneAssetReader
{
public:
    QCoro::Task<std::optional<QByteArray>> read(QString assetPath) override
    {
        co_return readFile(QStringLiteral(":/") + assetPath);
    }
};

} // namespace

std::shared_ptr<MorvaneAssetReader> MorvaneAssetReader::resources()
{
    return std::make_shared<ResourceAssetReader>();
}

QCoro::Task<std::optional<QByteArray>> MorvaneDirectoryAssetReader::read(QString assetPath)
{
    co_return readFile(QDir(_root).filePath(assetPath));
}

} // namespace morvane
