#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace morvane {

/// Reads files of the application's asset bundle by their asset path (relative, as
/// `MorvaneConfig::assetPath()`). Tests give other bundles.
class MorvaneAssetReader
{
public:
    virtual ~MorvaneAssetReader() = default;

    /// The file's bytes, or nothing when there is no such asset or it cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString assetPath) = 0;

    /// The bundle compiled into the program as Qt resources: ":/" followed by the asset path.
    static std::shared_ptr<MorvaneAssetReader> resources();
};

/// Reads assets from a folder of the file system (asset path relative to `root`).
class MorvaneDirectoryAssetReader : public MorvaneAssetReader
{
public:
    explicit MorvaneDirectoryAssetReader(QString root) : _root(std::move(root)) {}

    QCoro::Task<std::optional<QByteArray>> read(QString assetPath) override;

private:
    QString _root;
};

} // namespace morvane
