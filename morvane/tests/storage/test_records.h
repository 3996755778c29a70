/*
 * Gives storage tests a small entity, a ready-made policy and fixed time stamps. A note goes out
 * through toJson and comes back through fromJson, which takes the policy as an argument because
 * the JSON doesn't carry it.
 */
#pragma once

#include "storage/storage_policy.h"

#include <stdexcept>

using namespace morvane;

namespace storage_test {

/// A minimal storable record: an id, a text and its time stamp.
class NoteRecord : public MorvaneEntity
{
public:
    NoteRecord(QString id, QString text, MorvaneDateTime updated, StoragePolicy policy,
               MorvaneJson metadata = MorvaneJson::object())
        : _id(std::move(id)), _text(std::move(text)), _updated(updated), _policy(std::move(policy)),
          _metadata(std::move(metadata))
    {
    }

    QString id() const override { return _id; }
    MorvaneDateTime updatedAt() const override { return _updated; }
    StoragePolicy storagePolicy() const override { return _policy; }
    MorvaneJson toJson() const override
    {
        return {{"id", _id.toStdString()},
                {"text", _text.toStdString()},
                {"updatedAt", _updated.toIso8601String().toStdString()}};
    }
    MorvaneJson metadata() const override { return _metadata; }
    QString text() const { return _text; }

    /// Rebuilds a note; throws for an object without "id".
    static NoteRecord fromJson(const MorvaneJson &json, const StoragePolicy &policy)
    {
        // The type is tested too: a numeric id such as 7 would otherwise raise the JSON library's
        // own exception instead of invalid_argument.
        if (!json.contains("id") || !json.at("id").is_string())
            throw std::invalid_argument("note without id");
        // A text that doesn't parse leaves this without a value, and the note then takes a
        // default-constructed time instead of failing.
        const auto updated =
            MorvaneDateTime::parse(QString::fromStdString(json.value("updatedAt", std::string())));
        // Metadata isn't restored: the new note gets the constructor's default, an empty object.
        return NoteRecord(QString::fromStdString(json.at("id").get<std::string>()),
                          QString::fromStdString(json.value("text", std::string())),
                          updated.value_or(MorvaneDateTime()), policy);
    }

private:
    QString _id;
    QString _text;
    MorvaneDateTime _updated;
    StoragePolicy _policy;
    MorvaneJson _metadata;
};

inline StoragePolicy
notesPolicy(StorageDriverType driver, QString collection = QStringLiteral("notes"),
            std::optional<QString> databaseName = QStringLiteral("vintor_app.db"))
{
    StoragePolicy policy;
    policy.strategy = StorageStrategy::localOnly;
    policy.localDriver = driver;
    policy.collectionName = std::move(collection);
    // Passing std::nullopt replaces the default file name with no name.
    policy.databaseName = std::move(databaseName);
    return policy;
}

/// A local time on 2026-03-01 at 09:00 plus `minutes`.
inline MorvaneDateTime at(int minutes, int micro = 0)
{
    // `minutes` isn't carried into the hour here, so keep it within 0 to 59: at(5) is 09:05:00.
    return MorvaneDateTime::local(2026, 3, 1, 9, minutes, 0, micro);
}

} // namespace storage_test
