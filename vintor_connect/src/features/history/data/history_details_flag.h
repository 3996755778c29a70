#pragma once

#include "value_holder.h"

#include <QObject>

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// The history cards' details switch as the history screen reads it: a flag that takes the
/// switch's value now and at each of its changes, for as long as both live. `Switch` has a
/// `bool state()` and a `stateChanged` signal (a stored switch of the settings, kept by a
/// feature above the history).
template <typename Switch> std::unique_ptr<ValueHolder<bool>> historyDetailsFlag(Switch &details)
{
    auto flag = std::make_unique<ValueHolder<bool>>();
    flag->set(details.state());
    QObject::connect(&details, &Switch::stateChanged, flag.get(),
                     [switched = &details, raw = flag.get()] { raw->set(switched->state()); });
    return flag;
}

} // namespace vintor
