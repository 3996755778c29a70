/*
 * Keeps one switch in memory and in storage. The constructor starts from the default and loads the
 * stored value in the background; that load and `set` both go through `_apply`, which signals only
 * real changes.
 */
#include "features/tray/data/tray_setting_notifier.h"

#include "core/detach.h"
#include "storage/morvane_storage.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

TraySettingNotifier::TraySettingNotifier(QString storageKey, bool defaultValue, QObject *parent)
    : QObject(parent), _storageKey(std::move(storageKey)), _state(defaultValue)
{
    // The key is copied and the notifier held weakly, so the load may finish after the notifier is
    // gone.
    auto load = [](QPointer<TraySettingNotifier> self, QString key) -> QCoro::Task<void> {
        try {
            auto reading = morvane::MorvaneStorage::getJson(key);
            const std::optional<morvane::MorvaneJson> stored = co_await reading;
            // Stored data without a boolean "enabled" leaves the state as it is.
            if (self && stored && stored->is_object() && stored->contains("enabled") &&
                (*stored)["enabled"].is_boolean())
                self->_apply((*stored)["enabled"].get<bool>());
        } catch (...) {
            // A setting that cannot be read keeps its default.
        }
    };
    detach(load(this, _storageKey), QStringLiteral("Carga de ") + _storageKey);
}

QCoro::Task<void> TraySettingNotifier::set(bool value)
{
    _apply(value);
    try {
        auto storing =
            morvane::MorvaneStorage::setJson(_storageKey, morvane::MorvaneJson{{"enabled", value}});
        co_await storing;
    } catch (...) {
        // The value stays in use for this run.
    }
}

void TraySettingNotifier::_apply(bool value)
{
    if (value == _state)
        return;
    _state = value;
    Q_EMIT stateChanged();
}

} // namespace vintor
