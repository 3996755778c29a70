#pragma once

#include "features/account/data/secret_store.h"

#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// Secrets in one JSON file, an object whose members are the keys and whose values are the
/// secrets' texts. The file is private to the user: its folder is kept at mode 0700, and the
/// file is always written whole into a new file created exclusively at mode 0600, which then
/// replaces it atomically. A write fails when that privacy cannot be ensured. The file exists
/// only while it holds at least one secret. A file that is not valid JSON fails every
/// operation, so it is never overwritten. Only a regular file of this user counts: a link is
/// never followed and a FIFO never waited on; such an entry holds no secret and is replaced by
/// the next write. Temporary copies left by an interrupted write are removed when the store is
/// made.
class FileSecretStore : public SecretStore
{
public:
    static constexpr auto fileName = "passwords.json";

    explicit FileSecretStore(QString path);

    [[nodiscard]] const QString &path() const { return _path; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _path;
};

/// The plain password store: "passwords.json" in the application data folder.
std::shared_ptr<SecretStore> createFileSecretStore();

} // namespace vintor
